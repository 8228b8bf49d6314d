#pragma once

#include "app/AppGlobals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The dialog in which the user chooses the level Normalize brings the
    loudest sample to, in percent or in decibels. Remembers the level and
    the unit in the settings ("Normalization": "%g,%d" of the level as a linear
    amplitude and 1 for percent, 0 for decibels). A missing or unusable stored
    value gives -3 dB in decibels; a stored level above full scale gives full
    scale. Message thread only.
*/
class NormalizeParamsPane final : public juce::Component
{
public:
    explicit NormalizeParamsPane (AppGlobals& appGlobals);
    ~NormalizeParamsPane() override;

    /** Shows the dialog modally without blocking, centred on centreAround
        (on the screen when it is null). onDone gets 1 after Normalize (level
        is then the chosen level, between 0 and 1) and 0 after Cancel or
        closing; the dialog and the pane are deleted after it returns. The pane
        it gets is null only when the dialog was deleted from outside.
    */
    static void launchAsync (AppGlobals& appGlobals, juce::Component* centreAround,
                             std::function<void (int result, NormalizeParamsPane* pane)> onDone);

    void resized() override;

    /** True when the level is shown in percent, false in decibels. */
    bool isInPercent() const noexcept { return percentToggle.getToggleState(); }

    juce::Label& getLabel() noexcept                 { return label; }
    juce::Slider& getSlider() noexcept               { return slider; }
    juce::ToggleButton& getPercentToggle() noexcept  { return percentToggle; }
    juce::ToggleButton& getDBToggle() noexcept       { return dBToggle; }
    juce::TextButton& getNormalizeButton() noexcept  { return normalizeButton; }
    juce::TextButton& getCancelButton() noexcept     { return cancelButton; }

    /** The chosen level as a linear amplitude; -3 dB unless the settings say otherwise. */
    float level = 0.70794578f;

private:
    /** Shows the level in the unit: label, slider range and value. Changes neither level nor settings. */
    void applyUnit (bool percent);

    /** The level the slider's value means in the current unit. */
    float levelFromSlider() const;

    /** Stores the level and unit, then closes the dialog with result 1. */
    void normalizeClicked();

    /** Closes the enclosing dialog window with this result. */
    void closeDialog (int result);

    AppGlobals& appGlobals;
    juce::Label label;
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::ToggleButton percentToggle { "percent" };
    juce::ToggleButton dBToggle { "dB" };
    juce::TextButton normalizeButton { "Normalize" };
    juce::TextButton cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NormalizeParamsPane)
};
