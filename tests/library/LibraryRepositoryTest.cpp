/*
 * Tests the repository that keeps an ordered list of top-level library folders, each with a
 * scanned tree of visible subfolders, against real folders and symbolic links in a temporary disk.
 * The fixture builds AppServices over a settings file, then the repository on those services, and
 * counts the repository's change broadcasts with a ChangeCounter. Broadcasts arrive
 * asynchronously, so a test calls settle() before the step it checks and then broadcastArrives()
 * or nothingBroadcast(), which pump the message loop. Tree contents are compared as relative paths
 * in depth-first order, and every parent pointer is checked on the way.
 */
#include "library/LibraryRepositoryImpl.h"
#include "app/SettingsKeys.h"

#include "support/TestSupport.h"

using wavebay::test::makeFolder;

using wavebay::test::ChangeCounter;

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using wavebay::test::TemporaryFolder;

// GLib's own answer to where the user's data folder, and so the trash, is. The
// test program links GLib through the library but does not see its headers.
extern "C" const char* g_get_user_data_dir();

namespace
{
    // Paths as plain strings, so that a failed comparison prints them.
    using Paths = std::vector<std::string>;

    // Keeps the order of the given files, so a comparison with libraryFolders() also checks the
    // list order.
    Paths pathsOf (std::initializer_list<juce::File> files)
    {
        Paths paths;

        for (const auto& file : files)
            paths.push_back (file.getFullPathName().toStdString());

        return paths;
    }



    // Each relative path is handed whole to makeFolder under root, so nested entries such as "a/b"
    // are made in one step.
    void makeFolders (const juce::File& root, const juce::StringArray& relativePaths)
    {
        for (const auto& path : relativePaths)
            makeFolder (root.getChildFile (path));
    }

    // The target string is used as given, so relative targets such as "." or "../.." are resolved
    // from the link's own directory. The false argument refuses to overwrite an existing link. On
    // failure the expectation reports the link's path, but the link file is still returned so the
    // test can go on.
    juce::File makeLink (const juce::File& link, const juce::String& target)
    {
        EXPECT_TRUE (juce::File::createSymbolicLink (link, target, false)) << link.getFullPathName();
        return link;
    }

    // The tree below a node as paths relative to that node, depth first in
    // child order; also checks every parent pointer on the way.
    void collectTree (const FolderNode& node, const juce::File& top, Paths& paths)
    {
        for (const auto* child : node.children)
        {
            // A child must point back to the node that lists it, or the tree's upward walk would
            // disagree with its downward one.
            EXPECT_EQ (child->parent, &node) << child->folder.getFullPathName();
            // Each child must sit directly inside its parent on the disk, even when it was reached
            // through a link.
            EXPECT_EQ (child->folder.getParentDirectory(), node.folder);
            // Paths are relative to the top node, so a grandchild appears as "one/two" rather than
            // as a full path.
            paths.push_back (child->folder.getRelativePathFrom (top).toStdString());
            // Recursing right after recording the child gives pre-order: "one", "one/two",
            // "one/two/three".
            collectTree (*child, top, paths);
        }
    }

    Paths treeOf (const FolderNode& node)
    {
        Paths paths;
        // The node's own folder is the top, so the node itself is not in the result and a
        // childless node yields an empty list.
        collectTree (node, node.folder, paths);
        return paths;
    }

    // Members are built in declaration order, so temp exists before disk and settingsFile are
    // derived from it. The settings file sits in a "settings" subfolder of temp.
    struct LibraryRepositoryFixture : public testing::Test
    {
        TemporaryFolder temp;
        juce::File disk = makeFolder (temp.getChildFile ("disk"));
        juce::File settingsFile = temp.getChildFile ("settings/settings.xml");
        std::unique_ptr<AppServices> globals;
        // The repository is built from a reference to *globals, so it must always be destroyed
        // before globals. stop() does this explicitly.
        std::unique_ptr<LibraryRepositoryImpl> repository;
        ChangeCounter changes;

        void SetUp() override
        {
            start();
        }

        void TearDown() override
        {
            stop();
        }

        void start()
        {
            // Services first, then the repository over them. The restart test calls this again to
            // read back what stop() saved.
            globals = std::make_unique<AppServices> (settingsFile);
            repository = std::make_unique<LibraryRepositoryImpl> (*globals);
            repository->addChangeListener (&changes);
        }

        void stop()
        {
            // The null check lets stop() run after a test has already reset the repository itself,
            // as the notification-centre test does.
            if (repository != nullptr)
                repository->removeChangeListener (&changes);

            // The restart test relies on this order: destroying the repository stores the library,
            // and resetting the globals writes the settings file.
            repository.reset();
            globals.reset();
        }

        juce::File folderOnDisk (const juce::String& relativePath)
        {
            return makeFolder (disk.getChildFile (relativePath));
        }

        juce::File addFolder (const juce::String& relativePath)
        {
            const auto folder = folderOnDisk (relativePath);
            // A null message pointer is passed because only success matters here; the refusal test
            // checks the messages.
            EXPECT_TRUE (repository->addLibraryFolder (folder, nullptr));
            return folder;
        }

        Paths libraryFolders() const
        {
            Paths folders;

            for (const auto* node : repository->getLibraryFolders())
            {
                // Top-level library folders must never have a parent, unlike the nodes of their
                // trees.
                EXPECT_EQ (node->parent, nullptr);
                folders.push_back (node->folder.getFullPathName().toStdString());
            }

            return folders;
        }

        Paths treeOfLibraryFolder (int index) const
        {
            // An index with no library folder gives a null node here. The one-entry placeholder
            // then makes the comparison fail with a readable text instead of dereferencing null.
            const auto* node = repository->getLibraryFolders()[index];
            return node != nullptr ? treeOf (*node) : Paths { "<no library folder " + std::to_string (index) + ">" };
        }

        // Lets pending broadcasts arrive, then starts counting afresh.
        void settle()
        {
            // A short fixed pump delivers broadcasts queued by earlier setup steps. Zeroing the
            // count afterwards makes the next check see only what the step under test causes.
            wavebay::test::pumpFor (50);
            changes.count = 0;
        }

        bool broadcastArrives()
        {
            // Returns as soon as one broadcast is counted, and gives up after the 5000 limit.
            return wavebay::test::pumpUntil ([this] { return changes.count > 0; }, 5000);
        }

        bool nothingBroadcast()
        {
            // Absence can only be shown by waiting. This pump is twice as long as the one in
            // settle().
            wavebay::test::pumpFor (100);
            return changes.count == 0;
        }
    };
}

//==============================================================================
// A library folder equal to, inside or above an existing one is refused with its message.
TEST_F (LibraryRepositoryFixture, RefusesDuplicatesAndNestedFolders)
{
    // Only this folder is in the library; every case below is judged against it.
    const auto recordings = addFolder ("Recordings");
    // The subfolders are made after adding and without a rescan, so refusing "2024/June" shows the
    // check goes by path, not by the scanned tree.
    folderOnDisk ("Recordings/2024/June");
    // Clears the broadcast from addFolder, so the final nothingBroadcast() shows that refusals
    // broadcast nothing.
    settle();

    const juce::String alreadyThere ("The given folder already exists in the library.");
    const juce::String conflicts ("The given folder conflicts with an existing folder in the library.");

    struct Case
    {
        const char* description;
        juce::File folder;
        bool allowed;
        juce::String message;
    };

    // Equal paths get the duplicate message, while anything inside or above gets the conflict
    // message, existing or not. "Recordings 2" must pass, so the check compares whole path
    // components, not string prefixes. "recordings" passes, so letter case counts, and a path that
    // does not exist is allowed.
    const std::vector<Case> cases {
        { "the library folder itself", recordings, false, alreadyThere },
        { "the same path written with a trailing slash", juce::File (recordings.getFullPathName() + "/"), false, alreadyThere },
        { "a subfolder", recordings.getChildFile ("2024"), false, conflicts },
        { "a subfolder two levels down", recordings.getChildFile ("2024/June"), false, conflicts },
        { "a subfolder that does not exist", recordings.getChildFile ("later"), false, conflicts },
        { "the parent", disk, false, conflicts },
        { "the root", juce::File ("/"), false, conflicts },
        { "a sibling whose name starts alike", disk.getChildFile ("Recordings 2"), true, {} },
        { "the same name in other letter case", disk.getChildFile ("recordings"), true, {} },
        { "a path that does not exist", disk.getChildFile ("nowhere/at all"), true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // The sentinel shows that an allowed folder leaves the message untouched; only refusals
        // write it.
        juce::String message ("untouched");
        EXPECT_EQ (repository->canAddLibraryFolder (c.folder, &message), c.allowed);
        EXPECT_EQ (message, c.allowed ? juce::String ("untouched") : c.message);

        // The null message pointer is allowed.
        EXPECT_EQ (repository->canAddLibraryFolder (c.folder, nullptr), c.allowed);

        // Refused folders are tried with addLibraryFolder too, which must give the same message
        // and add nothing.
        if (! c.allowed)
        {
            message = "untouched";
            EXPECT_FALSE (repository->addLibraryFolder (c.folder, &message));
            EXPECT_EQ (message, c.message);
            EXPECT_FALSE (repository->addLibraryFolder (c.folder, nullptr));
        }
    }

    // After all the refused attempts, the list still holds only the first folder.
    EXPECT_EQ (libraryFolders(), pathsOf ({ recordings }));
    EXPECT_TRUE (nothingBroadcast());
}

// An added folder is scanned completely and appended; a plain file passes the check too.
TEST_F (LibraryRepositoryFixture, AddsFoldersInOrderWithTheirTrees)
{
    // Only B gets a nested tree, so a wrong tree for B would show against A's empty one.
    folderOnDisk ("B/one/two/three");
    folderOnDisk ("A");
    const auto plainFile = disk.getChildFile ("notes.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
    // A file inside the tree must not appear among its children.
    disk.getChildFile ("B/one/take.wav").replaceWithText ("a file, not a folder");
    settle();

    EXPECT_TRUE (repository->addLibraryFolder (disk.getChildFile ("B"), nullptr));
    // Checks the first add broadcasts; the later adds are only checked for their effect on the
    // list.
    EXPECT_TRUE (broadcastArrives());
    EXPECT_TRUE (repository->addLibraryFolder (disk.getChildFile ("A"), nullptr));
    // A plain file is accepted as a library folder and simply has no children.
    EXPECT_TRUE (repository->addLibraryFolder (plainFile, nullptr));

    EXPECT_EQ (libraryFolders(), (pathsOf ({ disk.getChildFile ("B"), disk.getChildFile ("A"), plainFile })));
    // Three levels deep shows the scan recurses fully when a folder is added; the .wav file is
    // absent.
    EXPECT_EQ (treeOfLibraryFolder (0), (Paths { "one", "one/two", "one/two/three" }));
    EXPECT_EQ (treeOfLibraryFolder (1), Paths());
    EXPECT_EQ (treeOfLibraryFolder (2), Paths());

    EXPECT_TRUE (repository->containsLibraryFolder (disk.getChildFile ("A")));
    EXPECT_EQ (repository->indexOfLibraryFolder (disk.getChildFile ("A")), 1);
    // Indices follow the order of adding: B is 0, A is 1 and the plain file is 2.
    EXPECT_EQ (repository->indexOfLibraryFolder (plainFile), 2);

    // Subfolders are never reported as library folders.
    EXPECT_FALSE (repository->containsLibraryFolder (disk.getChildFile ("B/one")));
    // -1 marks a path that is not a library folder, both for a subfolder of B and for the folder
    // above all of them.
    EXPECT_EQ (repository->indexOfLibraryFolder (disk.getChildFile ("B/one")), -1);
    EXPECT_EQ (repository->indexOfLibraryFolder (disk), -1);
}

// Children sort naturally ignoring case; hidden folders and plain files are absent; links to folders count.
TEST_F (LibraryRepositoryFixture, ScansVisibleSubfoldersInNaturalCaseInsensitiveOrder)
{
    const auto library = folderOnDisk ("Library");
    // The mix of names covers numeric runs ("Take 2" before "Take 10", "a9" before "a10"), case
    // ("b" before "C"), hidden folders at two levels, and children of a subfolder.
    makeFolders (library, { "Take 10", "Take 2", "Take 1", "C", "b", "a10", "a9", ".hidden", ".hidden/inside",
                            "Take 2/Mix 11", "Take 2/mix 3", "Take 2/.cache" });
    library.getChildFile ("a file").replaceWithText ("x");
    // Plain files at the top and inside a subfolder must both stay out of the tree.
    library.getChildFile ("Take 2/take_1.wav").replaceWithText ("x");

    const auto elsewhere = folderOnDisk ("Elsewhere/Inner");
    // The link points to a directory outside the library. Its target's child "Inner" must appear
    // under "Linked", so links are followed.
    makeLink (library.getChildFile ("Linked"), elsewhere.getParentDirectory().getFullPathName());
    // A link to a folder that does not exist must be left out, as "Dangling" is absent from the
    // expected tree.
    makeLink (library.getChildFile ("Dangling"), disk.getChildFile ("gone").getFullPathName());

    ASSERT_TRUE (repository->addLibraryFolder (library, nullptr));

    // Both hidden folders and everything under them, the files and the dangling link are absent.
    // "Linked" sorts among real folders by its own name.
    EXPECT_EQ (treeOfLibraryFolder (0), (Paths { "a9", "a10", "b", "C", "Linked", "Linked/Inner",
                                                 "Take 1", "Take 2", "Take 2/mix 3", "Take 2/Mix 11", "Take 10" }));
}

// Names that compare equal ignoring case keep the order in which the folder lists them.
TEST_F (LibraryRepositoryFixture, EqualNamesKeepTheListingOrder)
{
    const auto library = folderOnDisk ("Library");
    // Six spellings that are equal when case is ignored, so sorting alone cannot order them.
    const juce::StringArray equalNames { "take", "Take", "TAKE", "tAke", "taKe", "takE" };
    makeFolders (library, equalNames);
    makeFolders (library, { "a", "z" });

    // Each equal name is inserted after those already there, so they stay as listed.
    Paths listed;

    // The expected order is taken from the directory listing itself, since the file system decides
    // it and the test must not assume one.
    for (const auto& folder : library.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        if (equalNames.contains (folder.getFileName()))
            listed.push_back (folder.getFileName().toStdString());

    ASSERT_TRUE (repository->addLibraryFolder (library, nullptr));
    const auto tree = treeOfLibraryFolder (0);

    // Eight entries: the six equal names plus "a" first and "z" last.
    ASSERT_EQ (tree.size(), 8u);
    EXPECT_EQ (tree.front(), "a");
    EXPECT_EQ (tree.back(), "z");
    // The middle six must match the listing order, which shows insertion keeps equal names in the
    // order they were found.
    EXPECT_EQ (Paths (tree.begin() + 1, tree.end() - 1), listed);
}

// Links that lead back up the branch are left out instead of being followed forever.
TEST_F (LibraryRepositoryFixture, SymbolicLinkCyclesEnd)
{
    const auto library = folderOnDisk ("Library");
    makeFolders (library, { "a/b", "c" });
    // A link to "." leads to the library folder itself, which is on every branch, so it never
    // appears.
    makeLink (library.getChildFile ("self"), ".");                       // to the library folder itself
    // From a/b, "../.." is the library folder, again on the branch, so "a/b/up" is absent.
    makeLink (library.getChildFile ("a/b/up"), "../..");                 // two levels up
    // a/toC is followed because c is not on a's branch. Below it, toA leads back to a, which is,
    // so a/toC has no children.
    makeLink (library.getChildFile ("a/toC"), library.getChildFile ("c").getFullPathName());
    // Likewise c/toA shows a's child b but not toC, which leads back to c.
    makeLink (library.getChildFile ("c/toA"), library.getChildFile ("a").getFullPathName());

    ASSERT_TRUE (repository->addLibraryFolder (library, nullptr));

    // a/toC/toA leads back to a, which is on its branch; c/toA/toC likewise.
    EXPECT_EQ (treeOfLibraryFolder (0), (Paths { "a", "a/b", "a/toC", "c", "c/toA", "c/toA/b" }));

    // A rescan must end the same cycles again: six entries, as before.
    repository->rescan();
    EXPECT_EQ (treeOfLibraryFolder (0).size(), 6);
}

// A library folder that does not exist is kept, without children, and saved.
TEST_F (LibraryRepositoryFixture, KeepsAPathThatDoesNotExist)
{
    // Neither the folder nor its parent exists.
    const auto missing = disk.getChildFile ("unplugged drive/Recordings");

    EXPECT_TRUE (repository->addLibraryFolder (missing, nullptr));
    EXPECT_TRUE (broadcastArrives());
    // A rescan must neither drop the missing folder nor fail on it.
    repository->rescan();

    EXPECT_EQ (libraryFolders(), pathsOf ({ missing }));
    EXPECT_TRUE (repository->getLibraryFolders()[0]->children.isEmpty());

    const auto xml = repository->createXml();
    ASSERT_NE (xml, nullptr);
    // The saved element still names the missing folder, so it comes back after a restart.
    EXPECT_EQ (xml->getChildByName ("Path")->getAllSubText(), missing.getFullPathName());
}

//==============================================================================
// Removing works on library folders only and broadcasts only when something went.
TEST_F (LibraryRepositoryFixture, RemovesLibraryFoldersOnly)
{
    const auto first = addFolder ("First");
    const auto second = addFolder ("Second");
    // Made after adding, so the rescan is what puts "Sub" into the tree.
    folderOnDisk ("First/Sub");
    repository->rescan();
    settle();

    // A subfolder that is in the tree is still not a library folder, so removal refuses it.
    EXPECT_FALSE (repository->removeLibraryFolder (first.getChildFile ("Sub")));
    // A path that was never added is refused too, and neither refusal broadcasts.
    EXPECT_FALSE (repository->removeLibraryFolder (disk.getChildFile ("Third")));
    EXPECT_TRUE (nothingBroadcast());

    // Only the exact library folder path is removable; the other folder keeps its place.
    EXPECT_TRUE (repository->removeLibraryFolder (first));
    EXPECT_EQ (libraryFolders(), pathsOf ({ second }));
    EXPECT_TRUE (broadcastArrives());

    // Only the list changed: the folder is still on the disk.
    EXPECT_TRUE (first.getChildFile ("Sub").isDirectory());
}

// Moving needs two valid indices; equal ones still broadcast.
TEST_F (LibraryRepositoryFixture, MovesWithValidIndicesOnly)
{
    const auto first = addFolder ("First");
    const auto second = addFolder ("Second");
    settle();

    const auto inOrder = pathsOf ({ first, second });

    // Equal indices are valid, leave the order unchanged and still broadcast.
    EXPECT_TRUE (repository->moveLibraryFolder (1, 1));
    EXPECT_EQ (libraryFolders(), inOrder);
    EXPECT_TRUE (broadcastArrives());

    settle();
    // With two folders, 2 is out of range as either index, so the target must name an existing
    // place, not one past the end. Negative indices fail too.
    for (const auto& [from, to] : std::vector<std::pair<int, int>> { { 0, 2 }, { 2, 0 }, { -1, 0 }, { 0, -1 } })
        EXPECT_FALSE (repository->moveLibraryFolder (from, to)) << from << " -> " << to;

    EXPECT_EQ (libraryFolders(), inOrder);
    EXPECT_TRUE (nothingBroadcast());

    // Moving 0 to 1 with two folders swaps them.
    EXPECT_TRUE (repository->moveLibraryFolder (0, 1));
    EXPECT_EQ (libraryFolders(), (pathsOf ({ second, first })));
    EXPECT_TRUE (broadcastArrives());
}

// Moving across several places shifts the folders in between by one.
TEST_F (LibraryRepositoryFixture, MoveShiftsTheFoldersBetween)
{
    const auto a = addFolder ("A"), b = addFolder ("B"), c = addFolder ("C"), d = addFolder ("D");

    // A is taken from index 0 and put at index 3, so B, C and D each move up by one.
    EXPECT_TRUE (repository->moveLibraryFolder (0, 3));
    EXPECT_EQ (libraryFolders(), (pathsOf ({ b, c, d, a })));
    // From index 3 back to 1, A passes D and C, which move down by one.
    EXPECT_TRUE (repository->moveLibraryFolder (3, 1));
    EXPECT_EQ (libraryFolders(), (pathsOf ({ b, a, c, d })));
}

// Clearing empties the list and broadcasts.
TEST_F (LibraryRepositoryFixture, ClearEmptiesAndBroadcasts)
{
    addFolder ("A");
    settle();

    // Clearing is checked for an empty list and a broadcast.
    repository->clearLibraryFolders();
    EXPECT_TRUE (repository->getLibraryFolders().isEmpty());
    EXPECT_TRUE (broadcastArrives());
}

// A rescan picks up folders made behind the repository's back and keeps missing library folders.
TEST_F (LibraryRepositoryFixture, RescanRebuildsFromTheDisk)
{
    const auto library = addFolder ("Library");
    const auto other = addFolder ("Other");
    // Made after adding, so the repository's tree does not know it yet.
    folderOnDisk ("Library/New");
    // Deleting the other library folder shows a rescan keeps library folders that are gone.
    other.deleteRecursively();
    settle();

    // Until rescan(), the tree still reflects the disk as it was when the folder was added.
    EXPECT_EQ (treeOfLibraryFolder (0), Paths());
    repository->rescan();

    // Other stays listed in its place even though its folder is gone.
    EXPECT_EQ (libraryFolders(), (pathsOf ({ library, other })));
    EXPECT_EQ (treeOfLibraryFolder (0), Paths { "New" });
    EXPECT_TRUE (broadcastArrives());
}

//==============================================================================
// The saved element holds one "Path" per library folder, in order.
TEST_F (LibraryRepositoryFixture, CreatesTheSavedElement)
{
    const auto b = addFolder ("B");
    const auto a = addFolder ("A");

    const auto xml = repository->createXml();
    ASSERT_NE (xml, nullptr);
    // The element is named "FolderTreeList" whatever the folders are.
    EXPECT_TRUE (xml->hasTagName ("FolderTreeList"));
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_TRUE (xml->getChildElement (0)->hasTagName ("Path"));
    // Paths are saved in list order, not sorted: B was added before A.
    EXPECT_EQ (xml->getChildElement (0)->getAllSubText(), b.getFullPathName());
    EXPECT_EQ (xml->getChildElement (1)->getAllSubText(), a.getFullPathName());

    repository->clearLibraryFolders();
    const auto empty = repository->createXml();
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->hasTagName ("FolderTreeList"));
    // An empty library still yields the element, just with no children.
    EXPECT_EQ (empty->getNumChildElements(), 0);
}

// Restoring drops refused entries silently and ignores other elements.
TEST_F (LibraryRepositoryFixture, RestoresKeepingTheFirstOfConflictingEntries)
{
    const auto recordings = folderOnDisk ("Recordings");
    const auto sub = folderOnDisk ("Recordings/Sub");
    const auto other = folderOnDisk ("Other");
    const auto lone = folderOnDisk ("Lone/Sub");
    // Previous is in the library before restoring; it must be gone afterwards, so restoring
    // replaces the list rather than adding to it.
    addFolder ("Previous");
    settle();

    // Entries are tried in order, each through the same refusal rules as adding, so the first of
    // two conflicting entries wins. The root's name is not checked. Only "Path" elements are read,
    // and the empty one, which names no folder, is dropped.
    const auto xml = juce::parseXML ("<AnyName>"
                                     "<Path>" + recordings.getFullPathName() + "</Path>"
                                     "<Path>" + sub.getFullPathName() + "</Path>"          // inside the first: dropped
                                     "<Folder>" + disk.getFullPathName() + "</Folder>"     // not a Path: ignored
                                     "<Path>" + other.getFullPathName() + "</Path>"
                                     "<Path>" + recordings.getFullPathName() + "</Path>"   // duplicate: dropped
                                     "<Path>" + lone.getFullPathName() + "</Path>"
                                     "<Path>" + lone.getParentDirectory().getFullPathName() + "</Path>" // holds one: dropped
                                     "<Path></Path>"                                        // names no folder
                                     "</AnyName>");
    ASSERT_NE (xml, nullptr);

    // True although several entries were dropped; refusals during restore are silent.
    EXPECT_TRUE (repository->restoreFromXml (xml.get()));
    EXPECT_EQ (libraryFolders(), (pathsOf ({ recordings, other, lone })));
    // Restored folders are scanned, so the first already shows its subfolder.
    EXPECT_EQ (treeOfLibraryFolder (0), Paths { "Sub" });
    EXPECT_TRUE (broadcastArrives());
}

// Restoring null leaves an empty library and still broadcasts.
TEST_F (LibraryRepositoryFixture, RestoringNullEmptiesAndBroadcasts)
{
    addFolder ("A");
    settle();

    // A null element is accepted and leaves an empty library.
    EXPECT_TRUE (repository->restoreFromXml (nullptr));
    EXPECT_TRUE (repository->getLibraryFolders().isEmpty());
    EXPECT_TRUE (broadcastArrives());
}

// The library survives a restart under "Library", with spaces, other scripts and missing folders.
TEST_F (LibraryRepositoryFixture, LibrarySurvivesARestart)
{
    const auto spaced = folderOnDisk ("My Recordings/Field  trip");
    // Non-ASCII text, "&" and angle brackets must survive being written into and read back from
    // the settings XML.
    const auto accented = folderOnDisk (juce::String::fromUTF8 ("Été — Åse/録音 & <tags>"));
    const auto missing = disk.getChildFile (juce::String::fromUTF8 ("Ünplugged/gone"));
    // Gives the accented folder a child, so the tree after the restart shows it was scanned again.
    folderOnDisk (juce::String::fromUTF8 ("Été — Åse/録音 & <tags>/Take 1"));

    // One listener: the repository registered itself with the notification centre when it was
    // built.
    EXPECT_EQ (globals->notificationCenter.getNumListeners(), 1);

    // Added in this order, which must come back unchanged after the restart.
    for (const auto& folder : { accented, missing, spaced })
        ASSERT_TRUE (repository->addLibraryFolder (folder, nullptr));

    stop();  // the repository stores the library, the globals write the file
    ASSERT_TRUE (settingsFile.existsAsFile());

    {
        // A separate AppServices reads the file back in its own scope, so it is gone before
        // start() opens the same file again.
        AppServices reread (settingsFile);
        // The library is stored under SettingsKeys::library as a FolderTreeList element.
        const auto saved = reread.settings.getXmlValue (SettingsKeys::library);
        ASSERT_NE (saved, nullptr);
        EXPECT_TRUE (saved->hasTagName ("FolderTreeList"));
        // Three entries: the missing folder is saved too.
        EXPECT_EQ (saved->getNumChildElements(), 3);
    }

    // A fresh repository restores the library from the settings the new globals read.
    start();
    EXPECT_EQ (libraryFolders(), (pathsOf ({ accented, missing, spaced })));
    // The accented folder, first in the list, is scanned again after restoring.
    EXPECT_EQ (treeOfLibraryFolder (0), Paths { "Take 1" });
}

// The repository listens to the notification centre only while it lives.
TEST_F (LibraryRepositoryFixture, RegistersWithTheNotificationCentre)
{
    // The count drops back to zero when the repository is destroyed, so it unregisters itself on
    // destruction.
    EXPECT_EQ (globals->notificationCenter.getNumListeners(), 1);
    repository.reset();
    EXPECT_EQ (globals->notificationCenter.getNumListeners(), 0);
}

//==============================================================================
// A new subfolder is in the tree, in its sorted place, as soon as createFolder returns.
TEST_F (LibraryRepositoryFixture, CreatesSubfoldersInTheTreeAtOnce)
{
    const auto library = addFolder ("Library");
    // Made behind the repository's back; the rescan puts them in the tree before createFolder is
    // tried.
    makeFolders (library, { "Take 1", "Take 10", "Take 1/x" });
    repository->rescan();
    settle();

    // Natural sorting puts "Take 2" between "Take 1" with its child and "Take 10".
    EXPECT_TRUE (repository->createFolder (library, "Take 2"));
    EXPECT_TRUE (library.getChildFile ("Take 2").isDirectory());
    EXPECT_EQ (treeOfLibraryFolder (0), (Paths { "Take 1", "Take 1/x", "Take 2", "Take 10" }));
    // Checked before any pumping: the tree changes at once, while the broadcast is still pending.
    EXPECT_EQ (changes.count, 0);  // listeners hear of it later, asynchronously
    EXPECT_TRUE (broadcastArrives());

    // Deeper down, and with a name that looks like a home-relative path.
    EXPECT_TRUE (repository->createFolder (library.getChildFile ("Take 1/x"), "~y"));
    // The full path is spelled out as one string rather than passing "~y" alone to getChildFile,
    // where a leading tilde could be read as home-relative.
    EXPECT_TRUE (juce::File (library.getFullPathName() + "/Take 1/x/~y").isDirectory());
    const auto tree = treeOfLibraryFolder (0);
    EXPECT_NE (std::find (tree.begin(), tree.end(), "Take 1/x/~y"), tree.end());
}

// createFolder refuses parents outside the tree and names that are no single folder name.
TEST_F (LibraryRepositoryFixture, CreateFolderRefusals)
{
    const auto library = addFolder ("Library");
    const auto outside = folderOnDisk ("Outside");
    // Inside the library on the disk, but hidden and so not in the tree, which makes it an invalid
    // parent.
    const auto hidden = folderOnDisk ("Library/.hidden");
    settle();

    struct Case
    {
        const char* description;
        juce::File parent;
        juce::String name;
    };

    // Parents must be folders of the tree. The name must be one real folder name: not empty, not
    // "." or "..", and without separators.
    const std::vector<Case> cases {
        { "a parent outside the library", outside, "New" },
        { "the parent of a library folder", disk, "New" },
        { "a hidden folder, which is not in the tree", hidden, "New" },
        { "an empty name", library, "" },
        { "the parent's own name", library, "." },
        { "a way out of the parent", library, ".." },
        { "a path leading out", library, "../Escaped" },
        { "a path leading down", library, "a/b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_FALSE (repository->createFolder (c.parent, c.name));
    }

    // Nothing was created anywhere. The hidden flag here only ignores the listing's own hidden
    // entries.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
    // The hidden folder is counted with hidden entries included, and it is still empty.
    EXPECT_EQ (hidden.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    // The library holds only its hidden subfolder, which this count ignores, so zero means nothing
    // new appeared.
    EXPECT_EQ (library.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
    // "../Escaped" would have landed next to the library, in disk.
    EXPECT_FALSE (disk.getChildFile ("Escaped").exists());
    EXPECT_FALSE (disk.getChildFile ("New").exists());
    EXPECT_TRUE (nothingBroadcast());
}

// Renaming stays in the same parent, never onto an existing name, and updates the tree at once.
TEST_F (LibraryRepositoryFixture, RenamesFoldersInPlaceOnly)
{
    const auto library = addFolder ("Library");
    makeFolders (library, { "Old/inner", "Taken", "Other" });
    // The file inside lets the successful rename show that the contents moved with the folder.
    library.getChildFile ("Old/inner/take_1.wav").replaceWithText ("recording");
    const auto outside = folderOnDisk ("Outside");
    repository->rescan();
    settle();

    const auto old = library.getChildFile ("Old");

    struct Case
    {
        const char* description;
        juce::File folder;
        juce::File newFolder;
    };

    // A rename must stay in the same parent and must not land on a name that exists, itself
    // included. The folder must be in the tree and must exist.
    const std::vector<Case> cases {
        { "into another directory", old, library.getChildFile ("Other/Old") },
        { "to a sibling of its parent", old, disk.getChildFile ("Old") },
        { "onto an existing folder", old, library.getChildFile ("Taken") },
        { "onto itself", old, old },
        { "a folder outside the library", outside, disk.getChildFile ("Renamed") },
        { "a folder that is not there", library.getChildFile ("Missing"), library.getChildFile ("Found") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_FALSE (repository->renameFolder (c.folder, c.newFolder));
    }

    // After all the refusals, the contents and the would-be target are untouched and nothing was
    // broadcast.
    EXPECT_TRUE (library.getChildFile ("Old/inner/take_1.wav").existsAsFile());
    EXPECT_TRUE (library.getChildFile ("Taken").isDirectory());
    EXPECT_TRUE (nothingBroadcast());

    // Renamed within its parent to a free name.
    EXPECT_TRUE (repository->renameFolder (old, library.getChildFile ("New")));
    EXPECT_FALSE (old.exists());
    EXPECT_EQ (library.getChildFile ("New/inner/take_1.wav").loadFileAsString(), "recording");
    // The renamed node takes its sorted place, "New" before "Other", and keeps its child under the
    // new name.
    EXPECT_EQ (treeOfLibraryFolder (0), (Paths { "New", "New/inner", "Other", "Taken" }));
    EXPECT_TRUE (broadcastArrives());
}

// Deleting a subfolder removes it from the disk and the tree; links inside lose only the link.
TEST_F (LibraryRepositoryFixture, DeletesSubfoldersWithoutFollowingLinks)
{
    const auto library = addFolder ("Library");
    makeFolders (library, { "Doomed/inner", "Kept" });
    const auto precious = folderOnDisk ("Precious");
    precious.getChildFile ("take_1.wav").replaceWithText ("irreplaceable");
    // A link inside the doomed folder leads to a folder with data outside the library.
    makeLink (library.getChildFile ("Doomed/link"), precious.getFullPathName());
    repository->rescan();
    settle();

    // Precious is outside the library, so it is refused. The false flag differs from the true of
    // the trash test.
    EXPECT_FALSE (repository->deleteFolder (precious, false));                        // outside the library
    // A folder that is not in the tree is refused.
    EXPECT_FALSE (repository->deleteFolder (library.getChildFile ("Missing"), false)); // not in the tree
    EXPECT_TRUE (precious.isDirectory());
    EXPECT_TRUE (nothingBroadcast());

    EXPECT_TRUE (repository->deleteFolder (library.getChildFile ("Doomed"), false));
    EXPECT_FALSE (library.getChildFile ("Doomed").exists());
    // Only the link was removed: the folder it pointed to and its file survive.
    EXPECT_EQ (precious.getChildFile ("take_1.wav").loadFileAsString(), "irreplaceable");
    // The deleted folder and its branch leave the tree; its sibling stays.
    EXPECT_EQ (treeOfLibraryFolder (0), Paths { "Kept" });
    EXPECT_TRUE (broadcastArrives());
}

// A folder of the tree that vanished from the disk cannot be deleted.
TEST_F (LibraryRepositoryFixture, DeleteFolderThatIsGoneFails)
{
    const auto library = addFolder ("Library");
    const auto gone = folderOnDisk ("Library/Gone");
    repository->rescan();
    // Deleted on the disk after the rescan, so the tree still lists it.
    gone.deleteRecursively();

    // Deletion needs the folder on the disk as well as in the tree.
    EXPECT_FALSE (repository->deleteFolder (gone, false));
    // A failed deletion leaves the tree as it was, stale entry included.
    EXPECT_EQ (treeOfLibraryFolder (0), Paths { "Gone" });
}

// Deleting a library folder itself keeps it listed, without children.
TEST_F (LibraryRepositoryFixture, DeletingALibraryFolderKeepsItListed)
{
    const auto library = addFolder ("Library");
    // Made after adding and not rescanned; deleting the library folder must remove it from the
    // disk along with the folder.
    folderOnDisk ("Library/Sub");
    const auto other = addFolder ("Other");
    settle();

    EXPECT_TRUE (repository->deleteFolder (library, false));
    EXPECT_FALSE (library.exists());
    // The library folder stays listed in its place after its folder is gone.
    EXPECT_EQ (libraryFolders(), (pathsOf ({ library, other })));
    // Listed without children, since nothing remains on the disk below it.
    EXPECT_EQ (treeOfLibraryFolder (0), Paths());
    EXPECT_TRUE (broadcastArrives());
}

// Moving a subfolder to the trash keeps it, restorable, in the desktop's trash
// (a trash in a temporary home, never the real user's).
TEST_F (LibraryRepositoryFixture, MovesSubfoldersToTheTrash)
{
    // GLib reads these once, when GIO is first used in the process.
    const auto home = makeFolder (temp.getChildFile ("home"));
    // The data folder is named explicitly, so the trash location does not depend on GLib's default
    // under HOME.
    const auto dataHome = home.getChildFile (".local/share");
    // The scoped variables give back the old values when the test ends, leaving the rest of the
    // process unchanged.
    const wavebay::test::ScopedEnvironmentVariable homeVariable ("HOME", home.getFullPathName());
    const wavebay::test::ScopedEnvironmentVariable dataHomeVariable ("XDG_DATA_HOME", dataHome.getFullPathName());

    // If GLib settled on another data folder earlier, the trash would be elsewhere, so the test
    // skips instead of touching it.
    if (juce::File (juce::String::fromUTF8 (g_get_user_data_dir())) != dataHome)
        GTEST_SKIP() << "GIO was used earlier in this process and settled on the data folder "
                     << g_get_user_data_dir() << ", so this test would not use its own trash; "
                     << "run it in a process of its own (as CTest does)";

    const auto library = addFolder ("Library");
    const auto doomed = folderOnDisk ("Library/Doomed take");
    doomed.getChildFile ("take_1.wav").replaceWithText ("recording");
    repository->rescan();
    settle();

    // The true flag asks for the trash instead of deletion.
    EXPECT_TRUE (repository->deleteFolder (doomed, true));
    EXPECT_FALSE (doomed.exists());

    const auto trash = dataHome.getChildFile ("Trash");
    // The desktop trash keeps the folder with its contents under "files" and a matching
    // ".trashinfo" record under "info".
    EXPECT_EQ (trash.getChildFile ("files/Doomed take/take_1.wav").loadFileAsString(), "recording");
    EXPECT_TRUE (trash.getChildFile ("info/Doomed take.trashinfo").existsAsFile());
    // The trashed folder was the only one in the tree, so the tree is empty again.
    EXPECT_EQ (treeOfLibraryFolder (0), Paths());
    EXPECT_TRUE (broadcastArrives());
}

//==============================================================================
// Announcements made elsewhere: directories rescan, plain files and unknown folders do not.
TEST_F (LibraryRepositoryFixture, FollowsAnnouncementsOfOtherParts)
{
    // One tree with two subfolders and a plain file, which the announcements below change step by
    // step.
    const auto library = addFolder ("Library");
    makeFolders (library, { "Old", "Doomed" });
    const auto file = library.getChildFile ("take_1.wav");
    file.replaceWithText ("x");
    // The rescan takes in "Old" and "Doomed"; the file stays out of the tree.
    repository->rescan();
    settle();

    // The announcements come from the centre, as if other parts of the program had changed the
    // disk.
    auto& centre = globals->notificationCenter;

    struct Case
    {
        const char* description;
        std::function<void()> act;
        bool rescans;
        Paths tree;
    };

    // Cases run in order on the same tree, so each one starts from the state the previous one
    // left. Folders made without a rescan (Unannounced, Quiet, Later) only appear when a later
    // case rescans, so the expected trees show whether a rescan happened. One directory in an
    // announcement is enough, whatever else it lists.
    const std::vector<Case> cases {
        { "a created directory anywhere rescans",
          [&] { makeFolder (library.getChildFile ("New")); centre.notifyFilesDidCreate ({ file, disk.getChildFile ("nowhere"), library.getChildFile ("New") }); },
          true, { "Doomed", "New", "Old" } },
        { "a created file does not",
          [&] { makeFolder (library.getChildFile ("Unannounced")); centre.notifyFilesDidCreate ({ file }); },
          false, { "Doomed", "New", "Old" } },
        { "an empty array does nothing",
          [&] { centre.notifyFilesDidCreate ({}); centre.notifyFilesDidDelete ({}); centre.notifyFilesDidRename ({}); },
          false, { "Doomed", "New", "Old" } },
        { "a renamed directory rescans",
          [&] { library.getChildFile ("Old").moveFileTo (library.getChildFile ("Renamed"));
                // Announced as a rename from the old path to the new one; "Renamed" is a
                // directory, so it rescans and also picks up "Unannounced".
                centre.notifyFilesDidRename ({ FileRenamePair { library.getChildFile ("Old"), library.getChildFile ("Renamed") } }); },
          true, { "Doomed", "New", "Renamed", "Unannounced" } },
        { "a renamed file does not",
          [&] { makeFolder (library.getChildFile ("Quiet"));
                // Only a file is renamed, so "Quiet" stays out of the tree until the next rescan.
                file.moveFileTo (library.getChildFile ("take_2.wav"));
                // Both paths of the pair are files, so nothing is rescanned.
                centre.notifyFilesDidRename ({ FileRenamePair { file, library.getChildFile ("take_2.wav") } }); },
          false, { "Doomed", "New", "Renamed", "Unannounced" } },
        { "a deleted folder of the tree rescans",
          [&] { library.getChildFile ("Doomed").deleteRecursively(); centre.notifyFilesDidDelete ({ library.getChildFile ("Doomed") }); },
          true, { "New", "Quiet", "Renamed", "Unannounced" } },
        { "a deleted folder outside the tree does not",
          [&] { makeFolder (library.getChildFile ("Later")); centre.notifyFilesDidDelete ({ disk.getChildFile ("Elsewhere"), library.getChildFile ("take_2.wav") }); },
          false, { "New", "Quiet", "Renamed", "Unannounced" } },
        { "rewritten files never rescan",
          [&] { centre.notifyFilesDidChange ({ library, library.getChildFile ("take_2.wav") }); },
          false, { "New", "Quiet", "Renamed", "Unannounced" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Each case starts from a zero count, so the check below sees only its own broadcast.
        settle();
        // Performs the case's disk changes and announcement together.
        c.act();
        // Compared before any pumping, so any rescan has already happened inside the announcement;
        // only the broadcast comes later.
        EXPECT_EQ (treeOfLibraryFolder (0), c.tree);  // the handlers run inside the announcement

        // Rescanning cases must broadcast; the others must stay silent for the whole wait.
        if (c.rescans)
            EXPECT_TRUE (broadcastArrives());
        else
            EXPECT_TRUE (nothingBroadcast());
    }
}
