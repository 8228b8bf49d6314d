#include "editor/NormalizeParamsPane.h"

#include "app/SettingsKeys.h"

#include <cmath>
#include <optional>

namespace
{
    // -3 dB as a linear amplitude (10^-0.15): the level when nothing usable is stored.
    constexpr float defaultLevel = 0.70794578f;

    // The decibel scale's bottom, which stands for silence (level 0).
    constexpr double minimumDecibels = -60.0;

    // The slider's step in either unit.
    constexpr double sliderInterval = 0.1;

    // The pane's size, the inset of its controls, and the controls' sizes.
    constexpr int paneWidth = 400;
    constexpr int paneHeight = 136;
    constexpr int inset = 16;
    constexpr int rowHeight = 24;
    constexpr int labelWidth = 128;
    constexpr int toggleWidth = 128;
    constexpr int buttonWidth = 80;
    constexpr int gap = 8;
    constexpr int textBoxWidth = 64;
    constexpr int textBoxHeight = 20;

    constexpr int unitRadioGroup = 1;

    struct StoredLevel
    {
        float level = defaultLevel;
        bool percent = false;
    };

    /** The level and unit in a stored "Normalization" value, or nothing when it
        is not two comma-separated parts with a number from 0 upwards first. A
        level above full scale (which the dialog never writes) is taken as full scale.
    */
    std::optional<StoredLevel> parseStoredLevel (const juce::String& text)
    {
        juce::StringArray tokens;
        tokens.addTokens (text, ",", {});

        if (tokens.size() != 2)
            return std::nullopt;

        const auto levelText = tokens[0].trim();
        auto end = levelText.getCharPointer();
        const auto value = juce::CharacterFunctions::readDoubleValue (end);

        if (levelText.isEmpty() || ! end.isEmpty() || ! std::isfinite (value) || value < 0.0)
            return std::nullopt;

        return StoredLevel { static_cast<float> (juce::jmin (value, 1.0)), tokens[1].getIntValue() != 0 };
    }
}

//==============================================================================
NormalizeParamsPane::NormalizeParamsPane (AppGlobals& globals) : appGlobals (globals)
{
    label.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (label);

    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, textBoxHeight);
    slider.onValueChange = [this] { level = levelFromSlider(); };
    addAndMakeVisible (slider);

    for (auto* toggle : { &percentToggle, &dBToggle })
    {
        toggle->setRadioGroupId (unitRadioGroup, juce::dontSendNotification);
        addAndMakeVisible (*toggle);
    }

    percentToggle.onClick = [this] { applyUnit (true); };
    dBToggle.onClick = [this] { applyUnit (false); };

    normalizeButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    normalizeButton.onClick = [this] { normalizeClicked(); };
    addAndMakeVisible (normalizeButton);

    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    cancelButton.onClick = [this] { closeDialog (0); };
    addAndMakeVisible (cancelButton);

    const auto stored = parseStoredLevel (appGlobals.settings.getValue (SettingsKeys::normalization));
    const auto usable = stored.value_or (StoredLevel {});
    level = usable.level;
    applyUnit (usable.percent);

    setSize (paneWidth, paneHeight);
}

NormalizeParamsPane::~NormalizeParamsPane() = default;

//==============================================================================
void NormalizeParamsPane::applyUnit (bool percent)
{
    percentToggle.setToggleState (percent, juce::dontSendNotification);
    dBToggle.setToggleState (! percent, juce::dontSendNotification);

    if (percent)
    {
        label.setText ("Normalize to (%)", juce::dontSendNotification);
        slider.setRange (0.0, 100.0, sliderInterval);
        slider.setValue (100.0 * (double) level, juce::dontSendNotification);
    }
    else
    {
        label.setText ("Normalize to (dB)", juce::dontSendNotification);
        slider.setRange (minimumDecibels, 0.0, sliderInterval);
        const auto decibels = level > 0.0f ? juce::jmax (minimumDecibels, 20.0 * std::log10 ((double) level)) : minimumDecibels;
        slider.setValue (decibels, juce::dontSendNotification);
    }
}

float NormalizeParamsPane::levelFromSlider() const
{
    const auto value = slider.getValue();

    if (isInPercent())
        return static_cast<float> (value * 0.01);

    return value > minimumDecibels ? static_cast<float> (std::pow (10.0, value * 0.05)) : 0.0f;
}

void NormalizeParamsPane::normalizeClicked()
{
    level = levelFromSlider();
    appGlobals.settings.setValue (SettingsKeys::normalization,
                                  juce::String::formatted ("%g,%d", (double) level, isInPercent() ? 1 : 0));
    closeDialog (1);
}

void NormalizeParamsPane::closeDialog (int result)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

//==============================================================================
void NormalizeParamsPane::resized()
{
    // Every size shrinks to what is left, down to nothing.
    auto area = getLocalBounds().reduced (inset);

    auto top = area.removeFromTop (rowHeight);
    label.setBounds (top.removeFromLeft (labelWidth));
    slider.setBounds (top);

    percentToggle.setBounds (area.removeFromTop (rowHeight).withWidth (toggleWidth));
    dBToggle.setBounds (area.removeFromTop (rowHeight).withWidth (toggleWidth));
    area.removeFromTop (gap);

    auto buttons = area.removeFromTop (rowHeight);
    cancelButton.setBounds (buttons.removeFromRight (buttonWidth));
    buttons.removeFromRight (gap);
    normalizeButton.setBounds (buttons.removeFromRight (buttonWidth));
}

//==============================================================================
void NormalizeParamsPane::launchAsync (AppGlobals& globals, juce::Component* centreAround,
                                       std::function<void (int, NormalizeParamsPane*)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* pane = new NormalizeParamsPane (globals);
    juce::Component::SafePointer<NormalizeParamsPane> paneWhileOpen (pane);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Normalize";
    // JUCE's V4 schemes leave TabbedComponent::backgroundColourId transparent,
    // which would leave the dialog without a background; windows take this one.
    options.dialogBackgroundColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (pane);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    auto* window = options.create();

    // The window is sized around the pane while it still has JUCE's own title
    // bar and border, and only then switched to the native title bar, which
    // hands that room to the pane; give the pane its own size back.
    window->setContentComponentSize (paneWidth, paneHeight);
    window->centreAroundComponent (centreAround, window->getWidth(), window->getHeight());

    // The modal manager calls back before it deletes the window (and with it the pane).
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create ([onDone = std::move (onDone), paneWhileOpen] (int result)
                                                                  {
                                                                      if (onDone != nullptr)
                                                                          onDone (result, paneWhileOpen.getComponent());
                                                                  }),
                             true);
}
