#include "BatchRenamePane.h"

#include "AppCommands.h"

namespace
{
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
BatchRenamePane::TitleLabel::TitleLabel()
{
    setJustificationType (juce::Justification::centred);
}

void BatchRenamePane::TitleLabel::paint (juce::Graphics& g)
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
    closeButton.setCommandToTrigger (&globals.commandManager, AppCommands::showRenameBar, false);
    // The command is ticked while the bar shows; the button must not look pressed for it.
    closeButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (closeButton);

    model.addChangeListener (this);
    updateEnabledStates();
    lookAndFeelChanged();
}

BatchRenamePane::~BatchRenamePane()
{
    model.removeChangeListener (this);
    enterButton.onClick = nullptr;
    undoButton.onClick = nullptr;
}

void BatchRenamePane::setSelectedRows (const juce::SparseSet<int>& rows)
{
    selectedRows = rows;
}

void BatchRenamePane::setFieldTexts (const juce::String& prefix, const juce::String& target, const juce::String& changeTo)
{
    prefixField.setText (prefix, juce::dontSendNotification);
    targetField.setText (target, juce::dontSendNotification);
    changeToField.setText (changeTo, juce::dontSendNotification);
}

void BatchRenamePane::updateEnabledStates()
{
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
    if (selectedRows.isEmpty())
        return;

    // A field still open for editing gives up what was typed into it first.
    for (auto* field : { &prefixField, &targetField, &changeToField })
        if (field->isBeingEdited())
            field->hideEditor (false);

    const auto prefix = prefixField.getText();
    const auto target = targetField.getText();
    const auto changeTo = changeToField.getText();

    if (prefix.isEmpty() && target == changeTo)
    {
        showWarning ("File names do not change.");
        return;
    }

    const auto context = model.createRenameItemsContext (selectedRows, prefix, target, changeTo);

    if (context == nullptr)
        return;

    using Error = FileListModel::RenameItemsContext::Error;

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
            const auto& failed = context->failedRenames.getReference (0);
            showWarning ("Could not rename \"" + failed.oldFile.getFullPathName() + "\" to \""
                         + failed.newFile.getFileName() + "\". Nothing was renamed.");
        }
    }

    updateEnabledStates();
}

void BatchRenamePane::undoLastRename()
{
    if (model.canUndoRenameItems())
        model.undoRenameItems();

    updateEnabledStates();
}

void BatchRenamePane::showWarning (const juce::String& message)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle ("ERROR")
                             .withMessage (message)
                             .withButton ("OK")
                             .withAssociatedComponent (this);

    if (onMessageBoxShown != nullptr)
        onMessageBoxShown (options);

    juce::AlertWindow::showAsync (options, nullptr);
}

//==============================================================================
void BatchRenamePane::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    g.fillAll (background);

    g.setColour (lightened (background));
    g.fillRect (0, 0, getWidth(), 1);

    g.setColour (darkened (background));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void BatchRenamePane::resized()
{
    const auto innerWidth = getWidth() > 2 * margin ? getWidth() - 2 * margin : 0;
    const auto innerHeight = getHeight() > 2 * margin ? getHeight() - 2 * margin : 0;
    const auto controlHeight = juce::jmin (innerHeight, maxControlHeight);

    auto remaining = innerWidth;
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
    const auto closeX = margin + innerWidth - closeW;
    closeButton.setBounds (closeX, margin, closeW, juce::jmin (innerHeight, closeButtonSize));

    const auto buttonsY = getHeight() - controlHeight - margin;
    const auto undoW = take (buttonWidth);
    undoButton.setBounds (closeX - undoW, buttonsY, undoW, controlHeight);

    const auto enterGap = take (gap);
    const auto enterW = take (buttonWidth);
    enterButton.setBounds (closeX - undoW - enterGap - enterW, buttonsY, enterW, controlHeight);

    // The field labels and the fields, one row each.
    const auto labelW = take (fieldLabelWidth);
    const auto fieldW = take (juce::jmax (0, innerWidth - fieldWidthReserve));
    const auto fieldX = columnsX + labelW;

    auto remainingHeight = innerHeight;
    auto y = margin;

    const std::pair<juce::Label*, juce::Label*> rows[] { { &prefixLabel, &prefixField },
                                                         { &targetLabel, &targetField },
                                                         { &changeToLabel, &changeToField } };

    for (auto [label, field] : rows)
    {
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
    const auto icon = createCloseIcon (findColour (juce::DrawableButton::textColourOnId));
    closeButton.setImages (icon.get());

    const auto font = smallFont();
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

    resized();
    repaint();
}
