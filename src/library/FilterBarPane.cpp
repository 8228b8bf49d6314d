#include "FilterBarPane.h"

#include "AppCommands.h"

namespace
{
    constexpr int margin = 4;
    constexpr int gap = 4;
    constexpr int maxRowHeight = 32;
    constexpr int titleWidth = 72;
    constexpr int historyBoxWidth = 240;
    constexpr int statusWidth = 144;
    constexpr int closeButtonSize = 20;

    /** The × of the close button: two round-capped strokes on a 7.9375 square
        whose faint frame fixes the drawing's bounds, so that the strokes keep
        their margin when the icon is fitted to the button.
    */
    constexpr const char* closeIconSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="7.9375" height="7.9375" viewBox="0 0 7.9375 7.9375">)"
        R"(<rect x="0.13229" y="0.13229" width="7.6729" height="7.6729" fill="none" stroke="#000" stroke-opacity="0.01" stroke-width="0.26458"/>)"
        R"(<path d="M 2.1167,2.1167 5.8208,5.8208 M 2.1167,5.8208 5.8208,2.1167" fill="none" stroke="#000" stroke-width="0.79375" stroke-linecap="round"/>)"
        R"(</svg>)";

    std::unique_ptr<juce::Drawable> createCloseIcon (juce::Colour colour)
    {
        const auto svg = juce::parseXML (closeIconSvg);
        auto drawable = svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;

        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::black, colour);

        return drawable;
    }

    /** Each channel c becomes 255 - (255 - c) * 10 / 11. */
    juce::Colour lightened (juce::Colour colour)
    {
        const auto channel = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 10 / 11); };
        return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
    }

    /** Each channel c becomes c * 10 / 11. */
    juce::Colour darkened (juce::Colour colour)
    {
        const auto channel = [] (juce::uint8 c) { return (juce::uint8) (c * 10 / 11); };
        return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
    }

    /** The default font at 0.7 of its height, for the bar's small texts. */
    juce::Font smallFont()
    {
        const juce::Font font;
        return font.withHeight (font.getHeight() * 0.7f);
    }
}

//==============================================================================
FilterBarPane::TitleLabel::TitleLabel()
{
    setJustificationType (juce::Justification::centred);
}

void FilterBarPane::TitleLabel::paint (juce::Graphics& g)
{
    g.fillAll (darkened (findColour (juce::ResizableWindow::backgroundColourId)));

    if (isBeingEdited())
        return;

    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (getFont().boldened());
    g.drawFittedText (getText(), getBorderSize().subtractedFrom (getLocalBounds()), getJustificationType(),
                      1, getMinimumHorizontalScale());
}

//==============================================================================
FilterBarPane::FileListStatusLabel::FileListStatusLabel (FileListModel& listModel)
    : model (listModel)
{
    setJustificationType (juce::Justification::centredLeft);
    updateText();
    model.addChangeListener (this);
}

FilterBarPane::FileListStatusLabel::~FileListStatusLabel()
{
    model.removeChangeListener (this);
}

void FilterBarPane::FileListStatusLabel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateText();
}

void FilterBarPane::FileListStatusLabel::updateText()
{
    setText (juce::String::formatted ("%d items", model.getNumListItems()), juce::dontSendNotification);
}

//==============================================================================
FilterBarPane::FilterBarPane (AppGlobals& globals, FileListModel& listModel)
    : model (listModel),
      statusLabel (listModel)
{
    titleLabel.setText ("Filter", juce::dontSendNotification);
    addAndMakeVisible (titleLabel);

    filterEditor.setMultiLine (false);
    filterEditor.setText (model.getFilterText(), false);
    filterEditor.onTextChange = [this] { startTimer (filterDelayMs); };
    filterEditor.onReturnKey = [this] { applyFilter(); };
    filterEditor.onFocusLost = [this] { applyFilter(); };
    addAndMakeVisible (filterEditor);

    fillHistoryBox();
    historyBox.onChange = [this] { historyEntryChosen(); };
    addAndMakeVisible (historyBox);

    addAndMakeVisible (statusLabel);

    closeButton.setTooltip ("hide filter bar");
    closeButton.setCommandToTrigger (&globals.commandManager, AppCommands::showFilterBar, false);
    // The command is ticked while the bar shows; the button must not look pressed for it.
    closeButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (closeButton);

    // The editor lies over the history box's text area, so it must be in front of the box.
    filterEditor.toFront (false);

    lookAndFeelChanged();
}

FilterBarPane::~FilterBarPane()
{
    stopTimer();
    filterEditor.onTextChange = nullptr;
    filterEditor.onReturnKey = nullptr;
    filterEditor.onFocusLost = nullptr;
    historyBox.onChange = nullptr;
}

void FilterBarPane::applyFilter()
{
    stopTimer();

    const auto text = filterEditor.getText().trim();

    if (text == model.getFilterText())
        return;

    model.setFilterText (text);
    fillHistoryBox();
}

void FilterBarPane::fillHistoryBox()
{
    historyBox.clear (juce::dontSendNotification);
    historyBox.addItemList (model.getFilterHistory(), 1);
}

void FilterBarPane::historyEntryChosen()
{
    const auto index = historyBox.getSelectedItemIndex();

    if (index < 0)
        return;

    filterEditor.setText (historyBox.getItemText (index), false);
    applyFilter();
}

void FilterBarPane::timerCallback()
{
    applyFilter();
}

//==============================================================================
void FilterBarPane::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    g.fillAll (background);

    g.setColour (lightened (background));
    g.fillRect (0, 0, getWidth(), 1);

    g.setColour (darkened (background));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void FilterBarPane::resized()
{
    const auto innerWidth = getWidth() > 2 * margin ? getWidth() - 2 * margin : 0;
    const auto rowHeight = juce::jmin (getHeight(), maxRowHeight);
    const auto y = getHeight() - rowHeight + margin;
    const auto controlHeight = juce::jmax (rowHeight, 2 * margin) - 2 * margin;

    auto remaining = innerWidth;
    const auto take = [&remaining] (int wanted)
    {
        const auto width = juce::jmax (0, juce::jmin (remaining, wanted));
        remaining -= width;
        return width;
    };

    auto x = margin;

    const auto titleW = take (titleWidth);
    titleLabel.setBounds (x, y, titleW, controlHeight);
    x += titleW + take (gap);

    const auto historyW = take (historyBoxWidth);
    historyBox.setBounds (x, y, historyW, controlHeight);
    x += historyW + take (gap);

    // The editor covers the box's text area and leaves its arrow visible.
    juce::Label textArea;
    getLookAndFeel().positionComboBoxText (historyBox, textArea);
    auto editorBounds = textArea.getBounds();
    editorBounds.setWidth (juce::jmax (0, editorBounds.getWidth() - 2));
    filterEditor.setBounds (editorBounds + historyBox.getPosition());

    const auto statusW = take (statusWidth);
    statusLabel.setBounds (x, y, statusW, controlHeight);

    const auto closeW = take (closeButtonSize);
    closeButton.setBounds (margin + innerWidth - closeW, y + (controlHeight - closeButtonSize) / 2, closeW, closeButtonSize);
}

void FilterBarPane::lookAndFeelChanged()
{
    const auto icon = createCloseIcon (findColour (juce::DrawableButton::textColourOnId));
    closeButton.setImages (icon.get());

    const auto textColour = filterEditor.findColour (juce::TextEditor::textColourId);
    filterEditor.applyFontToAllText (juce::Font());
    filterEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    filterEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    filterEditor.setColour (juce::TextEditor::backgroundColourId, historyBox.findColour (juce::ComboBox::backgroundColourId));
    filterEditor.setTextToShowWhenEmpty ("search words", textColour.withAlpha ((juce::uint8) 0x80));

    statusLabel.setFont (smallFont());

    resized();
    repaint();
}
