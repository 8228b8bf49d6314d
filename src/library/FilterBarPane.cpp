/*
 * Drives the filter bar above the file list: a text editor laid over the history combo box's text
 * area, an item-count label and a close button tied to the showFilterBar command. Edits restart a
 * timer. The timer, Return, focus loss and a history pick all end in applyFilter, which hands the
 * trimmed text to the model only when it differs and then refills the history box. The status
 * label listens to the model itself. Visibility changes switch the model's filtering on and off.
 */
#include "library/FilterBarPane.h"

#include "app/AppCommands.h"
#include "library/FileListBarLook.h"

namespace
{
    constexpr int margin = 4;
    constexpr int gap = 4;
    constexpr int maxRowHeight = 32;
    constexpr int titleWidth = 72;
    constexpr int historyBoxWidth = 240;
    constexpr int statusWidth = 144;
    constexpr int closeButtonSize = 20;
}

//==============================================================================
FilterBarPane::FileListStatusLabel::FileListStatusLabel (FileListModel& listModel)
    : model (listModel)
{
    setJustificationType (juce::Justification::centredLeft);
    updateText();
    // The label is removed as a listener in its destructor, so the model must outlive it.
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
    const auto count = model.getNumListItems();
    // Zero gives "0 items".
    setText (juce::String (count) + (count == 1 ? " item" : " items"), juce::dontSendNotification);
}

//==============================================================================
FilterBarPane::FilterBarPane (AppGlobals& globals, FileListModel& listModel)
    : model (listModel),
      statusLabel (listModel)
{
    titleLabel.setText ("Filter", juce::dontSendNotification);
    addAndMakeVisible (titleLabel);

    filterEditor.setMultiLine (false);
    // No change notification is sent, so filling the editor starts no timer.
    filterEditor.setText (model.getFilterText(), false);
    // Restarting a running timer resets its countdown, so the filter applies 500 ms after the last
    // keystroke.
    filterEditor.onTextChange = [this] { startTimer (filterDelayMs); };
    filterEditor.onReturnKey = [this] { applyFilter(); };
    filterEditor.onFocusLost = [this] { applyFilter(); };
    addAndMakeVisible (filterEditor);

    // Items are numbered from 1 because a ComboBox item ID of 0 means no item.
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

    // Sets the icon, the editor's colours and font, and the first layout.
    lookAndFeelChanged();
}

FilterBarPane::~FilterBarPane()
{
    // Cleared so that a late event, such as the editor losing focus while it is torn down, cannot
    // call into the pane.
    stopTimer();
    filterEditor.onTextChange = nullptr;
    filterEditor.onReturnKey = nullptr;
    filterEditor.onFocusLost = nullptr;
    historyBox.onChange = nullptr;
}

void FilterBarPane::applyFilter()
{
    // A pending delayed apply must not fire again after an immediate one.
    stopTimer();

    const auto text = filterEditor.getText().trim();

    // Focus loss and visibility changes call this often; unchanged text leaves the model and the
    // box alone.
    if (text == model.getFilterText())
        return;

    model.setFilterText (text);
    fillHistoryBox();
}

void FilterBarPane::fillHistoryBox()
{
    // Without dontSendNotification, clearing would fire onChange and run historyEntryChosen.
    historyBox.clear (juce::dontSendNotification);
    historyBox.addItemList (model.getFilterHistory(), 1);
}

void FilterBarPane::historyEntryChosen()
{
    const auto index = historyBox.getSelectedItemIndex();

    // No item is selected, as after the box is refilled.
    if (index < 0)
        return;

    filterEditor.setText (historyBox.getItemText (index), false);
    applyFilter();
}

void FilterBarPane::timerCallback()
{
    applyFilter();
}

void FilterBarPane::visibilityChanged()
{
    // Words nobody can see must not filter the list: hidden, the bar keeps
    // them; shown again, it applies them again.
    applyFilter();
    model.setFilterApplied (isVisible());
}

//==============================================================================
void FilterBarPane::paint (juce::Graphics& g)
{
    FileListBarLook::paintBarBackground (*this, g);
}

void FilterBarPane::resized()
{
    // Narrower than both margins, the controls get no width at all.
    const auto innerWidth = getWidth() > 2 * margin ? getWidth() - 2 * margin : 0;
    const auto rowHeight = juce::jmin (getHeight(), maxRowHeight);
    // Example: with a height of 40, rowHeight is 32, y is 12 and controlHeight is 24, so the
    // controls sit in the bottom row inset by the margin.
    const auto y = getHeight() - rowHeight + margin;
    const auto controlHeight = juce::jmax (rowHeight, 2 * margin) - 2 * margin;

    auto remaining = innerWidth;
    // Widths are handed out left to right from what remains. With innerWidth 300, title 72 and a
    // gap of 4 leave 224 for the history box, which is below its 240; the status label and close
    // button then get 0.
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
    // A throwaway label asks the look and feel where the box draws its text; those bounds are
    // relative to the box, so the box's position is added.
    getLookAndFeel().positionComboBoxText (historyBox, textArea);
    auto editorBounds = textArea.getBounds();
    editorBounds.setWidth (juce::jmax (0, editorBounds.getWidth() - 2));
    filterEditor.setBounds (editorBounds + historyBox.getPosition());

    const auto statusW = take (statusWidth);
    statusLabel.setBounds (x, y, statusW, controlHeight);

    const auto closeW = take (closeButtonSize);
    // Right-aligned at the inner edge and centred vertically; it has zero width when nothing was
    // left.
    closeButton.setBounds (margin + innerWidth - closeW, y + (controlHeight - closeButtonSize) / 2, closeW, closeButtonSize);
}

void FilterBarPane::lookAndFeelChanged()
{
    const auto icon = FileListBarLook::createCloseIconFor (*this);
    closeButton.setImages (icon.get());

    // Read before the colours below change; the placeholder uses this colour at half alpha.
    const auto textColour = filterEditor.findColour (juce::TextEditor::textColourId);
    filterEditor.applyFontToAllText (juce::Font());
    filterEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    filterEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    // Matching the box's background lets the editor look like the box's own text.
    filterEditor.setColour (juce::TextEditor::backgroundColourId, historyBox.findColour (juce::ComboBox::backgroundColourId));
    filterEditor.setTextToShowWhenEmpty ("search words", textColour.withAlpha ((juce::uint8) 0x80));

    statusLabel.setFont (FileListBarLook::smallFont());

    // New fonts can move the box's text area, so the editor is placed again.
    resized();
    repaint();
}
