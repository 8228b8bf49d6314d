// The folder tree pane in a real window, over real folders in a temporary
// folder, with the desktop's trash in a temporary home.

#include "app/AppCommands.h"
#include "library/FileOperations.h"
#include "library/FolderTreePaneImpl.h"
#include "library/LibraryRepositoryImpl.h"
#include "app/SettingsKeys.h"

#include "app/XFocusKeeper.h"

#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <X11/keysym.h>

using wavebay::test::makeFolder;

#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

using wavebay::test::TemporaryFolder;

// GLib's own answer to where the user's data folder, and so the trash, is.
extern "C" const char* g_get_user_data_dir();

namespace
{
    // The folders of the items below an item, depth first, open or not.
    juce::StringArray namesBelow (const juce::TreeViewItem& parent, const juce::File& base)
    {
        juce::StringArray names;

        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            const auto* item = dynamic_cast<const FolderTreeViewItem*> (parent.getSubItem (i));

            if (item == nullptr)
                continue;

            names.add (item->getFolder().getRelativePathFrom (base));
            names.addArray (namesBelow (*item, base));
        }

        return names;
    }

    // Closes every open message box with the given result, as a click on its button would.
    void closeMessageBoxes (int result)
    {
        auto* modal = juce::ModalComponentManager::getInstance();

        for (int attempts = 0; attempts < 10 && modal->getNumModalComponents() > 0; ++attempts)
        {
            if (auto* box = modal->getModalComponent (0))
                box->exitModalState (result);

            wavebay::test::pumpFor (20);
        }
    }

    juce::ApplicationCommandTarget::InvocationInfo invocation (juce::CommandID id)
    {
        return juce::ApplicationCommandTarget::InvocationInfo (id);
    }

    // A press and release on a row, the release at an offset from the press;
    // as in JUCE, the release still carries the button that was let go.
    void clickRow (FolderTreeViewItem& item, juce::ModifierKeys mods, juce::Point<float> releaseOffset)
    {
        auto* layer = item.getLayer();
        ASSERT_NE (layer, nullptr) << item.getFolder().getFullPathName();

        const juce::Point<float> down (30.0f, 10.0f);
        const auto now = juce::Time::getCurrentTime();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent press (source, down, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, layer, layer, now, down, now, 1, false);
        const juce::MouseEvent release (source, down + releaseOffset, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        layer, layer, now, down, now, 1, releaseOffset != juce::Point<float>());
        layer->mouseDown (press);
        layer->mouseUp (release);
    }

    //==============================================================================
    // One window per test with the pane in it; HOME and XDG_DATA_HOME point at a
    // temporary home before GIO is first used in the process.
    class FolderTreePaneFixture : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            home = std::make_unique<wavebay::test::TemporaryHome>();
        }

        static void TearDownTestSuite()
        {
            home.reset();
        }

        static juce::File dataHome() { return home->dataHome(); }

        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            globals = std::make_unique<AppGlobals> (settingsFile);
            repository = std::make_unique<LibraryRepositoryImpl> (*globals);
        }

        void TearDown() override
        {
            closeMessageBoxes (0);
            closePane();
            repository.reset();
            globals.reset();
        }

        juce::File folderOnDisk (const juce::String& relativePath)
        {
            return makeFolder (disk.getChildFile (relativePath));
        }

        juce::File addLibraryFolder (const juce::String& relativePath)
        {
            const auto folder = folderOnDisk (relativePath);
            juce::String error;
            EXPECT_TRUE (repository->addLibraryFolder (folder, &error)) << error;
            return folder;
        }

        void openPane()
        {
            pane = std::make_unique<FolderTreePaneImpl> (*globals, *repository, true);
            pane->onMessageBoxShown = [this] (const juce::MessageBoxOptions& options)
            {
                boxTitles.add (options.getTitle());
                boxMessages.add (options.getMessage());
            };
            pane->onFolderSelected = [this] (const juce::File& folder) { reported.add (folder); };
            pane->setBounds (100, 100, 320, 600);
            pane->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            pane->setVisible (true);

            // Popup menus close at once while no window of the process has the focus.
            pane->toFront (true);
            wavebay::test::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 2000);

            // A popup menu closes itself when no window of the program has the
            // keyboard focus any more: the pane's window takes it first, and the
            // focus keeper (as the main window holds one) keeps menus from taking it.
            wavebay::test::pumpUntil ([this] { auto* peer = pane->getPeer(); return peer != nullptr && peer->isFocused(); }, 5000);
            settle();
        }

        void closePane()
        {
            pane.reset();
        }

        static void settle()
        {
            wavebay::test::pumpFor (100);
        }

        FolderTreeView& tree() { return pane->getTreeView(); }

        FolderTreeViewItem* itemFor (const juce::File& folder) { return tree().findItemForFolder (folder); }

        juce::File selectedFolder()
        {
            const auto* item = tree().getFirstSelectedFolderItem();
            return item != nullptr ? item->getFolder() : juce::File();
        }

        void select (const juce::File& folder)
        {
            auto* item = itemFor (folder);
            ASSERT_NE (item, nullptr) << folder.getFullPathName();
            item->setSelected (true, true, juce::sendNotification);
        }

        bool isEnabled (juce::CommandID id)
        {
            juce::ApplicationCommandInfo info (id);
            EXPECT_TRUE (pane->getPaneCommandInfo (id, info)) << id;
            return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        }

        // Types a name into the open name editor of the folder's item and presses Return.
        void typeNewName (const juce::File& folder, const juce::String& newName)
        {
            auto* item = itemFor (folder);
            ASSERT_NE (item, nullptr) << folder.getFullPathName();
            auto* label = item->getNameEditor();
            ASSERT_NE (label, nullptr) << "no name editor on " << folder.getFullPathName();
            auto* editor = label->getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            editor->setText (newName, true);
            label->hideEditor (false);
            settle();
        }

        static std::unique_ptr<wavebay::test::TemporaryHome> home;

        TemporaryFolder temp;
        juce::File disk = makeFolder (temp.getChildFile ("disk"));
        juce::File settingsFile = temp.getChildFile ("settings/settings.xml");
        std::unique_ptr<AppGlobals> globals;
        std::unique_ptr<LibraryRepositoryImpl> repository;
        XFocusKeeper focusKeeper;
        std::unique_ptr<FolderTreePaneImpl> pane;
        juce::StringArray boxTitles, boxMessages;
        juce::Array<juce::File> reported;
    };

    std::unique_ptr<wavebay::test::TemporaryHome> FolderTreePaneFixture::home;
}

//==============================================================================
// Every library folder with all its subfolders, in library order and sorted
// below; the first library folder is selected and reported.
TEST_F (FolderTreePaneFixture, BuildsTheTreeOfTheLibrary)
{
    const auto recordings = addLibraryFolder ("Recordings");
    folderOnDisk ("Recordings/2024/June");
    folderOnDisk ("Recordings/2024/April");
    folderOnDisk ("Recordings/Field");
    const auto archive = addLibraryFolder ("Archive");
    folderOnDisk ("Archive/Old");
    repository->rescan();
    openPane();

    EXPECT_EQ (namesBelow (*tree().getRootItem(), disk).joinIntoString ("|"),
               "Recordings|Recordings/2024|Recordings/2024/April|Recordings/2024/June|Recordings/Field|Archive|Archive/Old");
    EXPECT_FALSE (tree().isRootItemVisible());
    EXPECT_EQ (tree().getRootItem()->getUniqueName(), "root");
    EXPECT_EQ (itemFor (recordings.getChildFile ("2024"))->getUniqueName(), recordings.getChildFile ("2024").getFullPathName());
    EXPECT_EQ (selectedFolder(), recordings);
    EXPECT_FALSE (pane->getHintLabel().isVisible());
    EXPECT_FALSE (itemFor (recordings)->isOpen());

    reported.clear();
    pane->notifyFolderSelection();
    ASSERT_EQ (reported.size(), 1);
    EXPECT_EQ (reported[0].getFullPathName(), recordings.getFullPathName());

    // Selecting another folder reports it (after the old one's deselection).
    select (archive.getChildFile ("Old"));
    EXPECT_EQ (reported.getLast().getFullPathName(), archive.getChildFile ("Old").getFullPathName());
}

// An empty library shows the hint, selects nothing and reports an empty
// folder; adding a folder hides the hint and selects it.
TEST_F (FolderTreePaneFixture, ShowsTheHintWhileTheLibraryIsEmpty)
{
    openPane();

    EXPECT_TRUE (pane->getHintLabel().isShowing());
    EXPECT_EQ (pane->getHintLabel().getText(), "To add library folders, open the Library page in the Setup Window using the [+] button above.");
    EXPECT_EQ (tree().getNumSelectedItems(), 0);
    pane->notifyFolderSelection();
    EXPECT_EQ (reported, juce::Array<juce::File> { juce::File() });

    for (const auto id : { AppCommands::cut, AppCommands::copy, AppCommands::paste, AppCommands::deleteSelection,
                           AppCommands::rename, AppCommands::createSubfolder, AppCommands::copyFileSystemPath,
                           AppCommands::revealLocation })
        EXPECT_FALSE (isEnabled (id)) << id;

    const auto takes = addLibraryFolder ("Takes");
    settle();

    EXPECT_FALSE (pane->getHintLabel().isVisible());
    EXPECT_EQ (selectedFolder(), takes);
    EXPECT_EQ (reported.getLast(), takes);

    repository->clearLibraryFolders();
    settle();
    EXPECT_TRUE (pane->getHintLabel().isVisible());
    EXPECT_EQ (reported.getLast(), juce::File());
}

// The two header buttons trigger their commands and take their tooltips from them.
TEST_F (FolderTreePaneFixture, HeaderButtonsTriggerTheirCommands)
{
    openPane();

    auto& header = pane->getMenuHeader();
    EXPECT_EQ (header.getAddButton().getCommandID(), AppCommands::setupLibrary);
    EXPECT_EQ (header.getMenuButton().getCommandID(), AppCommands::showMenu);
    EXPECT_TRUE (header.getAddButton().isVisible());
    EXPECT_TRUE (header.getMenuButton().isVisible());
    EXPECT_EQ (header.getBounds(), juce::Rectangle<int> (0, 32, 320, 32));
    EXPECT_EQ (tree().getBounds(), juce::Rectangle<int> (0, 68, 320, 532));
    EXPECT_GT (pane->getPreferredMinimumWidth(), 100);
    EXPECT_LT (header.getMenuButton().getRight(), header.getAddButton().getX() + 1);

    // Apart from the pane's edge and from each other.
    EXPECT_GE (header.getMenuButton().getX(), 6);
    EXPECT_GE (header.getAddButton().getX() - header.getMenuButton().getRight(), 8);
}

// A rebuild keeps the openness and the selection; when the selected folder is
// gone, the first library folder is selected.
TEST_F (FolderTreePaneFixture, RebuildsKeepingOpennessAndSelection)
{
    const auto recordings = addLibraryFolder ("Recordings");
    const auto june = folderOnDisk ("Recordings/2024/June");
    folderOnDisk ("Recordings/Field");
    repository->rescan();
    openPane();

    itemFor (recordings)->setOpen (true);
    itemFor (recordings.getChildFile ("2024"))->setOpen (true);
    select (june);

    folderOnDisk ("Recordings/2024/August");
    repository->rescan();
    settle();

    EXPECT_NE (itemFor (recordings.getChildFile ("2024/August")), nullptr);
    EXPECT_TRUE (itemFor (recordings)->isOpen());
    EXPECT_TRUE (itemFor (recordings.getChildFile ("2024"))->isOpen());
    EXPECT_FALSE (itemFor (recordings.getChildFile ("Field"))->isOpen());
    EXPECT_EQ (selectedFolder(), june);

    ASSERT_TRUE (june.deleteRecursively());
    repository->rescan();
    settle();

    EXPECT_EQ (selectedFolder(), recordings);
    EXPECT_EQ (reported.getLast(), recordings);
}

// Openness, selection and scrolling are stored as the pane goes and restored
// by the next pane.
TEST_F (FolderTreePaneFixture, StoresAndRestoresTheTreeState)
{
    const auto recordings = addLibraryFolder ("Recordings");
    const auto june = folderOnDisk ("Recordings/2024/June");
    const auto archive = addLibraryFolder ("Archive");
    folderOnDisk ("Archive/Old");
    repository->rescan();
    openPane();

    itemFor (recordings)->setOpen (true);
    itemFor (recordings.getChildFile ("2024"))->setOpen (true);
    select (june);
    closePane();

    const auto stored = globals->settings.getXmlValue (SettingsKeys::folderTreePaneState);
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->toString().contains (june.getFileName())) << stored->toString();

    openPane();
    EXPECT_TRUE (itemFor (recordings)->isOpen());
    EXPECT_TRUE (itemFor (recordings.getChildFile ("2024"))->isOpen());
    EXPECT_FALSE (itemFor (archive)->isOpen());
    EXPECT_EQ (selectedFolder(), june);
}

// Cut, Delete and Rename need a folder that is not a library folder; the
// others need a folder, Paste also a file list on the program's clipboard.
TEST_F (FolderTreePaneFixture, EnablesCommandsByTarget)
{
    const auto recordings = addLibraryFolder ("Recordings");
    const auto field = folderOnDisk ("Recordings/Field");
    repository->rescan();
    openPane();

    struct Case
    {
        juce::CommandID id;
        bool onLibraryFolder, onSubfolder;
    };

    const std::vector<Case> cases {
        { AppCommands::cut, false, true },
        { AppCommands::copy, true, true },
        { AppCommands::paste, false, false },
        { AppCommands::deleteSelection, false, true },
        { AppCommands::rename, false, true },
        { AppCommands::createSubfolder, true, true },
        { AppCommands::copyFileSystemPath, true, true },
        { AppCommands::revealLocation, true, true },
    };

    for (const auto& c : cases)
    {
        select (recordings);
        EXPECT_EQ (isEnabled (c.id), c.onLibraryFolder) << c.id << " on a library folder";
        select (field);
        EXPECT_EQ (isEnabled (c.id), c.onSubfolder) << c.id << " on a subfolder";
    }

    // Commands of other panes are not the tree's.
    juce::ApplicationCommandInfo info (AppCommands::playback);
    EXPECT_FALSE (pane->getPaneCommandInfo (AppCommands::playback, info));
    EXPECT_FALSE (pane->performPaneCommand (invocation (AppCommands::playback)));

    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::copy)));
    EXPECT_TRUE (isEnabled (AppCommands::paste));
}

// New subfolders are named "new folder", then "new folder (2)", "(3)" ...;
// the new one is selected with its name editor open, and Return renames it.
TEST_F (FolderTreePaneFixture, CreatesNumberedSubfoldersAndEditsTheirNames)
{
    const auto recordings = addLibraryFolder ("Recordings");
    folderOnDisk ("Recordings/new folder");
    folderOnDisk ("Recordings/new folder (2)");
    repository->rescan();
    openPane();
    select (recordings);

    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::createSubfolder)));
    settle();

    const auto created = recordings.getChildFile ("new folder (3)");
    EXPECT_TRUE (created.isDirectory());
    EXPECT_TRUE (itemFor (recordings)->isOpen());
    EXPECT_EQ (selectedFolder(), created);
    ASSERT_NE (itemFor (created), nullptr);
    ASSERT_NE (itemFor (created)->getNameEditor(), nullptr);
    EXPECT_EQ (itemFor (created)->getNameEditor()->getText(), "new folder (3)");

    typeNewName (created, "Session 1");

    const auto renamed = recordings.getChildFile ("Session 1");
    EXPECT_TRUE (renamed.isDirectory());
    EXPECT_FALSE (created.exists());
    EXPECT_EQ (selectedFolder(), renamed);
    EXPECT_TRUE (boxMessages.isEmpty()) << boxMessages.joinIntoString ("; ");

    // In an empty folder the first one is plain "new folder".
    EXPECT_EQ (FolderTreePaneImpl::nonexistentNewFolder (renamed), renamed.getChildFile ("new folder"));
}

// A name that is empty or holds any of the nine invalid characters is refused,
// as is the name of an existing sibling; the same name changes nothing.
TEST_F (FolderTreePaneFixture, RenamesInPlaceAndRefusesBadNames)
{
    const auto recordings = addLibraryFolder ("Recordings");
    const auto take = folderOnDisk ("Recordings/Take");
    folderOnDisk ("Recordings/Other");
    repository->rescan();
    openPane();

    struct Case
    {
        const char* newName;
        const char* message;
    };

    const std::vector<Case> cases {
        { "", "New file name is not valid." },
        { "a\"b", "New file name is not valid." },
        { "a<b", "New file name is not valid." },
        { "a>b", "New file name is not valid." },
        { "a|b", "New file name is not valid." },
        { "a:b", "New file name is not valid." },
        { "a*b", "New file name is not valid." },
        { "a?b", "New file name is not valid." },
        { "a\\b", "New file name is not valid." },
        { "a/b", "New file name is not valid." },
        { "Other", "A file with the same name already exists." },
        { "Take", nullptr },
    };

    for (const auto& c : cases)
    {
        boxTitles.clear();
        boxMessages.clear();
        select (take);
        itemFor (recordings)->setOpen (true);
        settle();
        EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::rename)));
        typeNewName (take, c.newName);

        if (c.message != nullptr)
        {
            EXPECT_EQ (boxTitles, juce::StringArray ("ERROR")) << c.newName;
            EXPECT_EQ (boxMessages, juce::StringArray (c.message)) << c.newName;
            EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << c.newName;
        }
        else
        {
            EXPECT_TRUE (boxMessages.isEmpty()) << c.newName;
        }

        closeMessageBoxes (0);
        EXPECT_TRUE (take.isDirectory()) << c.newName;
        EXPECT_EQ (recordings.getNumberOfChildFiles (juce::File::findDirectories), 2) << c.newName;
    }

    // Escape keeps the old name.
    select (take);
    pane->performPaneCommand (invocation (AppCommands::rename));
    auto* label = itemFor (take)->getNameEditor();
    ASSERT_NE (label, nullptr);
    label->getCurrentTextEditor()->setText ("Something else", true);
    label->hideEditor (true);
    settle();
    EXPECT_TRUE (take.isDirectory());
    EXPECT_TRUE (boxMessages.isEmpty());

    // A library folder is never renamed.
    select (recordings);
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::rename)));
    EXPECT_EQ (itemFor (recordings)->getNameEditor(), nullptr);
}

// Delete asks first; "Move to trashbin" puts the folder, restorable, in the
// desktop's trash and selects its parent; Cancel keeps it; a library folder
// is never deleted.
TEST_F (FolderTreePaneFixture, DeletesSubfoldersToTheTrashAfterAsking)
{
    if (juce::File (juce::String::fromUTF8 (g_get_user_data_dir())) != dataHome())
        GTEST_SKIP() << "GIO was used earlier in this process and settled on the data folder "
                     << g_get_user_data_dir() << ", so this test would not use its own trash; "
                     << "run it in a process of its own (as CTest does)";

    const auto recordings = addLibraryFolder ("Recordings");
    const auto doomed = folderOnDisk ("Recordings/2024/Doomed");
    doomed.getChildFile ("take_1.wav").replaceWithText ("recording");
    repository->rescan();
    openPane();
    select (doomed);

    // Cancel changes nothing.
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::deleteSelection)));
    settle();
    EXPECT_EQ (boxTitles, juce::StringArray ("Confirm"));
    EXPECT_EQ (boxMessages, juce::StringArray ("Delete selected folder.\n\"" + doomed.getFullPathName() + "\"\nAre you sure?"));
    closeMessageBoxes (0);
    EXPECT_TRUE (doomed.isDirectory());

    // The first button moves it to the trash.
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::deleteSelection)));
    settle();
    auto* box = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getNumButtons(), 3);
    box->triggerButtonClick ("Move to trashbin");
    settle();

    EXPECT_FALSE (doomed.exists());
    const auto trash = dataHome().getChildFile ("Trash");
    EXPECT_EQ (trash.getChildFile ("files/Doomed/take_1.wav").loadFileAsString(), "recording");
    EXPECT_TRUE (trash.getChildFile ("info/Doomed.trashinfo").existsAsFile());
    EXPECT_EQ (itemFor (doomed), nullptr);
    EXPECT_EQ (selectedFolder(), recordings.getChildFile ("2024"));

    // A library folder stays, and nobody is asked.
    boxTitles.clear();
    select (recordings);
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::deleteSelection)));
    settle();
    EXPECT_TRUE (boxTitles.isEmpty());
    EXPECT_TRUE (recordings.isDirectory());
}

// "Copy file system path" puts the folder's path on the system clipboard.
TEST_F (FolderTreePaneFixture, CopiesTheFolderPathAsText)
{
    addLibraryFolder ("Recordings");
    const auto odd = folderOnDisk ("Recordings/Take #1 (50%)");
    repository->rescan();
    openPane();
    select (odd);

    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::copyFileSystemPath)));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), odd.getFullPathName());
}

// Cut and Paste move a folder and empty the clipboard; pasting into itself,
// into its own subfolder, or a cut library folder anywhere is refused.
TEST_F (FolderTreePaneFixture, PastesCutFoldersAndRefusesImpossibleMoves)
{
    const auto recordings = addLibraryFolder ("Recordings");
    const auto take = folderOnDisk ("Recordings/Take");
    const auto inner = folderOnDisk ("Recordings/Take/Inner");
    const auto other = folderOnDisk ("Recordings/Other");
    take.getChildFile ("take_1.wav").replaceWithText ("recording");
    repository->rescan();
    openPane();

    select (take);
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::cut)));

    struct Case
    {
        juce::File destination;
        const char* message;
    };

    const std::vector<Case> cases {
        { take, "Copying a folder to itself is not allowed." },
        { inner, "Copying a folder to it's descendant folder is not allowed" },
        { recordings, "A file with the same name already exists." },
    };

    for (const auto& c : cases)
    {
        boxMessages.clear();
        select (c.destination);
        EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
        EXPECT_EQ (boxMessages, juce::StringArray (c.message)) << c.destination.getFullPathName();
        closeMessageBoxes (0);
        EXPECT_TRUE (take.getChildFile ("take_1.wav").existsAsFile());
    }

    boxMessages.clear();
    select (other);
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
    settle();
    EXPECT_TRUE (boxMessages.isEmpty()) << boxMessages.joinIntoString ("; ");
    EXPECT_FALSE (take.exists());
    EXPECT_EQ (other.getChildFile ("Take/take_1.wav").loadFileAsString(), "recording");
    EXPECT_EQ (globals->clipboard.getItem (AppClipboard::fileList), nullptr);
    EXPECT_NE (itemFor (other.getChildFile ("Take/Inner")), nullptr);

    // A library folder put on the clipboard as cut is never moved.
    globals->clipboard.clear();
    globals->clipboard.setItem (AppClipboard::fileList, new CbFileList (juce::Array<juce::File> { recordings }));
    globals->clipboard.setItem (AppClipboard::cutMoveMarker, new CbCutMoveMarker (true));
    const auto elsewhere = addLibraryFolder ("Elsewhere");
    settle();
    select (elsewhere);
    boxMessages.clear();
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
    EXPECT_EQ (boxMessages, juce::StringArray ("Deleting the repository root is not allowed."));
    EXPECT_TRUE (recordings.isDirectory());
}

// Folders that changed on disk since the scan: a copied folder that vanished
// is reported as not copied, a destination that vanished is named and the tree
// catches up, and (for a user the permissions bind) a read-only destination
// reports the copy that could not be made. Nothing else changes on disk.
TEST_F (FolderTreePaneFixture, ReportsCopiesThatDidNotArrive)
{
    const auto recordings = addLibraryFolder ("Recordings");
    const auto gone = folderOnDisk ("Recordings/Gone");
    const auto target = folderOnDisk ("Recordings/Target");
    const auto source = folderOnDisk ("Recordings/Source");
    source.getChildFile ("take_1.wav").replaceWithText ("recording");
    repository->rescan();
    openPane();

    // The copied folder vanished before the paste.
    select (gone);
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::copy)));
    ASSERT_TRUE (gone.deleteRecursively());
    select (target);
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
    settle();
    EXPECT_EQ (boxMessages, juce::StringArray ("Could not copy \"" + gone.getFullPathName() + "\" to \"" + target.getFullPathName() + "\"."));
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    closeMessageBoxes (0);

    // The destination vanished: said so, and the tree drops it.
    boxMessages.clear();
    select (source);
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::copy)));
    select (target);
    ASSERT_TRUE (target.deleteRecursively());
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
    EXPECT_EQ (boxMessages, juce::StringArray ("The folder \"" + target.getFullPathName() + "\" no longer exists."));
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return itemFor (target) == nullptr; }, 2000));
    closeMessageBoxes (0);

    if (geteuid() == 0)
    {
        std::cout << "[ note     ] running as root, for whom nothing is read-only: the read-only case is left out" << std::endl;
        return;
    }

    const auto locked = folderOnDisk ("Recordings/Locked");
    repository->rescan();
    settle();
    ASSERT_TRUE (locked.setReadOnly (true));
    boxMessages.clear();
    const auto row = itemFor (locked)->getItemPosition (true);
    tree().filesDropped ({ source.getFullPathName() }, row.getX() + 30, row.getY() + 10);
    settle();
    locked.setReadOnly (false);
    EXPECT_EQ (boxMessages, juce::StringArray ("Could not copy \"" + source.getFullPathName() + "\" to \"" + locked.getFullPathName() + "\"."));
    EXPECT_TRUE (source.getChildFile ("take_1.wav").existsAsFile());
}

// A folder pasted (copied or cut) or dropped onto a row never replaces what
// takes its name in the destination after the pane's check, just before the
// transfer: a folder of that name keeps its file byte for byte, a file keeps
// its bytes, the source stays whole, and the user is told. A copy over a
// folder or a move over a file by juce::File would have overwritten or
// deleted it.
TEST_F (FolderTreePaneFixture, PasteAndDropNeverReplaceWhatAppearsAtTheTarget)
{
    enum class Way { copy, cut, drop };

    struct Case
    {
        const char* name;
        Way way;
        bool folderAppears;
    };

    const std::vector<Case> cases {
        { "copy, a folder appears", Way::copy, true },
        { "copy, a file appears", Way::copy, false },
        { "cut, a folder appears", Way::cut, true },
        { "cut, a file appears", Way::cut, false },
        { "drop, a folder appears", Way::drop, true },
        { "drop, a file appears", Way::drop, false },
    };

    const auto recordings = addLibraryFolder ("Recordings");
    juce::Array<juce::File> sessions, targets;

    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto session = folderOnDisk ("Recordings/Source " + juce::String (i) + "/Session");
        ASSERT_TRUE (session.getChildFile ("take_1.wav").replaceWithText ("new take"));
        ASSERT_TRUE (session.getChildFile ("Inner/take_2.wav").create().wasOk());
        sessions.add (session);
        targets.add (addLibraryFolder ("Target " + juce::String (i)));
    }

    repository->rescan();
    openPane();

    for (int i = 0; i < (int) cases.size(); ++i)
    {
        const auto& c = cases[(size_t) i];
        SCOPED_TRACE (c.name);
        const auto& session = sessions.getReference (i);
        const auto& target = targets.getReference (i);
        const auto appearing = target.getChildFile ("Session");
        const auto precious = c.folderAppears ? appearing.getChildFile ("take_1.wav") : appearing;

        // Set for this case only, whatever happens in it.
        struct ScopedHook
        {
            explicit ScopedHook (FileOperations::BeforeTransferHook hook) { FileOperations::setBeforeTransferHook (std::move (hook)); }
            ~ScopedHook() { FileOperations::setBeforeTransferHook (nullptr); }
        };

        std::optional<ScopedHook> hook (std::in_place, [&] (const juce::File&, const juce::File& to)
        {
            EXPECT_EQ (to, appearing);
            EXPECT_TRUE (precious.getParentDirectory().createDirectory().wasOk());
            EXPECT_TRUE (precious.replaceWithText ("precious take"));
        });

        boxMessages.clear();

        if (c.way == Way::drop)
        {
            const auto row = itemFor (target)->getItemPosition (true);
            tree().filesDropped ({ session.getFullPathName() }, row.getX() + 30, row.getY() + 10);
        }
        else
        {
            select (session);
            EXPECT_TRUE (pane->performPaneCommand (invocation (c.way == Way::cut ? AppCommands::cut : AppCommands::copy)));
            select (target);
            EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
        }

        hook.reset();
        settle();

        const juce::String verb (c.way == Way::cut ? "move" : "copy");
        EXPECT_EQ (boxMessages, juce::StringArray ("Could not " + verb + " \"" + session.getFullPathName() + "\" to \""
                                                   + target.getFullPathName() + "\"."));
        EXPECT_EQ (precious.loadFileAsString(), "precious take");
        EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

        if (c.folderAppears)
        {
            EXPECT_EQ (appearing.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        }

        EXPECT_EQ (session.getChildFile ("take_1.wav").loadFileAsString(), "new take");
        EXPECT_TRUE (session.getChildFile ("Inner/take_2.wav").existsAsFile());
        closeMessageBoxes (0);
    }
}

// A click selects on release; a pointer that travels more than 3 pixels
// before the release does not select.
TEST_F (FolderTreePaneFixture, SelectsOnReleaseOfAStillClick)
{
    const auto recordings = addLibraryFolder ("Recordings");
    const auto archive = addLibraryFolder ("Archive");
    repository->rescan();
    openPane();
    ASSERT_EQ (selectedFolder(), recordings);

    clickRow (*itemFor (archive), juce::ModifierKeys::leftButtonModifier, { 4.0f, 0.0f });
    EXPECT_EQ (selectedFolder(), recordings);

    clickRow (*itemFor (archive), juce::ModifierKeys::leftButtonModifier, { 2.0f, 2.0f });
    EXPECT_EQ (selectedFolder(), archive);
}

// A right click opens the context menu for that row without selecting it; the
// row is outlined and the commands act on it until the menu closes.
TEST_F (FolderTreePaneFixture, RightClickMakesTheRowTheCommandsTarget)
{
    for (const auto id : AppCommands::getAllCommandIds())
    {
        juce::ApplicationCommandInfo info (id);
        AppCommands::getAppCommandInfo (id, info);
        globals->commandManager.registerCommand (info);
    }

    const auto recordings = addLibraryFolder ("Recordings");
    const auto field = folderOnDisk ("Recordings/Field");
    repository->rescan();
    openPane();
    itemFor (recordings)->setOpen (true);
    settle();

    clickRow (*itemFor (field), juce::ModifierKeys::rightButtonModifier, {});
    settle();

    // The menu opens asynchronously; on a busy machine that takes longer.
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 5000));
    EXPECT_EQ (selectedFolder(), recordings);
    EXPECT_EQ (pane->getTargetFolder(), field);
    EXPECT_TRUE (tree().getItemHighlighter().isVisible());
    EXPECT_EQ (tree().getItemHighlighter().getBounds(), itemFor (field)->getItemPosition (true).withHeight (20));
    EXPECT_TRUE (isEnabled (AppCommands::rename));
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::copyFileSystemPath)));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), field.getFullPathName());

    juce::PopupMenu::dismissAllActiveMenus();
    settle();
    wavebay::test::pumpUntil ([&] { return pane->getTargetFolder() == recordings; }, 5000);

    EXPECT_EQ (pane->getTargetFolder(), recordings);
    EXPECT_FALSE (tree().getItemHighlighter().isVisible());
    EXPECT_FALSE (isEnabled (AppCommands::rename));
}

// Files and folders dropped on a row are copied into its folder; a drop below
// the rows does nothing; a name already there is refused; an empty library
// takes no drops.
TEST_F (FolderTreePaneFixture, CopiesFilesDroppedOnARow)
{
    const auto outside = folderOnDisk ("Outside");
    const auto session = folderOnDisk ("Outside/Session");
    session.getChildFile ("take_1.wav").replaceWithText ("one");
    const auto loose = outside.getChildFile ("loose.wav");
    loose.replaceWithText ("two");
    const juce::StringArray paths { session.getFullPathName(), loose.getFullPathName() };

    openPane();
    EXPECT_FALSE (tree().isInterestedInFileDrag (paths));
    closePane();

    const auto recordings = addLibraryFolder ("Recordings");
    const auto field = folderOnDisk ("Recordings/Field");
    repository->rescan();
    openPane();
    itemFor (recordings)->setOpen (true);
    settle();
    EXPECT_TRUE (tree().isInterestedInFileDrag (paths));

    // Below the last row nothing happens.
    tree().filesDropped (paths, 60, tree().getHeight() - 5);
    settle();
    EXPECT_FALSE (recordings.getChildFile ("loose.wav").exists());
    EXPECT_TRUE (boxMessages.isEmpty());

    const auto row = itemFor (field)->getItemPosition (true);
    tree().filesDropped (paths, row.getX() + 30, row.getY() + 10);
    settle();

    EXPECT_TRUE (boxMessages.isEmpty()) << boxMessages.joinIntoString ("; ");
    EXPECT_EQ (field.getChildFile ("Session/take_1.wav").loadFileAsString(), "one");
    EXPECT_EQ (field.getChildFile ("loose.wav").loadFileAsString(), "two");
    EXPECT_TRUE (session.getChildFile ("take_1.wav").existsAsFile());
    EXPECT_TRUE (loose.existsAsFile());
    EXPECT_NE (itemFor (field.getChildFile ("Session")), nullptr);

    // The same drop again finds the names taken.
    tree().filesDropped (paths, row.getX() + 30, row.getY() + 10);
    EXPECT_EQ (boxMessages, juce::StringArray ("A file with the same name already exists."));
    closeMessageBoxes (0);

    // Something that is not a file at all is refused as a name.
    boxMessages.clear();
    tree().filesDropped ({ "https://example.com/take.wav" }, row.getX() + 30, row.getY() + 10);
    EXPECT_EQ (boxMessages, juce::StringArray ("The specified file name is invalid."));
    EXPECT_EQ (field.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

// A drag that rests on a closed folder for half a second opens it, with the
// row outlined meanwhile; leaving hides the outline.
TEST_F (FolderTreePaneFixture, OpensAFolderADragRestsOn)
{
    const auto recordings = addLibraryFolder ("Recordings");
    folderOnDisk ("Recordings/Field");
    const auto archive = addLibraryFolder ("Archive");
    folderOnDisk ("Archive/Old");
    repository->rescan();
    openPane();

    const juce::StringArray paths { disk.getFullPathName() };
    const auto recordingsRow = itemFor (recordings)->getItemPosition (true);
    const auto archiveRow = itemFor (archive)->getItemPosition (true).withHeight (20);

    tree().fileDragEnter (paths, recordingsRow.getX() + 30, recordingsRow.getY() + 10);
    wavebay::test::pumpFor (200);
    tree().fileDragMove (paths, archiveRow.getX() + 30, archiveRow.getY() + 10);
    EXPECT_TRUE (tree().getItemHighlighter().isVisible());
    EXPECT_EQ (tree().getItemHighlighter().getBounds(), archiveRow);
    wavebay::test::pumpFor (400);
    EXPECT_FALSE (itemFor (recordings)->isOpen());
    EXPECT_FALSE (itemFor (archive)->isOpen());

    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return itemFor (archive)->isOpen(); }, 2000));
    EXPECT_FALSE (itemFor (recordings)->isOpen());

    tree().fileDragExit (paths);
    EXPECT_FALSE (tree().getItemHighlighter().isVisible());
}

//==============================================================================
namespace
{
    // The first command target, as the main window is: the pane's commands go to the pane.
    struct PaneCommandTarget final : public juce::ApplicationCommandTarget
    {
        PaneCommandTarget (FolderTreePaneImpl& paneToUse, juce::ApplicationCommandManager& managerToUse)
            : pane (paneToUse), manager (managerToUse)
        {
            manager.registerAllCommandsForTarget (this);
            manager.setFirstCommandTarget (this);
        }

        ~PaneCommandTarget() override
        {
            manager.setFirstCommandTarget (nullptr);
        }

        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray (AppCommands::getAllCommandIds()); }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            AppCommands::getAppCommandInfo (id, info);
            pane.getPaneCommandInfo (id, info);
        }

        bool perform (const InvocationInfo& info) override { return pane.performPaneCommand (info); }

        FolderTreePaneImpl& pane;
        juce::ApplicationCommandManager& manager;
    };
}

// "Create new subfolder" chosen with the mouse from a row's context menu opens
// the new folder's name field with the keyboard focus: the keys typed at once
// name the folder.
TEST_F (FolderTreePaneFixture, NewSubfolderNameFieldTakesTheTypedKeys)
{
    if (! wavebay::test::RealInput::isAvailable())
        GTEST_SKIP() << "the X server has no XTEST extension";

    const auto recordings = addLibraryFolder ("Recordings");
    const auto field = folderOnDisk ("Recordings/Field");
    repository->rescan();
    openPane();
    PaneCommandTarget commands (*pane, globals->commandManager);
    itemFor (recordings)->setOpen (true);
    select (recordings);
    settle();

    // The user works in the tree, then asks for a new folder below "Field".
    tree().grabKeyboardFocus();
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return tree().hasKeyboardFocus (true); }, 2000));
    auto* layer = itemFor (field)->getLayer();
    ASSERT_NE (layer, nullptr);
    wavebay::test::RealInput::rightClick (*layer, juce::Point<int> { 30, layer->getHeight() / 2 });
    ASSERT_TRUE (wavebay::test::RealInput::chooseFromMenus ({ "Create new subfolder" }));

    const auto created = field.getChildFile ("new folder");
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return itemFor (created) != nullptr && itemFor (created)->getNameEditor() != nullptr; }, 5000));
    auto* editor = itemFor (created)->getNameEditor()->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (wavebay::test::pumpUntil ([editor] { return editor->hasKeyboardFocus (false); }, 2000));

    wavebay::test::RealInput::type ("Takes");
    wavebay::test::RealInput::pressKey (XK_Return);
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return field.getChildFile ("Takes").isDirectory(); }, 5000));
    EXPECT_FALSE (created.exists());
    EXPECT_TRUE (boxTitles.isEmpty()) << boxTitles.joinIntoString ("; ");
}

// A new subfolder far down a long tree is scrolled into view, and its name
// field opens there with the keyboard focus.
TEST_F (FolderTreePaneFixture, NewSubfolderFarDownOpensItsNameFieldInView)
{
    if (! wavebay::test::RealInput::isAvailable())
        GTEST_SKIP() << "the X server has no XTEST extension";

    const auto recordings = addLibraryFolder ("Recordings");

    for (int i = 0; i < 60; ++i)
        folderOnDisk ("Recordings/Take " + juce::String (i).paddedLeft ('0', 2));

    repository->rescan();
    openPane();
    itemFor (recordings)->setOpen (true);
    const auto last = recordings.getChildFile ("Take 59");
    select (last);
    settle();
    tree().grabKeyboardFocus();
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return tree().hasKeyboardFocus (true); }, 2000));

    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::createSubfolder)));
    const auto created = last.getChildFile ("new folder");
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return itemFor (created) != nullptr && itemFor (created)->getNameEditor() != nullptr; }, 5000));
    auto* editor = itemFor (created)->getNameEditor()->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (tree().getViewport()->getViewArea().contains (tree().getViewport()->getViewedComponent()->getLocalArea (editor, editor->getLocalBounds())));
    EXPECT_TRUE (wavebay::test::pumpUntil ([editor] { return editor->hasKeyboardFocus (false); }, 2000));

    wavebay::test::RealInput::type ("Mix");
    wavebay::test::RealInput::pressKey (XK_Return);
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return last.getChildFile ("Mix").isDirectory(); }, 5000));
}
