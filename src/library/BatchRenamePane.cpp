/*
 * Lays out and drives the rename bar. Three editable labels collect a prefix, a target and its
 * replacement, and "Enter" passes them with the stored selection to the model, which builds a
 * rename context, reports problems as bit flags and then performs or refuses the rename. The pane
 * listens to the model so that "Undo" follows the model's undo state, while the fields and "Enter"
 * follow whether selectedRows is empty. Storing the rows refreshes nothing, so the owner calls
 * setSelectedRows and then updateEnabledStates. Every warning goes through one asynchronous
 * message box helper, which also receives onMessageBoxShown.
 */
#include "library/BatchRenamePane.h"

#include "app/AppCommands.h"
#include "library/FileListBarLook.h"
#include "app/MessageBoxes.h"

namespace
{
    // Pixel sizes used by resized(): the outer margin on every side, the gap between neighbouring
    // controls, the cap on a row's and a button's height, and the fixed widths of the title
    // column, the close button, each button and the field labels.
    constexpr int margin = 4;
    constexpr int gap = 4;
    constexpr int maxControlHeight = 24;
    constexpr int titleWidth = 72;
    constexpr int closeButtonSize = 20;
    constexpr int buttonWidth = 64;
    constexpr int fieldLabelWidth = 96;

    /** What the fields leave of the inner width: the title column, the field
        labels and the buttons' room.
    */
    constexpr int fieldWidthReserve = 232;
}

//==============================================================================
BatchRenamePane::BatchRenamePane (AppGlobals& globals, FileListModel& listModel)
    : model (listModel)
{
    titleLabel.setText ("Rename", juce::dontSendNotification);
    addAndMakeVisible (titleLabel);

    const std::pair<juce::Label*, const char*> fieldLabels[] { { &prefixLabel, "Prefix" },
                                                               { &targetLabel, "Target" },
                                                               { &changeToLabel, "Change to" } };

    for (auto [label, text] : fieldLabels)
    {
        label->setText (text, juce::dontSendNotification);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    // Edited on a single click; a field keeps what was typed when it loses the focus.
    for (auto* field : { &prefixField, &targetField, &changeToField })
    {
        field->setEditable (true, false, false);
        addAndMakeVisible (*field);
    }

    enterButton.onClick = [this] { renameSelectedRows(); };
    undoButton.onClick = [this] { undoLastRename(); };
    addAndMakeVisible (enterButton);
    addAndMakeVisible (undoButton);

    closeButton.setTooltip ("hide rename bar");
    // The third argument false keeps the tooltip set above instead of one generated from the
    // command.
    closeButton.setCommandToTrigger (&globals.commandManager, AppCommands::showRenameBar, false);
    // The command is ticked while the bar shows; the button must not look pressed for it.
    closeButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (closeButton);

    // Registering before the first refresh lets later model changes keep Undo current;
    // lookAndFeelChanged then gives the labels their font, the fields their editor colours and the
    // close button its icon before the first layout.
    model.addChangeListener (this);
    updateEnabledStates();
    lookAndFeelChanged();
}

BatchRenamePane::~BatchRenamePane()
{
    // Unregistering first means no change message reaches a pane being destroyed; the button
    // callbacks capture this and are cleared as well.
    model.removeChangeListener (this);
    enterButton.onClick = nullptr;
    undoButton.onClick = nullptr;
}

void BatchRenamePane::setSelectedRows (const juce::SparseSet<int>& rows)
{
    // Only stores the rows; the enabled states stay as they were until updateEnabledStates runs.
    selectedRows = rows;
}

void BatchRenamePane::setFieldTexts (const juce::String& prefix, const juce::String& target, const juce::String& changeTo)
{
    // No label listeners are notified, so setting texts from code is not treated as an edit.
    prefixField.setText (prefix, juce::dontSendNotification);
    targetField.setText (target, juce::dontSendNotification);
    changeToField.setText (changeTo, juce::dontSendNotification);
}

void BatchRenamePane::updateEnabledStates()
{
    // Undo is judged by the model alone, so it stays usable with no row selected.
    const auto anyRowSelected = ! selectedRows.isEmpty();

    for (auto* component : std::initializer_list<juce::Component*> { &prefixField, &targetField, &changeToField, &enterButton })
        component->setEnabled (anyRowSelected);

    undoButton.setEnabled (model.canUndoRenameItems());
}

void BatchRenamePane::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateEnabledStates();
}

//==============================================================================
void BatchRenamePane::renameSelectedRows()
{
    // Guards calls from code as well as from the button, which is disabled while nothing is
    // selected.
    if (selectedRows.isEmpty())
        return;

    // A field still open for editing gives up what was typed into it first.
    for (auto* field : { &prefixField, &targetField, &changeToField })
        if (field->isBeingEdited())
            field->hideEditor (false);

    const auto prefix = prefixField.getText();
    const auto target = targetField.getText();
    const auto changeTo = changeToField.getText();

    // Nothing would change with no prefix and a replacement equal to its target, for example
    // prefix "", target "a", change to "a", or all three fields empty.
    if (prefix.isEmpty() && target == changeTo)
    {
        showWarning ("File names do not change.");
        return;
    }

    // The model checks every new name before anything is renamed; a null context returns without
    // any message.
    const auto context = model.createRenameItemsContext (selectedRows, prefix, target, changeTo);

    if (context == nullptr)
        return;

    using Error = FileListModel::RenameItemsContext::Error;

    // errors is a bit set, and only the first flag set, in this order, is reported; a context with
    // any of them is never passed to renameItems.
    if ((context->errors & Error::emptyName) != 0)
        showWarning ("New file names are empty.");
    else if ((context->errors & Error::invalidCharacter) != 0)
        showWarning ("New file names contain invalid characters.");
    else if ((context->errors & Error::nameExists) != 0)
        showWarning ("files with the same names already exist.");
    else if (! model.renameItems (context))
    {
        // A rename failed on disk and the ones before it were put back: nothing changed, but the user must know.
        if (context->failedRenames.isEmpty())
        {
            showWarning ("The files could not be renamed. Nothing was renamed.");
        }
        else
        {
            // Only the first recorded failure is named in the message.
            const auto& failed = context->failedRenames.getReference (0);
            showWarning ("Could not rename \"" + failed.oldFile.getFullPathName() + "\" to \""
                         + failed.newFile.getFileName() + "\". Nothing was renamed.");
        }
    }

    // Refreshes at once, so Undo reflects a rename that just succeeded without waiting for a
    // change message from the model.
    updateEnabledStates();
}

void BatchRenamePane::undoLastRename()
{
    // Checked again because this public method can also be reached while Undo is disabled.
    if (model.canUndoRenameItems())
        model.undoRenameItems();

    updateEnabledStates();
}

void BatchRenamePane::showWarning (const juce::String& message)
{
    // Hands the error options, this pane and onMessageBoxShown to the message box helper, which
    // shows the box asynchronously.
    MessageBoxes::showAsync (MessageBoxes::errorOptions (message), this, onMessageBoxShown);
}

//==============================================================================
void BatchRenamePane::paint (juce::Graphics& g)
{
    FileListBarLook::paintBarBackground (*this, g);
}

void BatchRenamePane::resized()
{
    // Inner sizes clamp at zero when the pane is smaller than its two margins.
    const auto innerWidth = getWidth() > 2 * margin ? getWidth() - 2 * margin : 0;
    const auto innerHeight = getHeight() > 2 * margin ? getHeight() - 2 * margin : 0;
    const auto controlHeight = juce::jmin (innerHeight, maxControlHeight);

    auto remaining = innerWidth;
    // take hands out width from what is left and never more than remains, so the columns together
    // never exceed innerWidth and the later ones shrink first on a narrow pane.
    const auto take = [&remaining] (int wanted)
    {
        const auto width = juce::jmax (0, juce::jmin (remaining, wanted));
        remaining -= width;
        return width;
    };

    // The title fills the left column.
    const auto titleW = take (titleWidth);
    titleLabel.setBounds (margin, margin, titleW, innerHeight);
    const auto columnsX = margin + titleW + take (gap);

    // The close button at the top right, the buttons at the bottom right beside its column.
    const auto closeW = take (closeButtonSize);
    // The close button is pinned to the right edge of the inner area, and both buttons are placed
    // leftward from its x.
    const auto closeX = margin + innerWidth - closeW;
    closeButton.setBounds (closeX, margin, closeW, juce::jmin (innerHeight, closeButtonSize));

    // The buttons rest on the bottom margin, at most maxControlHeight high.
    const auto buttonsY = getHeight() - controlHeight - margin;
    const auto undoW = take (buttonWidth);
    undoButton.setBounds (closeX - undoW, buttonsY, undoW, controlHeight);

    const auto enterGap = take (gap);
    const auto enterW = take (buttonWidth);
    enterButton.setBounds (closeX - undoW - enterGap - enterW, buttonsY, enterW, controlHeight);

    // The field labels and the fields, one row each.
    const auto labelW = take (fieldLabelWidth);
    // Example at 600 by 90: the inner area is 592 by 82, the title takes 72 plus a gap of 4, so
    // the columns start at 80, close sits at 576, Undo at 512 and Enter at 444; the labels get 96,
    // and the fields want 360 but only 268 remain, so they span 176 to 444 and end where Enter
    // begins.
    const auto fieldW = take (juce::jmax (0, innerWidth - fieldWidthReserve));
    const auto fieldX = columnsX + labelW;

    auto remainingHeight = innerHeight;
    auto y = margin;

    const std::pair<juce::Label*, juce::Label*> rows[] { { &prefixLabel, &prefixField },
                                                         { &targetLabel, &targetField },
                                                         { &changeToLabel, &changeToField } };

    for (auto [label, field] : rows)
    {
        // Each row and gap take what height is left: with inner height 82 the three rows are 24
        // high at y 4, 32 and 60 and the last gap shrinks to 2, while on a lower pane the last
        // rows shrink toward zero.
        const auto rowHeight = juce::jmin (remainingHeight, maxControlHeight);
        remainingHeight -= rowHeight;
        label->setBounds (columnsX, y, labelW, rowHeight);
        field->setBounds (fieldX, y, fieldW, rowHeight);

        const auto rowGap = juce::jmin (remainingHeight, gap);
        remainingHeight -= rowGap;
        y += rowHeight + rowGap;
    }
}

void BatchRenamePane::lookAndFeelChanged()
{
    // The icon takes the button text colour where the pane is, so it is rebuilt on every
    // look-and-feel change.
    const auto icon = FileListBarLook::createCloseIconFor (*this);
    closeButton.setImages (icon.get());

    const auto font = FileListBarLook::smallFont();
    // Text editor colours, applied to the labels that serve as fields.
    const auto fieldBackground = findColour (juce::TextEditor::backgroundColourId);
    const auto fieldOutline = findColour (juce::TextEditor::outlineColourId);

    for (auto* label : { &prefixLabel, &targetLabel, &changeToLabel })
        label->setFont (font);

    // The fields look like text editors.
    for (auto* field : { &prefixField, &targetField, &changeToField })
    {
        field->setFont (font);
        field->setColour (juce::Label::backgroundColourId, fieldBackground);
        field->setColour (juce::Label::outlineColourId, fieldOutline);
    }

    // Lays out and repaints so the new icon, fonts and colours show at once; this also runs from
    // the constructor, before the pane has a size, where the clamps give zero sizes.
    resized();
    repaint();
}
