#include "FolderTreePaneImpl.h"

#include "AppCommands.h"
#include "FileOperations.h"
#include "FileReveal.h"
#include "FileUris.h"
#include "MessageBoxes.h"
#include "SettingsKeys.h"

namespace
{

    constexpr int headerHeight = 32;
    constexpr int gapBelowHeaders = 4;

    /** The add button's icon: a folder outline with a plus sign, in black. */
    std::unique_ptr<juce::Drawable> makeAddIcon (juce::Colour colour)
    {
        juce::Path folder;
        folder.startNewSubPath (2.0f, 6.0f);
        folder.lineTo (2.0f, 21.0f);
        folder.lineTo (22.0f, 21.0f);
        folder.lineTo (22.0f, 8.0f);
        folder.lineTo (11.0f, 8.0f);
        folder.lineTo (9.0f, 5.0f);
        folder.lineTo (3.0f, 5.0f);
        folder.closeSubPath();

        juce::Path plus;
        plus.startNewSubPath (12.0f, 11.0f);
        plus.lineTo (12.0f, 18.0f);
        plus.startNewSubPath (8.5f, 14.5f);
        plus.lineTo (15.5f, 14.5f);

        juce::Path both;
        juce::PathStrokeType (1.5f).createStrokedPath (both, folder);
        juce::Path plusStroke;
        juce::PathStrokeType (2.0f).createStrokedPath (plusStroke, plus);
        both.addPath (plusStroke);

        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (both);
        drawable->setFill (colour);
        return drawable;
    }

    /** The menu button's icon: three horizontal bars. */
    std::unique_ptr<juce::Drawable> makeMenuIcon (juce::Colour colour)
    {
        juce::Path bars;

        for (auto y : { 6.0f, 11.0f, 16.0f })
            bars.addRoundedRectangle (4.0f, y, 16.0f, 2.2f, 1.0f);

        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (bars);
        drawable->setFill (colour);
        return drawable;
    }
}

//==============================================================================
LogoHeaderPane::LogoHeaderPane()
{
    setInterceptsMouseClicks (false, false);
    lookAndFeelChanged();
}

juce::Font LogoHeaderPane::logoFont() const
{
    return juce::Font (20.0f, juce::Font::bold);
}

void LogoHeaderPane::lookAndFeelChanged()
{
    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto largest = juce::jmax (background.getRed(), background.getGreen(), background.getBlue());
    const auto smallest = juce::jmin (background.getRed(), background.getGreen(), background.getBlue());
    darkScheme = ((float) largest + (float) smallest) / 2.0f / 255.0f < 0.5f;

    // The logo is the program's name set in a bold face, with a margin on each side.
    preferredWidth = juce::roundToInt (logoFont().getStringWidthFloat ("Varnix Wavebay")) + 16;
    repaint();
}

void LogoHeaderPane::paint (juce::Graphics& g)
{
    g.fillAll (darkScheme ? juce::Colours::black : juce::Colours::white);
    g.setColour (darkScheme ? juce::Colours::white : juce::Colours::black);

    // Shrinks with the strip so that the name keeps its proportions.
    auto font = logoFont();
    const auto scale = juce::jmin (1.0f, (float) getWidth() / (float) juce::jmax (1, preferredWidth),
                                   (float) getHeight() / (float) logoHeight);
    font.setHeight (juce::jmax (1.0f, font.getHeight() * scale));
    g.setFont (font);
    g.drawText ("Varnix Wavebay", getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
MenuHeaderPane::MenuHeaderPane (juce::ApplicationCommandManager& commandManager, bool showMenuButton)
    : menuButtonShown (showMenuButton)
{
    addButton.setCommandToTrigger (&commandManager, AppCommands::setupLibrary, true);
    menuButton.setCommandToTrigger (&commandManager, AppCommands::showMenu, true);

    addAndMakeVisible (addButton);
    addChildComponent (menuButton);
    menuButton.setVisible (menuButtonShown);

    updateIcons();
}

void MenuHeaderPane::updateIcons()
{
    const auto colour = getLookAndFeel().findColour (juce::TextButton::textColourOffId);

    const auto addIcon = makeAddIcon (juce::Colours::black);
    addIcon->replaceColour (juce::Colours::black, colour);
    addButton.setImages (addIcon.get());

    const auto menuIcon = makeMenuIcon (juce::Colours::black);
    menuIcon->replaceColour (juce::Colours::black, colour);
    menuButton.setImages (menuIcon.get());
}

void MenuHeaderPane::lookAndFeelChanged()
{
    updateIcons();
    repaint();
}

void MenuHeaderPane::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void MenuHeaderPane::resized()
{
    const auto w = getWidth() < 5 ? 0 : getWidth() - 4;
    const auto h = getHeight() < 5 ? 0 : getHeight() - 4;
    auto x = 2;
    auto remaining = w;

    if (menuButtonShown)
    {
        const auto menuWidth = juce::jmin (w, h);
        menuButton.setBounds (x, 2, menuWidth, h);
        remaining -= menuWidth;
        const auto gap = juce::jmin (2, remaining);
        x += menuWidth + gap;
        remaining -= gap;
    }

    addButton.setBounds (x, 2, juce::jmin (remaining, h), h);
}

//==============================================================================
FolderTreePaneImpl::FolderTreePaneImpl (AppGlobals& appGlobals, LibraryRepository& libraryRepository,
                                        bool showMenuButton)
    : globals (appGlobals),
      repository (libraryRepository),
      menuHeader (appGlobals.commandManager, showMenuButton),
      treeView (appGlobals, libraryRepository)
{
    addAndMakeVisible (logoHeader);
    addAndMakeVisible (menuHeader);
    addAndMakeVisible (treeView);

    treeView.onSelectionChanged = [this] (FolderTreeViewItem* item) { reportSelection (item); };
    treeView.onContextMenu = [this] (FolderTreeViewItem* item) { showContextMenu (item); };
    treeView.onDragItem = [this] (FolderTreeViewItem& item)
    {
        if (outgoingDragRunning)
            return;

        outgoingDragRunning = true;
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

    treeView.isInterestedInFiles = [this] (const juce::StringArray&) { return ! repository.getLibraryFolders().isEmpty(); };
    treeView.onFilesDropped = [this] (FolderTreeViewItem& item, const juce::StringArray& paths)
    {
        copyDroppedFiles (item.getFolder(), paths);
    };

    hintLabel.setText (hintText, juce::dontSendNotification);
    hintLabel.setJustificationType (juce::Justification::centredTop);
    hintLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (hintLabel);

    rebuildTree();

    repository.addChangeListener (this);
    globals.clipboard.addChangeListener (this);

    if (const auto state = globals.settings.getXmlValue (SettingsKeys::folderTreePaneState))
        treeView.restoreOpennessState (*state, true);

    lookAndFeelChanged();
}

FolderTreePaneImpl::~FolderTreePaneImpl()
{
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
    if (const auto* item = treeView.getContextItem())
        return item->getFolder();

    if (const auto* item = treeView.getFirstSelectedFolderItem())
        return item->getFolder();

    return {};
}

void FolderTreePaneImpl::rebuildTree()
{
    const auto somethingSelected = treeView.rebuild();

    if (! somethingSelected && onFolderSelected != nullptr)
        onFolderSelected (juce::File());

    hintLabel.setVisible (repository.getLibraryFolders().isEmpty());
}

void FolderTreePaneImpl::reportSelection (FolderTreeViewItem* item)
{
    if (onFolderSelected != nullptr)
        onFolderSelected (item != nullptr ? item->getFolder() : juce::File());

    globals.commandManager.commandStatusChanged();
}

//==============================================================================
void FolderTreePaneImpl::changeListenerCallback (juce::ChangeBroadcaster* source)
{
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
    logoHeader.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), headerHeight)));
    menuHeader.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), headerHeight)));
    area.removeFromTop (juce::jmin (area.getHeight(), gapBelowHeaders));
    treeView.setBounds (area);
    hintLabel.setBounds (area);
}

void FolderTreePaneImpl::lookAndFeelChanged()
{
    hintLabel.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 0x80));
    repaint();
}

//==============================================================================
void FolderTreePaneImpl::showContextMenu (FolderTreeViewItem* item)
{
    treeView.setContextItem (item);

    auto* commands = &globals.commandManager;
    juce::PopupMenu menu;
    menu.addCommandItem (commands, AppCommands::refresh);
    menu.addSeparator();
    menu.addCommandItem (commands, AppCommands::cut);
    menu.addCommandItem (commands, AppCommands::copy);
    menu.addCommandItem (commands, AppCommands::paste);
    menu.addCommandItem (commands, AppCommands::deleteSelection);
    menu.addCommandItem (commands, AppCommands::rename);
    menu.addSeparator();
    menu.addCommandItem (commands, AppCommands::createSubfolder);
    menu.addSeparator();
    menu.addCommandItem (commands, AppCommands::copyFileSystemPath);
    menu.addCommandItem (commands, AppCommands::revealLocation);

    const juce::WeakReference<FolderTreePaneImpl> weakThis (this);

    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (nullptr),
                        [weakThis] (int)
                        {
                            // The chosen command is delivered first; the menu's item stays the target until then.
                            juce::MessageManager::callAsync ([weakThis]
                            {
                                if (weakThis != nullptr)
                                    weakThis->treeView.setContextItem (nullptr);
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
    const auto isLibraryFolder = ! noTarget && repository.containsLibraryFolder (target);

    switch (id)
    {
        case AppCommands::cut:
        case AppCommands::deleteSelection:
        case AppCommands::rename:
            info.setActive (! noTarget && ! isLibraryFolder);
            return true;

        case AppCommands::paste:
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
juce::String FolderTreePaneImpl::checkCopyOrMove (const juce::File& source, const juce::File& destination)
{
    if (source == juce::File() || destination == juce::File())
        return "The specified file name is invalid.";

    if (source.isDirectory())
    {
        if (destination == source)
            return "Copying a folder to itself is not allowed.";

        if (destination.isAChildOf (source))
            return "Copying a folder to it's descendant folder is not allowed";
    }

    if (destination.getChildFile (source.getFileName()).exists())
        return "A file with the same name already exists.";

    return {};
}

bool FolderTreePaneImpl::isValidNewName (const juce::String& newName)
{
    return newName.isNotEmpty() && ! FileOperations::hasInvalidNameCharacters (newName);
}

juce::File FolderTreePaneImpl::nonexistentNewFolder (const juce::File& parent)
{
    const juce::String prefix ("new folder");
    auto candidate = parent.getChildFile (prefix);

    for (int number = 2; candidate.exists(); ++number)
        candidate = parent.getChildFile (prefix + " (" + juce::String (number) + ")");

    return candidate;
}

void FolderTreePaneImpl::cutOrCopy (const juce::File& target, bool cut)
{
    auto& clipboard = globals.clipboard;
    clipboard.clear();
    clipboard.setItem (AppClipboard::fileList, new CbFileList (juce::Array<juce::File> { target }));

    if (cut)
        clipboard.setItem (AppClipboard::cutMoveMarker, new CbCutMoveMarker (true));

    globals.commandManager.commandStatusChanged();
}

void FolderTreePaneImpl::paste (const juce::File& destination)
{
    auto& clipboard = globals.clipboard;
    const auto list = clipboard.getItemAs<CbFileList> (AppClipboard::fileList);

    if (list == nullptr)
        return;

    const auto marker = clipboard.getItemAs<CbCutMoveMarker> (AppClipboard::cutMoveMarker);
    const auto isMove = marker != nullptr && marker->isCut;
    const auto sources = list->files;

    if (! isStillOnDisk (destination))
        return;

    for (const auto& source : sources)
    {
        auto problem = checkCopyOrMove (source, destination);

        if (problem.isEmpty() && isMove && source.isDirectory() && repository.containsLibraryFolder (source))
            problem = "Deleting the repository root is not allowed.";

        if (problem.isNotEmpty())
        {
            showWarning (problem);
            return;
        }
    }

    juce::MouseCursor::showWaitCursor();
    const auto outcome = transferInto (destination, sources, isMove);

    if (isMove)
    {
        clipboard.clear();

        if (! outcome.moved.isEmpty())
            globals.notificationCenter.notifyFilesDidDelete (outcome.moved);
    }

    finishTransfer (outcome);
}

bool FolderTreePaneImpl::isStillOnDisk (const juce::File& destination)
{
    if (destination == juce::File() || destination.isDirectory())
        return true;

    // Gone since the tree was scanned: say so, and let the tree catch up with the disk.
    showWarning ("The folder \"" + destination.getFullPathName() + "\" no longer exists.");
    repository.rescan();
    return false;
}

FolderTreePaneImpl::TransferOutcome FolderTreePaneImpl::transferInto (const juce::File& destination,
                                                                     const juce::Array<juce::File>& sources, bool move)
{
    TransferOutcome outcome;

    for (const auto& source : sources)
    {
        const auto target = destination.getChildFile (source.getFileName());

        // A folder moved to another file system, for one, is refused and stays where it was.
        const auto done = move ? source.moveFileTo (target)
                               : (source.isDirectory() ? source.copyDirectoryTo (target) : source.copyFileTo (target));

        if (done)
        {
            if (move)
                outcome.moved.add (source);

            outcome.created.add (target);
            continue;
        }

        // Whatever part of a failed copy arrived is still shown, so that the tree matches the disk.
        if (! move && target.exists())
            outcome.created.add (target);

        outcome.failures.add ((move ? "Could not move \"" : "Could not copy \"") + source.getFullPathName()
                              + "\" to \"" + destination.getFullPathName() + "\".");
    }

    return outcome;
}

void FolderTreePaneImpl::finishTransfer (const TransferOutcome& outcome)
{
    if (! outcome.created.isEmpty())
        globals.notificationCenter.notifyFilesDidCreate (outcome.created);

    juce::MouseCursor::hideWaitCursor();

    // A copy the user believes made, but that is not there, must never pass unnoticed.
    if (! outcome.failures.isEmpty())
        showWarning (outcome.failures.joinIntoString ("\n"));
}

void FolderTreePaneImpl::askToDelete (const juce::File& target)
{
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
                        if (weakThis != nullptr && result != 0)
                            weakThis->deleteFolder (target, folderToSelect, result == 1);
                    });
}

void FolderTreePaneImpl::deleteFolder (const juce::File& target, const juce::File& folderToSelect, bool moveToTrash)
{
    juce::MouseCursor::showWaitCursor();

    if (auto* item = treeView.findItemForFolder (folderToSelect))
        item->setSelected (true, true, juce::sendNotification);

    if (repository.deleteFolder (target, moveToTrash))
        rebuildTree();

    juce::MouseCursor::hideWaitCursor();
}

void FolderTreePaneImpl::startRename (const juce::File& target)
{
    if (auto* item = treeView.findItemForFolder (target))
    {
        const juce::WeakReference<FolderTreePaneImpl> weakThis (this);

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
    const auto newFolder = oldFolder.getParentDirectory().getChildFile (newName);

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

    if (auto* parentItem = treeView.findItemForFolder (parent))
        parentItem->setOpen (true);

    rebuildTree();

    if (auto* parentItem = treeView.findItemForFolder (parent))
        parentItem->setOpen (true);

    const juce::WeakReference<FolderTreePaneImpl> weakThis (this);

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
    juce::Array<juce::File> sources;

    for (const auto& path : paths)
        sources.add (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());

    if (! isStillOnDisk (destination))
        return;

    for (const auto& source : sources)
    {
        const auto problem = checkCopyOrMove (source, destination);

        if (problem.isNotEmpty())
        {
            showWarning (problem);
            return;
        }
    }

    // A drop always copies; the originals stay where they are.
    juce::MouseCursor::showWaitCursor();
    finishTransfer (transferInto (destination, sources, false));
}
