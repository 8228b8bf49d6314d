/*
 * Shows the repository's library folders as a list and edits them through four icon buttons, a
 * folder chooser and file drops on the list. Every edit goes to the repository, not to the
 * displayed list. The repository's change broadcast then calls reloadFolders, which copies the
 * folders' full paths into folderPaths, refreshes the list and hint, and re-enables the buttons.
 * folderPaths is what the list paints, while remove and move read rows against the repository's
 * own folder array. The constructor sets icons and the row font through lookAndFeelChanged and
 * fills the list before it starts listening.
 */
#include "setup/LibraryRepositorySettingsPane.h"

#include "app/MessageBoxes.h"

namespace
{
    constexpr int margin = 16;
    constexpr int rowHeight = 24;

    // Each icon sits on an 8.4667-unit square whose faint outline fixes the bounds.
    constexpr const char* svgFrame =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="8.4667" height="8.4667" viewBox="0 0 8.4667 8.4667">)"
        R"(<rect x="0.13229" y="0.13229" width="8.2021" height="8.2021" fill="none" stroke="#000" stroke-opacity="0.01" stroke-width="0.26458"/>)";

    constexpr const char* addIcon =
        R"(<path d="M 1.1506,4.2333 H 7.3637 M 4.2333,1.1506 4.2571,7.4404" fill="none" stroke="#000" stroke-width="1.0583" stroke-linecap="round"/>)";
    constexpr const char* removeIcon =
        R"(<path d="M 1.0583,1.0583 7.4083,7.4083 M 1.0583,7.4083 7.4083,1.0583" fill="none" stroke="#000" stroke-width="1.0583" stroke-linecap="round"/>)";
    constexpr const char* downIcon =
        R"(<path d="M 4.2333,6.35 1.852,2.1166 H 6.6145 Z" fill="#000" stroke="#000" stroke-width="0.52917" stroke-linecap="round" stroke-linejoin="round"/>)";
    constexpr const char* upIcon =
        R"(<path d="M 4.2333,2.1166 1.852,6.35 H 6.6145 Z" fill="#000" stroke="#000" stroke-width="0.52917" stroke-linecap="round" stroke-linejoin="round"/>)";

    // Wraps an icon body in the shared frame and a closing tag, parses it as SVG, and recolours
    // its black parts to the given colour. It returns null if the XML does not parse; for black no
    // replace pass runs.
    std::unique_ptr<juce::Drawable> createIcon (const char* body, juce::Colour colour)
    {
        const auto svg = juce::parseXML (juce::String (svgFrame) + body + "</svg>");
        auto drawable = svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;

        if (drawable != nullptr && colour != juce::Colours::black)
            drawable->replaceColour (juce::Colours::black, colour);

        return drawable;
    }
}

//==============================================================================
bool LibraryRepositorySettingsPane::FileDroppableListBox::isInterestedInFileDrag (const juce::StringArray& files)
{
    // With no callback set, every drag is refused.
    return canAcceptFiles != nullptr && canAcceptFiles (files);
}

void LibraryRepositorySettingsPane::FileDroppableListBox::filesDropped (const juce::StringArray& files, int, int)
{
    if (onFilesDropped != nullptr)
        onFilesDropped (files);
}

//==============================================================================
LibraryRepositorySettingsPane::LibraryRepositorySettingsPane (LibraryRepository& libraryRepository)
    : repository (libraryRepository)
{
    titleLabel.setText ("Target Folders", juce::dontSendNotification);
    addAndMakeVisible (titleLabel);

    // Sets each button's tooltip and click handler and shows it; the icons are set later by
    // lookAndFeelChanged.
    const auto addButtonWithTip = [this] (juce::DrawableButton& button, const juce::String& tooltip, std::function<void()> onClick)
    {
        button.setTooltip (tooltip);
        button.onClick = std::move (onClick);
        addAndMakeVisible (button);
    };

    addButtonWithTip (addButton, "add new target folders", [this] { chooseFoldersToAdd(); });
    addButtonWithTip (removeButton, "remove the selected item", [this] { removeSelectedFolders(); });
    addButtonWithTip (downButton, "move down the selected item", [this] { moveSelectedFolder (1); });
    addButtonWithTip (upButton, "move up the selected item", [this] { moveSelectedFolder (-1); });

    addAndMakeVisible (listBox);
    // Drops are accepted only when every path is an absolute, existing folder, so a drag mixing
    // folders and files is refused as a whole.
    listBox.canAcceptFiles = [] (const juce::StringArray& paths) { return areAllExistingFolders (paths); };
    listBox.onFilesDropped = [this] (const juce::StringArray& paths)
    {
        juce::Array<juce::File> folders;

        for (const auto& path : paths)
            folders.add (juce::File (path));

        addFolders (folders);
    };
    listBox.setModel (this);

    hintLabel.setText ("Add folders here by drag and drop or using the (+) button", juce::dontSendNotification);
    hintLabel.setJustificationType (juce::Justification::centred);
    // The hint has the same bounds as the list box, so it must let clicks and drags through to the
    // list beneath.
    hintLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hintLabel);

    // Called directly so the buttons have icons and rowFont is set before the first paint.
    lookAndFeelChanged();
    updateButtons();
    reloadFolders();

    // Listening starts last, after the first reload, so no broadcast reaches a half-built pane.
    repository.addChangeListener (this);
}

LibraryRepositorySettingsPane::~LibraryRepositorySettingsPane()
{
    repository.removeChangeListener (this);
    // Clears the model pointer so the list box, which is destroyed after this body, cannot call
    // back into the pane.
    listBox.setModel (nullptr);
}

//==============================================================================
void LibraryRepositorySettingsPane::reloadFolders()
{
    // Rebuilds folderPaths from scratch, in repository order.
    folderPaths.clearQuick();

    for (const auto* node : repository.getLibraryFolders())
        folderPaths.add (node->folder.getFullPathName());

    listBox.updateContent();
    listBox.repaint();
    // The hint shows only while the list is empty.
    hintLabel.setVisible (folderPaths.isEmpty());
    updateButtons();
}

// Example with 3 folders and only row 2 selected: remove is on, down is off because 2 is not below
// 2, and up is on. With no selection numSelected is 0, so only add is enabled. With several rows
// selected, remove is on but neither move button is.
void LibraryRepositorySettingsPane::updateButtons()
{
    const auto numSelected = listBox.getNumSelectedRows();
    const auto firstSelected = listBox.getSelectedRow (0);

    addButton.setEnabled (true);
    removeButton.setEnabled (numSelected > 0);
    downButton.setEnabled (numSelected == 1 && firstSelected < folderPaths.size() - 1);
    upButton.setEnabled (numSelected == 1 && firstSelected > 0);
}

// An empty array returns true, since no path fails.
bool LibraryRepositorySettingsPane::areAllExistingFolders (const juce::StringArray& paths)
{
    for (const auto& path : paths)
        if (! juce::File::isAbsolutePath (path) || ! juce::File (path).isDirectory())
            return false;

    return true;
}

void LibraryRepositorySettingsPane::addFolders (const juce::Array<juce::File>& folders)
{
    // Collects one message for each folder the repository refuses. Accepted folders stay added
    // even when others fail, and the repository's broadcast updates the list.
    juce::StringArray refusals;

    for (const auto& folder : folders)
    {
        juce::String message;

        if (! repository.addLibraryFolder (folder, &message))
            refusals.add (message);
    }

    // Nothing was refused, so no message box is shown.
    if (refusals.isEmpty())
        return;

    MessageBoxes::showAsync (MessageBoxes::errorOptions (refusals.joinIntoString ("\n")), this, onMessageBoxShown);
}

void LibraryRepositorySettingsPane::chooseFoldersToAdd()
{
    auto chooser = std::make_shared<juce::FileChooser> ("Choose new library folders", juce::File(), juce::String(), true);
    const auto chooserFlags = juce::FileBrowserComponent::openMode
                     | juce::FileBrowserComponent::canSelectDirectories
                     | juce::FileBrowserComponent::canSelectMultipleItems;

    // The callback keeps the chooser alive until it has run. The chooser may be
    // a program of its own (zenity, kdialog), so the user can close the setup
    // window while it is open: then the pane is gone and the answer is dropped.
    chooser->launchAsync (chooserFlags, [safePane = juce::Component::SafePointer<LibraryRepositorySettingsPane> (this), chooser]
                                        (const juce::FileChooser& finished)
    {
        // A cancelled chooser gives an empty result, which addFolders turns into no change and no
        // box.
        if (auto* pane = safePane.getComponent())
            pane->addFolders (finished.getResults());
    });
}

void LibraryRepositorySettingsPane::removeSelectedFolders()
{
    // A reference to the repository's array, which the removals below change.
    const auto& libraryFolders = repository.getLibraryFolders();
    const auto selected = listBox.getSelectedRows();
    juce::Array<juce::File> toRemove;

    // Rows are turned into folders before any removal, because removing by row would shift the
    // rows still to be read. Rows outside the repository's current count are skipped.
    for (int i = 0; i < selected.size(); ++i)
        if (juce::isPositiveAndBelow (selected[i], libraryFolders.size()))
            toRemove.add (libraryFolders[selected[i]]->folder);

    for (const auto& folder : toRemove)
        repository.removeLibraryFolder (folder);

    // Deselecting fires selectedRowsChanged, which disables remove and both move buttons.
    listBox.deselectAllRows();
}

void LibraryRepositorySettingsPane::moveSelectedFolder (int offset)
{
    // Example with rows 0 to 2: row 0 with offset -1 gives target -1, which is rejected, and row 2
    // with offset 1 gives 3, not below 3, also rejected. With no selection, row is -1 and nothing
    // moves.
    const auto row = listBox.getSelectedRow (0);
    const auto target = row + offset;

    if (row < 0 || ! juce::isPositiveAndBelow (target, repository.getLibraryFolders().size()))
        return;

    repository.moveLibraryFolder (row, target);
    // The selection follows the moved folder, so repeated presses keep moving the same item and
    // the buttons are updated for its new row.
    listBox.selectRow (target);
}

//==============================================================================
void LibraryRepositorySettingsPane::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void LibraryRepositorySettingsPane::resized()
{
    // Example at 400 by 300: w is 368, h is 268 and r is 24. Up goes at x 360, down at 336, remove
    // at 312 and add at 288, each 24 wide, and the title gets 272. When w is under 96, the
    // leftmost buttons shrink to whatever width remains, down to 0, and the title gets 0.
    const auto w = juce::jmax (getWidth() - 2 * margin, 0);
    const auto h = juce::jmax (getHeight() - 2 * margin, 0);
    const auto r = juce::jmin (h, rowHeight);

    // The buttons from right to left along the top row; the title takes what is left.
    auto remaining = w;

    for (auto* button : { &upButton, &downButton, &removeButton, &addButton })
    {
        const auto buttonWidth = juce::jmin (remaining, rowHeight);
        remaining -= buttonWidth;
        button->setBounds (margin + remaining, margin, buttonWidth, r);
    }

    titleLabel.setBounds (margin, margin, remaining, r);
    // The list fills everything under the top row, and the hint covers exactly the list.
    listBox.setBounds (margin, margin + r, w, h - r);
    hintLabel.setBounds (listBox.getBounds());
}

void LibraryRepositorySettingsPane::lookAndFeelChanged()
{
    // The icons are rebuilt with the current button text colour on each look-and-feel change, so
    // they follow the colour scheme.
    const auto iconColour = findColour (juce::TextButton::textColourOffId);

    for (auto [button, icon] : { std::pair { &addButton, addIcon }, std::pair { &removeButton, removeIcon },
                                 std::pair { &downButton, downIcon }, std::pair { &upButton, upIcon } })
    {
        const auto drawable = createIcon (icon, iconColour);
        button->setImages (drawable.get());
    }

    // The default font's height is reused as a point height for the rows.
    rowFont = juce::Font().withPointHeight (juce::Font().getHeight());
    // The hint is drawn in the label text colour at half opacity.
    hintLabel.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 0x80));
    repaint();
}

//==============================================================================
int LibraryRepositorySettingsPane::getNumRows()
{
    return folderPaths.size();
}

void LibraryRepositorySettingsPane::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    g.fillAll (rowIsSelected ? findColour (juce::PopupMenu::highlightedBackgroundColourId)
                             : findColour (juce::ListBox::backgroundColourId));
    g.setColour (rowIsSelected ? findColour (juce::PopupMenu::highlightedTextColourId)
                               : findColour (juce::ListBox::textColourId));
    g.setFont (rowFont);

    // Rows outside folderPaths still get their background but no text. Text is inset 2 pixels at
    // the sides and 1 at top and bottom, and is cut with an ellipsis when it is too long.
    if (juce::isPositiveAndBelow (row, folderPaths.size()))
        g.drawText (folderPaths[row], 2, 1, width - 4, height - 2, juce::Justification::centredLeft, true);
}

void LibraryRepositorySettingsPane::selectedRowsChanged (int)
{
    updateButtons();
}

void LibraryRepositorySettingsPane::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Broadcasts from any other source are ignored.
    if (source == &repository)
        reloadFolders();
}
