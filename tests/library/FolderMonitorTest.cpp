#include "library/FolderMonitor.h"
#include "library/FileListModelImpl.h"
#include "library/LibraryRepositoryImpl.h"
#include "WavFixtures.h"

#include "formats/AppAudioFormats.h"
#include "ListRows.h"
#include "support/TestSupport.h"

#include <iostream>
#include <set>
#include <string>
#include <vector>

using wavebay::test::ChangeCounter;
using wavebay::test::makeFolder;
using wavebay::test::pumpFor;
using wavebay::test::pumpUntil;
using wavebay::test::runTool;
using wavebay::test::TemporaryFolder;
using wavebay::test::WavShape;
using wavebay::test::writeWav;

namespace
{
    // Two channels: no file of these tests joins another as a multi-mono set.
    const WavShape stereo { 2, 16, false, 48000.0, 4800, {} };

    // Everything announced through the centre, by the program or the monitor.
    struct Heard final : public AppNotificationCenter::NotificationListener
    {
        void notificationFilesDidCreate (const juce::Array<juce::File>& files) override { ++creates; created.addArray (files); }
        void notificationFilesDidDelete (const juce::Array<juce::File>& files) override { ++deletes; deleted.addArray (files); }
        void notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs) override { ++renames; renamed.addArray (pairs); }
        void notificationFilesDidChange (const juce::Array<juce::File>& files) override { ++changes; changed.addArray (files); }

        int total() const { return creates + deletes + renames + changes; }

        bool wasRenamed (const juce::File& from, const juce::File& to) const
        {
            for (const auto& pair : renamed)
                if (pair.oldFile == from && pair.newFile == to)
                    return true;

            return false;
        }

        void reset() { *this = Heard(); }

        int creates = 0, deletes = 0, renames = 0, changes = 0;
        juce::Array<juce::File> created, deleted, changed;
        juce::Array<FileRenamePair> renamed;
    };

    // Paths as plain strings, so that a failed comparison prints them.
    std::vector<std::string> pathsOf (const juce::Array<juce::File>& files)
    {
        std::vector<std::string> paths;

        for (const auto& file : files)
            paths.push_back (file.getFullPathName().toStdString());

        return paths;
    }

    void collectFolders (const FolderNode& node, juce::StringArray& paths)
    {
        paths.add (node.folder.getFullPathName());

        for (const auto* child : node.children)
            collectFolders (*child, paths);
    }

    // The repository, a file list model and the monitor over them, on one
    // settings file, with the program's formats.
    struct FolderMonitorTest : public testing::Test
    {
        FolderMonitorTest()
        {
            registerAppAudioFormats (services->formatManager);
            makeFolder (library);
            services->notificationCenter.addListener (&heard);
        }

        ~FolderMonitorTest() override
        {
            monitor.reset();
            model.reset();
            repository.reset();
            services->notificationCenter.removeListener (&heard);
            services.reset();
        }

        void start (FolderMonitor::Options options = {})
        {
            repository = std::make_unique<LibraryRepositoryImpl> (*services);
            model = std::make_unique<FileListModelImpl> (*services);
            monitor = std::make_unique<FolderMonitor> (services->notificationCenter, *repository, *model, options);
        }

        // Waits until the monitors stand on every given folder.
        bool watching (std::initializer_list<juce::File> folders)
        {
            return pumpUntil ([this, folders]
            {
                for (const auto& folder : folders)
                    if (! monitor->isWatching (folder))
                        return false;

                return monitor->isUpToDate();
            });
        }

        void addToLibrary (const juce::File& folder)
        {
            ASSERT_TRUE (repository->addLibraryFolder (folder, nullptr));
        }

        // Lists the folder, waits until it is read and until its monitor stands.
        void listAndWait (const juce::File& folder)
        {
            model->setFolder (folder);
            ASSERT_TRUE (pumpUntil ([this] { return ! model->isLoading(); }));
            ASSERT_TRUE (watching ({ folder }));
        }

        juce::StringArray rowNames() const                                 { return wavebay::test::rowNames (*model); }
        const FileListModel::ListItem* row (const juce::String& name) const { return wavebay::test::findRow (*model, name); }

        bool showsRows (const juce::StringArray& names) const
        {
            return ! model->isLoading() && rowNames() == names && model->getNumFiles() == names.size();
        }

        juce::StringArray treeFolders() const
        {
            juce::StringArray paths;

            for (const auto* node : repository->getLibraryFolders())
                collectFolders (*node, paths);

            return paths;
        }

        bool treeHas (const juce::File& folder) const { return treeFolders().contains (folder.getFullPathName()); }

        TemporaryFolder temp;
        juce::File library = temp.getChildFile ("Library");
        std::unique_ptr<AppServices> services = std::make_unique<AppServices> (temp.getChildFile ("settings.xml"));
        std::unique_ptr<LibraryRepositoryImpl> repository;
        std::unique_ptr<FileListModelImpl> model;
        std::unique_ptr<FolderMonitor> monitor;
        Heard heard;
    };
}

//==============================================================================
// 500 files copied in by another program reach the list, announced in a few batches only.
TEST_F (FolderMonitorTest, CopiedFilesReachTheListInAFewBatches)
{
    WAVEBAY_SKIP_WITHOUT_TOOL ("cp");

    const auto source = temp.getChildFile ("Card");
    const auto first = source.getChildFile ("take 0000.wav");
    writeWav (first, stereo);

    for (int i = 1; i < 500; ++i)
        ASSERT_TRUE (first.copyFileTo (source.getChildFile ("take " + juce::String (i).paddedLeft ('0', 4) + ".wav")));

    const auto listed = makeFolder (temp.getChildFile ("Copied"));
    start();
    listAndWait (listed);

    ChangeCounter modelChanges;
    model->dispatchPendingMessages();
    model->addChangeListener (&modelChanges);
    heard.reset();

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto copy = runTool ({ "cp", "-r", source.getFullPathName() + "/.", listed.getFullPathName() });
    ASSERT_TRUE (copy.succeeded()) << copy.output;
    const auto copied = juce::Time::getMillisecondCounterHiRes();

    ASSERT_TRUE (pumpUntil ([this] { return model->getNumListItems() == 500 && ! model->isLoading(); }, 60000))
        << model->getNumListItems() << " rows";
    const auto shown = juce::Time::getMillisecondCounterHiRes();

    std::set<juce::String> created;

    for (const auto& file : heard.created)
        created.insert (file.getFullPathName());

    EXPECT_EQ (created.size(), 500u);
    EXPECT_EQ (model->getNumFiles(), 500);
    EXPECT_LE (heard.creates, 4);
    EXPECT_LE (heard.changes, 4);
    EXPECT_EQ (heard.deletes + heard.renames, 0);

    std::cout << "[ measured ] 500 files copied in " << juce::roundToInt (copied - started) << " ms; "
              << heard.creates << " create and " << heard.changes << " change announcements, "
              << modelChanges.count << " model change messages; all 500 rows "
              << juce::roundToInt (shown - copied) << " ms after the copy ended" << std::endl;

    model->removeChangeListener (&modelChanges);
}

// A copy that goes on for seconds shows progress: rows come while it runs,
// in batches no more often than the longest delay allows.
TEST_F (FolderMonitorTest, ALongCopyShowsProgress)
{
    const auto listed = makeFolder (temp.getChildFile ("Slow"));
    start();
    listAndWait (listed);
    heard.reset();

    constexpr int numFiles = 50;
    int rowsWhileCopying = 0;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < numFiles; ++i)
    {
        writeWav (listed.getChildFile ("slow " + juce::String (i).paddedLeft ('0', 2) + ".wav"), stereo);
        rowsWhileCopying = model->getNumListItems();
        pumpFor (80);   // the pace of the copy; the message loop runs meanwhile
    }

    const auto copyMs = juce::Time::getMillisecondCounterHiRes() - started;
    ASSERT_TRUE (pumpUntil ([this] { return model->getNumListItems() == numFiles && ! model->isLoading(); }));

    EXPECT_GT (rowsWhileCopying, 0);
    EXPECT_GE (heard.creates, 2);
    EXPECT_LE (heard.creates, juce::roundToInt (copyMs / 1000.0) + 3);
    EXPECT_EQ (model->getNumFiles(), numFiles);

    std::cout << "[ measured ] a copy of " << numFiles << " files over " << juce::roundToInt (copyMs) << " ms: "
              << heard.creates << " create and " << heard.changes << " change announcements; "
              << rowsWhileCopying << " rows before the last file was written" << std::endl;
}

// Files deleted, renamed, rewritten in place and replaced from outside: the rows follow, once each.
TEST_F (FolderMonitorTest, FollowsFilesChangedByOtherPrograms)
{
    WAVEBAY_SKIP_WITHOUT_TOOL ("cp");
    WAVEBAY_SKIP_WITHOUT_TOOL ("mv");

    const auto listed = temp.getChildFile ("Listed");
    writeWav (listed.getChildFile ("a.wav"), stereo);
    writeWav (listed.getChildFile ("b.wav"), stereo);
    writeWav (listed.getChildFile ("c.wav"), stereo);
    start();
    listAndWait (listed);

    // Created.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    writeWav (listed.getChildFile ("n.wav"), stereo);
    ASSERT_TRUE (pumpUntil ([this] { return showsRows ({ "a.wav", "b.wav", "c.wav", "n.wav" }); })) << rowNames().joinIntoString (", ");
    std::cout << "[ measured ] a new file listed " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started)
              << " ms after it was written" << std::endl;

    // Deleted.
    ASSERT_TRUE (listed.getChildFile ("a.wav").deleteFile());
    ASSERT_TRUE (pumpUntil ([this] { return showsRows ({ "b.wav", "c.wav", "n.wav" }); })) << rowNames().joinIntoString (", ");
    EXPECT_TRUE (heard.deleted.contains (listed.getChildFile ("a.wav")));

    // Renamed.
    ASSERT_TRUE (listed.getChildFile ("b.wav").moveFileTo (listed.getChildFile ("d.wav")));
    ASSERT_TRUE (pumpUntil ([this] { return showsRows ({ "c.wav", "d.wav", "n.wav" }); })) << rowNames().joinIntoString (", ");
    EXPECT_TRUE (heard.wasRenamed (listed.getChildFile ("b.wav"), listed.getChildFile ("d.wav")));

    // Rewritten in place: the row gets the new details once the writer is done.
    const auto mono = temp.getChildFile ("mono.wav");
    writeWav (mono, { 1, 24, false, 44100.0, 44100, {} });
    const auto overwrite = runTool ({ "cp", mono.getFullPathName(), listed.getChildFile ("c.wav").getFullPathName() });
    ASSERT_TRUE (overwrite.succeeded()) << overwrite.output;
    ASSERT_TRUE (pumpUntil ([this] { return row ("c.wav") != nullptr && row ("c.wav")->totalChannels == 1; }));
    EXPECT_TRUE (heard.changed.contains (listed.getChildFile ("c.wav")));
    EXPECT_EQ (model->getNumFiles(), 3);

    // Replaced, as editors save: written under a hidden name, renamed over the file.
    const auto part = listed.getChildFile (".d.wav.part");
    writeWav (part, { 2, 16, false, 96000.0, 960, {} });
    const auto replace = runTool ({ "mv", part.getFullPathName(), listed.getChildFile ("d.wav").getFullPathName() });
    ASSERT_TRUE (replace.succeeded()) << replace.output;
    ASSERT_TRUE (pumpUntil ([this] { return row ("d.wav") != nullptr && row ("d.wav")->files[0]->sampleRate == 96000.0; }));
    EXPECT_TRUE (showsRows ({ "c.wav", "d.wav", "n.wav" })) << rowNames().joinIntoString (", ");

    // Hidden files stay out of the list; a later file shows that all before it was handled.
    writeWav (listed.getChildFile (".hidden.wav"), stereo);
    writeWav (listed.getChildFile ("e.wav"), stereo);
    ASSERT_TRUE (pumpUntil ([this] { return showsRows ({ "c.wav", "d.wav", "e.wav", "n.wav" }); })) << rowNames().joinIntoString (", ");

    for (const auto& file : heard.created)
        EXPECT_FALSE (file.getFileName().startsWithChar ('.')) << file.getFullPathName();
}

// Folders made, renamed and hidden in a library folder from outside: the tree follows.
TEST_F (FolderMonitorTest, TheTreeFollowsFoldersMadeOutside)
{
    makeFolder (library.getChildFile ("A/Sub"));
    makeFolder (library.getChildFile ("A B"));   // between "A" and "A/Sub" in the order of paths
    start();
    addToLibrary (library);
    ASSERT_TRUE (watching ({ library, library.getChildFile ("A/Sub"), library.getChildFile ("A B") }));

    // A new subfolder, made with its own subfolders at once.
    const auto deep = library.getChildFile ("B/C/D");
    makeFolder (deep);
    ASSERT_TRUE (pumpUntil ([this, deep] { return treeHas (deep); })) << treeFolders().joinIntoString ("\n");
    ASSERT_TRUE (watching ({ library.getChildFile ("B"), library.getChildFile ("B/C"), deep }));

    // One more below the new ones.
    makeFolder (deep.getChildFile ("E"));
    ASSERT_TRUE (pumpUntil ([this, deep] { return treeHas (deep.getChildFile ("E")); })) << treeFolders().joinIntoString ("\n");

    // Renamed.
    ASSERT_TRUE (library.getChildFile ("A").moveFileTo (library.getChildFile ("A2")));
    ASSERT_TRUE (pumpUntil ([this] { return treeHas (library.getChildFile ("A2")) && ! treeHas (library.getChildFile ("A")); }))
        << treeFolders().joinIntoString ("\n");
    ASSERT_TRUE (watching ({ library.getChildFile ("A2"), library.getChildFile ("A2/Sub") }));
    EXPECT_FALSE (monitor->isWatching (library.getChildFile ("A")));
    EXPECT_FALSE (monitor->isWatching (library.getChildFile ("A/Sub")));
    EXPECT_TRUE (monitor->isWatching (library.getChildFile ("A B")));

    // A hidden folder is neither shown nor watched.
    makeFolder (library.getChildFile (".cache"));
    makeFolder (library.getChildFile ("Z"));
    ASSERT_TRUE (pumpUntil ([this] { return treeHas (library.getChildFile ("Z")); }));
    EXPECT_FALSE (treeHas (library.getChildFile (".cache")));
    EXPECT_FALSE (monitor->isWatching (library.getChildFile (".cache")));
}

// The listed folder deleted, or moved away as a file manager's trash does:
// the list empties, the tree loses it, the monitors below it go.
TEST_F (FolderMonitorTest, AListedFolderDeletedOrMovedAway)
{
    const auto session = library.getChildFile ("Session");
    writeWav (session.getChildFile ("x.wav"), stereo);
    writeWav (session.getChildFile ("y.wav"), stereo);
    makeFolder (session.getChildFile ("Inner"));
    const auto other = library.getChildFile ("Other");
    writeWav (other.getChildFile ("z.wav"), stereo);

    start();
    addToLibrary (library);
    listAndWait (session);
    ASSERT_TRUE (watching ({ session.getChildFile ("Inner"), other }));
    ASSERT_EQ (model->getNumListItems(), 2);

    ASSERT_TRUE (session.deleteRecursively());
    ASSERT_TRUE (pumpUntil ([this, session] { return model->getNumListItems() == 0 && ! treeHas (session); }))
        << rowNames().joinIntoString (", ");
    EXPECT_EQ (model->getFolder(), session);
    EXPECT_TRUE (pumpUntil ([this, session] { return ! monitor->isWatching (session.getChildFile ("Inner")); }));

    listAndWait (other);
    ASSERT_EQ (model->getNumListItems(), 1);
    const auto trash = makeFolder (temp.getChildFile ("Trash"));
    ASSERT_TRUE (other.moveFileTo (trash.getChildFile ("Other")));
    ASSERT_TRUE (pumpUntil ([this, other] { return model->getNumListItems() == 0 && ! treeHas (other); }))
        << rowNames().joinIntoString (", ");

    // Put back, as a restore from the trash does: the tree shows it again.
    ASSERT_TRUE (trash.getChildFile ("Other").moveFileTo (other));
    ASSERT_TRUE (pumpUntil ([this, other] { return treeHas (other); }));
}

// A file that becomes a folder of the same name leaves the list and joins the tree.
TEST_F (FolderMonitorTest, AFileReplacedByAFolder)
{
    const auto takes = library.getChildFile ("Takes");
    writeWav (takes.getChildFile ("x.wav"), stereo);
    writeWav (takes.getChildFile ("y.wav"), stereo);

    start();
    addToLibrary (library);
    listAndWait (takes);

    ASSERT_TRUE (takes.getChildFile ("x.wav").deleteFile());
    makeFolder (takes.getChildFile ("x.wav"));
    ASSERT_TRUE (pumpUntil ([this, takes] { return showsRows ({ "y.wav" }) && treeHas (takes.getChildFile ("x.wav")); }))
        << rowNames().joinIntoString (", ");
}

// While the list takes in subfolders, folders copied in bring their files and
// folders moved away take theirs along.
TEST_F (FolderMonitorTest, ARecursiveListFollowsItsSubfolders)
{
    WAVEBAY_SKIP_WITHOUT_TOOL ("cp");

    const auto listed = temp.getChildFile ("Deep");
    writeWav (listed.getChildFile ("Day1/a.wav"), stereo);

    start();
    model->setRecurseSubfolders (true);
    listAndWait (listed);
    ASSERT_TRUE (watching ({ listed.getChildFile ("Day1") }));
    ASSERT_TRUE (showsRows ({ "a.wav" }));

    const auto source = temp.getChildFile ("Day2");
    writeWav (source.getChildFile ("b.wav"), stereo);
    writeWav (source.getChildFile ("c.wav"), stereo);
    writeWav (source.getChildFile ("Inner/d.wav"), stereo);
    const auto copy = runTool ({ "cp", "-r", source.getFullPathName(), listed.getChildFile ("Day2").getFullPathName() });
    ASSERT_TRUE (copy.succeeded()) << copy.output;
    ASSERT_TRUE (pumpUntil ([this] { return showsRows ({ "a.wav", "b.wav", "c.wav", "d.wav" }); })) << rowNames().joinIntoString (", ");
    ASSERT_TRUE (watching ({ listed.getChildFile ("Day2/Inner") }));

    ASSERT_TRUE (listed.getChildFile ("Day1").moveFileTo (temp.getChildFile ("Elsewhere")));
    ASSERT_TRUE (pumpUntil ([this] { return showsRows ({ "b.wav", "c.wav", "d.wav" }); })) << rowNames().joinIntoString (", ");

    // A file written later into the moved-in subfolder's own subfolder.
    writeWav (listed.getChildFile ("Day2/Inner/e.wav"), stereo);
    ASSERT_TRUE (pumpUntil ([this] { return showsRows ({ "b.wav", "c.wav", "d.wav", "e.wav" }); })) << rowNames().joinIntoString (", ");
}

// The program's own operations are announced by the program: what the
// monitors see of them is not announced again, so the list keeps its rows
// and the last rename can still be undone.
TEST_F (FolderMonitorTest, TheProgramsOwnChangesAreAnnouncedOnce)
{
    const auto takes = library.getChildFile ("Takes");
    writeWav (takes.getChildFile ("a.wav"), stereo);
    writeWav (takes.getChildFile ("c.wav"), stereo);

    start();
    addToLibrary (library);
    listAndWait (takes);
    ASSERT_TRUE (showsRows ({ "a.wav", "c.wav" }));

    ChangeCounter repositoryChanges;
    repository->addChangeListener (&repositoryChanges);

    juce::SparseSet<int> cRow;
    cRow.addRange ({ 1, 2 });
    ASSERT_TRUE (model->deleteItems (cRow, false, nullptr));

    juce::SparseSet<int> aRow;
    aRow.addRange ({ 0, 1 });
    ASSERT_TRUE (model->renameItems (model->createRenameItemsContext (aRow, "", "a", "b")));
    ASSERT_TRUE (repository->createFolder (library, "New"));
    ASSERT_TRUE (showsRows ({ "b.wav" }));
    ASSERT_TRUE (model->canUndoRenameItems());

    ChangeCounter modelChanges;
    model->dispatchPendingMessages();
    model->addChangeListener (&modelChanges);
    heard.reset();

    // A file from outside, made after them: once it is listed, everything the
    // monitors saw before it has been handled.
    writeWav (takes.getChildFile ("marker.wav"), stereo);
    ASSERT_TRUE (pumpUntil ([this] { return showsRows ({ "b.wav", "marker.wav" }); })) << rowNames().joinIntoString (", ");

    EXPECT_EQ (heard.creates, 1);
    EXPECT_EQ (pathsOf (heard.created), pathsOf ({ takes.getChildFile ("marker.wav") }));
    EXPECT_EQ (heard.deletes + heard.renames, 0);
    EXPECT_TRUE (model->canUndoRenameItems());
    EXPECT_EQ (repositoryChanges.count, 1);    // the rescan for the new folder, once
    EXPECT_EQ (modelChanges.count, 1);         // the marker's row

    model->removeChangeListener (&modelChanges);
    repository->removeChangeListener (&repositoryChanges);
}

// Destroyed while events are on their way: nothing is announced afterwards.
TEST_F (FolderMonitorTest, NothingIsAnnouncedAfterDestruction)
{
    const auto listed = makeFolder (temp.getChildFile ("Listed"));
    FolderMonitor::Options options;
    start (options);
    listAndWait (listed);
    heard.reset();

    // Still gathering.
    writeWav (listed.getChildFile ("early.wav"), stereo);
    monitor.reset();
    pumpFor (options.quietPeriodMs + 1000);
    EXPECT_EQ (heard.total(), 0);

    // Handed over, waiting for the message loop, which does not run meanwhile.
    monitor = std::make_unique<FolderMonitor> (services->notificationCenter, *repository, *model, options);
    ASSERT_TRUE (watching ({ listed }));
    writeWav (listed.getChildFile ("late.wav"), stereo);
    juce::Thread::sleep (options.quietPeriodMs + 700);
    monitor.reset();
    pumpFor (500);
    EXPECT_EQ (heard.total(), 0);
    EXPECT_EQ (model->getNumListItems(), 0);
}

// More folders than the limit: the rest is not watched; nothing breaks, and
// the monitors go with the library.
TEST_F (FolderMonitorTest, ManyFoldersStopAtTheLimit)
{
    for (int i = 0; i < 100; ++i)
        makeFolder (library.getChildFile ("Folder " + juce::String (i)));

    FolderMonitor::Options options;
    options.maxWatchedFolders = 40;
    start (options);
    addToLibrary (library);
    ASSERT_TRUE (watching ({ library }));
    EXPECT_EQ (monitor->getNumWatchedFolders(), 40);

    // The library folder itself is watched first: what appears in it still shows.
    makeFolder (library.getChildFile ("New"));
    ASSERT_TRUE (pumpUntil ([this] { return treeHas (library.getChildFile ("New")); }));
    ASSERT_TRUE (pumpUntil ([this] { return monitor->isUpToDate(); }));
    EXPECT_EQ (monitor->getNumWatchedFolders(), 40);

    repository->clearLibraryFolders();
    EXPECT_TRUE (pumpUntil ([this] { return monitor->getNumWatchedFolders() == 0; }));
}
