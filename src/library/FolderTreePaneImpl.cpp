/*
 * Runs the left-hand folder pane. It lays out the logo strip, the menu strip and the tree view,
 * and shows a hint label over the tree while there are no library folders. The tree view's
 * callbacks bring selection, context menus, outgoing drags and dropped files into the pane. Each
 * change broadcast from the repository rebuilds the tree, and each clipboard change repaints it.
 * Commands act on the target folder, which is the context-menu row when one is set and otherwise
 * the first selected row. Deletes, renames and new folders go through the repository, while paste
 * and drop go through FileTransfer, and the tree's openness is restored from settings on
 * construction and saved on destruction.
 */
#include "library/FolderTreePaneImpl.h"

#include "app/AppCommands.h"
#include "library/FileOperations.h"
#include "library/FileReveal.h"
#include "library/FileUris.h"
#include "library/PaneContextMenu.h"
#include "app/MessageBoxes.h"
#include "app/SettingsKeys.h"

namespace
{
    // Each strip is given at most this height, and less when the pane is shorter than the strips.
    constexpr int headerHeight = 32;
    constexpr int gapBelowHeaders = 4;
}

//==============================================================================
FolderTreePaneImpl::FolderTreePaneImpl (AppGlobals& appGlobals, LibraryRepository& libraryRepository,
                                        bool showMenuButton)
    : globals (appGlobals),
      repository (libraryRepository),
      fileTransfer (appGlobals.clipboard, appGlobals.notificationCenter, FileTransfer::Rules::folderTree,
                    [&libraryRepository] (const juce::File& folder) { return libraryRepository.containsLibraryFolder (folder); }),
      menuHeader (appGlobals.commandManager, showMenuButton),
      treeView (appGlobals, libraryRepository)
{
    addAndMakeVisible (logoHeader);
    addAndMakeVisible (menuHeader);
    addAndMakeVisible (treeView);

    // Every tree view callback captures this, so the destructor clears them all before the tree
    // view member is destroyed.
    treeView.onSelectionChanged = [this] (FolderTreeViewItem* item) { reportSelection (item); };
    treeView.onContextMenu = [this] (FolderTreeViewItem* item) { showContextMenu (item); };
    treeView.onDragItem = [this] (FolderTreeViewItem& item)
    {
        // Only one outgoing drag runs at a time. The flag is cleared by the completion callback,
        // or at once when the drag does not start.
        if (outgoingDragRunning)
            return;

        outgoingDragRunning = true;
        // The drag may end after the pane is gone, so the completion callback holds only a weak
        // reference.
        const juce::WeakReference<FolderTreePaneImpl> weakThis (this);

        // JUCE puts "file://" before each entry and sends it unencoded, so it
        // gets the URI's percent-encoded path: names with spaces, '#' or '%'
        // then reach the drop target intact.
        const auto uri = fileUriFor (item.getFolder());
        const auto encodedPath = uri.fromFirstOccurrenceOf ("file://", false, false);

        const auto started = juce::DragAndDropContainer::performExternalDragDropOfFiles (
            { encodedPath }, false, this,
            [weakThis]
            {
                if (weakThis != nullptr)
                    weakThis->outgoingDragRunning = false;
            });

        // A drag refused at once never calls back.
        if (! started)
            outgoingDragRunning = false;
    };

    // Drops are accepted only while at least one library folder exists, whatever the paths are.
    treeView.isInterestedInFiles = [this] (const juce::StringArray&) { return ! repository.getLibraryFolders().isEmpty(); };
    treeView.onFilesDropped = [this] (FolderTreeViewItem& item, const juce::StringArray& paths)
    {
        copyDroppedFiles (item.getFolder(), paths);
    };

    hintLabel.setText (hintText, juce::dontSendNotification);
    hintLabel.setJustificationType (juce::Justification::centredTop);
    hintLabel.setInterceptsMouseClicks (false, false);
    // The label is added after the tree, so it draws above it, and it passes clicks through so
    // that the tree still gets them.
    addChildComponent (hintLabel);

    // The tree is built before the listeners are added, so the first build does not come from a
    // broadcast.
    rebuildTree();

    repository.addChangeListener (this);
    globals.clipboard.addChangeListener (this);

    // The tree is restored after the build, so the items it opens exist; the true argument also
    // brings back the stored selection.
    if (const auto state = globals.settings.getXmlValue (SettingsKeys::folderTreePaneState))
        treeView.restoreOpennessState (*state, true);

    // Gives the hint label its colour from the current look and feel, which later look-and-feel
    // changes update again.
    lookAndFeelChanged();
}

FolderTreePaneImpl::~FolderTreePaneImpl()
{
    // Saves the openness with the scroll position, so the next construction can restore both.
    if (const auto state = treeView.getOpennessState (true))
        globals.settings.setValue (SettingsKeys::folderTreePaneState, state.get());

    repository.removeChangeListener (this);
    globals.clipboard.removeChangeListener (this);
    treeView.onSelectionChanged = nullptr;
    treeView.onContextMenu = nullptr;
    treeView.onDragItem = nullptr;
    treeView.isInterestedInFiles = nullptr;
    treeView.onFilesDropped = nullptr;
}

int FolderTreePaneImpl::getPreferredMinimumWidth() const
{
    return logoHeader.getPreferredWidth();
}

void FolderTreePaneImpl::notifyFolderSelection()
{
    if (onFolderSelected != nullptr)
        onFolderSelected (getTargetFolder());
}

juce::File FolderTreePaneImpl::getTargetFolder() const
{
    // A right-clicked row wins over the selection, so the menu's commands act on that row even
    // when another row is selected.
    if (const auto* item = treeView.getContextItem())
        return item->getFolder();

    if (const auto* item = treeView.getFirstSelectedFolderItem())
        return item->getFolder();

    return {};
}

void FolderTreePaneImpl::rebuildTree()
{
    // The rebuild reports whether a row is still selected. When none is, the listener is told that
    // there is no folder, so it does not keep a stale one.
    const auto somethingSelected = treeView.rebuild();

    if (! somethingSelected && onFolderSelected != nullptr)
        onFolderSelected (juce::File());

    hintLabel.setVisible (repository.getLibraryFolders().isEmpty());
}

void FolderTreePaneImpl::reportSelection (FolderTreeViewItem* item)
{
    if (onFolderSelected != nullptr)
        onFolderSelected (item != nullptr ? item->getFolder() : juce::File());

    // Selection changes which commands apply, so the command manager is asked to refresh their
    // state.
    globals.commandManager.commandStatusChanged();
}

//==============================================================================
void FolderTreePaneImpl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only these two broadcasters are listened to. A repository change changes the tree's
    // structure, while a clipboard change only needs the rows redrawn.
    if (source == &repository)
        rebuildTree();
    else if (source == &globals.clipboard)
        treeView.repaint();
}

void FolderTreePaneImpl::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ListBox::backgroundColourId));
}

void FolderTreePaneImpl::resized()
{
    auto area = getLocalBounds();
    // For example, a pane 50 pixels high gets a 32-pixel logo strip, an 18-pixel menu strip, no
    // gap and an empty tree area.
    logoHeader.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), headerHeight)));
    menuHeader.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), headerHeight)));
    area.removeFromTop (juce::jmin (area.getHeight(), gapBelowHeaders));
    treeView.setBounds (area);
    hintLabel.setBounds (area);
}

void FolderTreePaneImpl::lookAndFeelChanged()
{
    // The hint is drawn in the label text colour at about half opacity (0x80 of 0xff).
    hintLabel.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 0x80));
    repaint();
}

//==============================================================================
void FolderTreePaneImpl::showContextMenu (FolderTreeViewItem* item)
{
    // The context item is set before the menu is built, so that getPaneCommandInfo enables each
    // item for this row.
    treeView.setContextItem (item);

    // The commands act on this row, wherever the keyboard focus was.
    auto& commands = globals.commandManager;
    juce::PopupMenu menu;
    const auto add = [&] (juce::CommandID id) { PaneContextMenu::addCommandItem (menu, commands, *this, id); };

    add (AppCommands::refresh);
    menu.addSeparator();
    add (AppCommands::cut);
    add (AppCommands::copy);
    add (AppCommands::paste);
    add (AppCommands::deleteSelection);
    add (AppCommands::rename);
    menu.addSeparator();
    add (AppCommands::createSubfolder);
    menu.addSeparator();
    add (AppCommands::copyFileSystemPath);
    add (AppCommands::revealLocation);

    const juce::WeakReference<FolderTreePaneImpl> weakThis (this);

    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (nullptr),
                        [weakThis] (int chosen)
                        {
                            // The menu's row stays the target until the chosen command is through.
                            juce::MessageManager::callAsync ([weakThis, chosen]
                            {
                                if (auto* pane = weakThis.get())
                                {
                                    PaneContextMenu::perform (pane->globals.commandManager, *pane, chosen);

                                    if (weakThis != nullptr)
                                        pane->treeView.setContextItem (nullptr);
                                }
                            });
                        });
}

void FolderTreePaneImpl::showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> callback)
{
    MessageBoxes::showAsync (options, this, onMessageBoxShown, std::move (callback));
}

void FolderTreePaneImpl::showWarning (const juce::String& message)
{
    showMessageBox (MessageBoxes::errorOptions (message), nullptr);
}

//==============================================================================
bool FolderTreePaneImpl::getPaneCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto target = getTargetFolder();
    const auto noTarget = target == juce::File();
    // Library folders themselves can be copied and pasted into, but never cut, deleted or renamed;
    // only the subfolders below them can be.
    const auto isLibraryFolder = ! noTarget && repository.containsLibraryFolder (target);

    switch (id)
    {
        case AppCommands::cut:
        case AppCommands::deleteSelection:
        case AppCommands::rename:
            info.setActive (! noTarget && ! isLibraryFolder);
            return true;

        case AppCommands::paste:
            // Paste is active only while the clipboard holds a file list.
            info.setActive (! noTarget && globals.clipboard.getItemAs<CbFileList> (AppClipboard::fileList) != nullptr);
            return true;

        case AppCommands::copy:
        case AppCommands::createSubfolder:
        case AppCommands::copyFileSystemPath:
        case AppCommands::revealLocation:
            info.setActive (! noTarget);
            return true;

        default:
            return false;
    }
}

bool FolderTreePaneImpl::performPaneCommand (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    const auto target = getTargetFolder();
    const auto hasTarget = target != juce::File();

    switch (info.commandID)
    {
        case AppCommands::cut:
            // The checks from getPaneCommandInfo are repeated, because a command can be invoked
            // without its enabled state having been consulted.
            if (hasTarget && ! repository.containsLibraryFolder (target))
                cutOrCopy (target, true);
            return true;

        case AppCommands::copy:
            if (hasTarget)
                cutOrCopy (target, false);
            return true;

        case AppCommands::paste:
            if (hasTarget)
                paste (target);
            return true;

        case AppCommands::deleteSelection:
            if (hasTarget && ! repository.containsLibraryFolder (target))
                askToDelete (target);
            return true;

        case AppCommands::rename:
            if (hasTarget && ! repository.containsLibraryFolder (target))
                startRename (target);
            return true;

        case AppCommands::createSubfolder:
            if (hasTarget)
                createSubfolder (target);
            return true;

        case AppCommands::copyFileSystemPath:
            if (hasTarget)
                juce::SystemClipboard::copyTextToClipboard (target.getFullPathName());
            return true;

        case AppCommands::revealLocation:
            // Shows the folder selected in the file manager where one answers.
            if (hasTarget)
                revealInFileManager (target);
            return true;

        default:
            return false;
    }
}

//==============================================================================
bool FolderTreePaneImpl::isValidNewName (const juce::String& newName)
{
    // An empty name is rejected, and so is a name with characters that FileOperations does not
    // allow.
    return newName.isNotEmpty() && ! FileOperations::hasInvalidNameCharacters (newName);
}

juce::File FolderTreePaneImpl::nonexistentNewFolder (const juce::File& parent)
{
    const juce::String prefix ("new folder");
    auto candidate = parent.getChildFile (prefix);

    // The names tried are "new folder", then "new folder (2)", "new folder (3)" and so on, up to
    // the first that does not exist.
    for (int number = 2; candidate.exists(); ++number)
        candidate = parent.getChildFile (prefix + " (" + juce::String (number) + ")");

    return candidate;
}

void FolderTreePaneImpl::cutOrCopy (const juce::File& target, bool cut)
{
    auto& clipboard = globals.clipboard;
    // The clipboard is cleared first, so a cut marker left from an earlier cut does not turn a
    // copy into a move.
    clipboard.clear();
    clipboard.setItem (AppClipboard::fileList, new CbFileList (juce::Array<juce::File> { target }));

    if (cut)
        clipboard.setItem (AppClipboard::cutMoveMarker, new CbCutMoveMarker (true));

    globals.commandManager.commandStatusChanged();
}

void FolderTreePaneImpl::paste (const juce::File& destination)
{
    // The paste runs synchronously on the message thread, so the wait cursor covers all of it.
    juce::MouseCursor::showWaitCursor();
    const auto outcome = fileTransfer.paste (destination);
    juce::MouseCursor::hideWaitCursor();
    showTransferOutcome (outcome);
}

void FolderTreePaneImpl::showTransferOutcome (const FileTransfer::Outcome& outcome)
{
    if (outcome.warning.isNotEmpty())
        showWarning (outcome.warning);

    // The tree is rescanned only when the transfer says the folders on disk changed.
    if (outcome.rescanTree)
        repository.rescan();
}

void FolderTreePaneImpl::askToDelete (const juce::File& target)
{
    // If the selection is the doomed folder or lies inside it, the parent is selected instead; if
    // nothing is selected, folderToSelect stays an empty File.
    auto folderToSelect = juce::File();

    if (const auto* selected = treeView.getFirstSelectedFolderItem())
    {
        folderToSelect = selected->getFolder();

        if (folderToSelect == target || folderToSelect.isAChildOf (target))
            folderToSelect = target.getParentDirectory();
    }

    const juce::WeakReference<FolderTreePaneImpl> weakThis (this);

    showMessageBox (juce::MessageBoxOptions()
                        .withIconType (juce::MessageBoxIconType::QuestionIcon)
                        .withTitle ("Confirm")
                        .withMessage ("Delete selected folder.\n\"" + target.getFullPathName() + "\"\nAre you sure?")
                        .withButton ("Move to trashbin")
                        .withButton ("Delete")
                        .withButton ("Cancel"),
                    [weakThis, target, folderToSelect] (int result)
                    {
                        // The buttons return 1 for the trash, 2 for delete and 0 for cancel, so
                        // any nonzero result deletes, and only 1 moves the folder to the trash.
                        if (weakThis != nullptr && result != 0)
                            weakThis->deleteFolder (target, folderToSelect, result == 1);
                    });
}

void FolderTreePaneImpl::deleteFolder (const juce::File& target, const juce::File& folderToSelect, bool moveToTrash)
{
    juce::MouseCursor::showWaitCursor();

    // The selection moves away from the doomed folder before the deletion, and the notification
    // reports the new folder to onFolderSelected.
    if (auto* item = treeView.findItemForFolder (folderToSelect))
        item->setSelected (true, true, juce::sendNotification);

    // The tree is rebuilt only when the repository reports that the deletion succeeded.
    if (repository.deleteFolder (target, moveToTrash))
        rebuildTree();

    juce::MouseCursor::hideWaitCursor();
}

void FolderTreePaneImpl::startRename (const juce::File& target)
{
    if (auto* item = treeView.findItemForFolder (target))
    {
        const juce::WeakReference<FolderTreePaneImpl> weakThis (this);

        // The name editor may finish after the pane is destroyed, so its callback checks the weak
        // reference first.
        item->showNameEditor ([weakThis] (FolderTreeViewItem& editedItem, const juce::String& newName)
        {
            if (weakThis != nullptr)
                weakThis->renameItem (editedItem, newName);
        });
    }
}

void FolderTreePaneImpl::renameItem (FolderTreeViewItem& item, const juce::String& newName)
{
    if (! isValidNewName (newName))
    {
        showWarning ("New file name is not valid.");
        return;
    }

    const auto oldFolder = item.getFolder();
    // A rename stays in the same parent; for example, "b" on /lib/a gives /lib/b.
    const auto newFolder = oldFolder.getParentDirectory().getChildFile (newName);

    // An unchanged name does nothing and shows no warning.
    if (newFolder == oldFolder)
        return;

    if (newFolder.exists())
    {
        showWarning ("A file with the same name already exists.");
        return;
    }

    if (repository.renameFolder (oldFolder, newFolder))
    {
        item.setFolder (newFolder);
        rebuildTree();
    }
}

void FolderTreePaneImpl::createSubfolder (const juce::File& parent)
{
    const auto newFolder = nonexistentNewFolder (parent);

    if (! repository.createFolder (parent, newFolder.getFileName()))
        return;

    // The parent is opened on the old item and again on the rebuilt one, so the new child row is
    // visible after the rebuild.
    if (auto* parentItem = treeView.findItemForFolder (parent))
        parentItem->setOpen (true);

    rebuildTree();

    if (auto* parentItem = treeView.findItemForFolder (parent))
        parentItem->setOpen (true);

    const juce::WeakReference<FolderTreePaneImpl> weakThis (this);

    // The selection and the name editor wait until the next message, and the new row is then
    // looked up by its folder, because the rebuild has replaced the items.
    juce::MessageManager::callAsync ([weakThis, newFolder]
    {
        if (weakThis == nullptr)
            return;

        if (auto* item = weakThis->treeView.findItemForFolder (newFolder))
        {
            item->setSelected (true, true, juce::sendNotification);
            weakThis->startRename (newFolder);
        }
    });
}

void FolderTreePaneImpl::copyDroppedFiles (const juce::File& destination, const juce::StringArray& paths)
{
    juce::MouseCursor::showWaitCursor();
    // Dropped paths follow the same transfer rules as a paste, and the outcome is reported in the
    // same way.
    const auto outcome = fileTransfer.drop (paths, destination);
    juce::MouseCursor::hideWaitCursor();
    showTransferOutcome (outcome);
}
