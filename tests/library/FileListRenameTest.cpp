// Renaming, undoing and deleting the files of file list rows, on real WAV
// files in temporary folders, through the model's own announcements.

#include "library/FileListModelImpl.h"
#include "formats/WavAudioFormat.h"

#include "formats/AppAudioFormats.h"
#include "support/TestSupport.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <map>

using wavebay::test::TemporaryFolder;
using Context = FileListModel::RenameItemsContext;

// GLib's own answer to where the home folder and the user's data folder are.
extern "C" const char* g_get_home_dir();
// The trash fixture's SetUp compares both answers with the temporary home, because trash() looks
// for the trash in the data folder's Trash.
extern "C" const char* g_get_user_data_dir();

namespace
{
    // Writes a mono 48 kHz WAV file of 4800 frames through the program's
    // writer; the comment (the file's own name) makes every file's bytes differ.
    void writeWav (const juce::File& file)
    {
        // ASSERT_ in a void helper returns from the helper only; the calling test goes on and
        // fails later on the missing or short file.
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // JUCE's file output stream appends to a file that already exists, so the old file is
        // removed first and the writer starts from empty.
        file.deleteFile();

        juce::StringPairArray metadata;
        // contents() keys bytes by file name, so distinct bytes per file let a test see when a
        // renamed file carries another file's content.
        metadata.set ("ICMT", file.getFileName());

        juce::mod::WavAudioFormat format;
        // The arguments are 48000 Hz, one channel, 16 bits per sample and quality index 0; the
        // writer is handed the released stream.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 48000.0,
                                                                                 1, 16, metadata, 0));
        ASSERT_NE (writer, nullptr);
        // At 48000 frames per second, 4800 frames last a tenth of a second.
        juce::AudioBuffer<float> silence (1, 4800);
        silence.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, 4800));
    }

    juce::MemoryBlock readBytes (const juce::File& file)
    {
        // A fresh block stays empty when the file cannot be read, so a missing file reads as zero
        // bytes.
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Every name in the folder (links that point nowhere too), in natural order.
    juce::StringArray namesOnDisk (const juce::File& folder)
    {
        juce::StringArray names;

        // The search is not recursive, and findFilesAndDirectories lacks ignoreHiddenFiles, so
        // hidden names are listed too.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        // Natural order puts "take_2.wav" before "take_10.wav"; expected lists go through
        // sortedNaturally so both sides use the same order.
        names.sortNatural();
        return names;
    }

    // Takes the array by value and sorts the copy, so a caller's list keeps its order.
    juce::StringArray sortedNaturally (juce::StringArray names)
    {
        names.sortNatural();
        return names;
    }

    // "old name > new name" for each pair, for readable comparisons.
    juce::StringArray describe (const juce::Array<FileRenamePair>& pairs)
    {
        juce::StringArray lines;

        // The lines keep the order of the pairs, so comparing two descriptions also checks the
        // order of the renames.
        for (const auto& pair : pairs)
            lines.add (pair.oldFile.getFileName() + " > " + pair.newFile.getFileName());

        return lines;
    }

    // Records what is announced to all listeners.
    struct AnnouncementRecorder final : public AppNotificationCenter::NotificationListener
    {
        // Creations and changes are not recorded; the tests only count renames and deletes.
        void notificationFilesDidCreate (const juce::Array<juce::File>&) override {}
        void notificationFilesDidDelete (const juce::Array<juce::File>& files) override { deletes.push_back (files); }
        void notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs) override { renames.push_back (pairs); }
        void notificationFilesDidChange (const juce::Array<juce::File>&) override {}

        // listFreshFolder calls this after loading, so only the announcements caused by the step
        // under test are counted.
        void clear()
        {
            renames.clear();
            deletes.clear();
        }

        // One element per announcement, so size() counts announcements and each element holds one
        // announcement's pairs.
        std::vector<juce::Array<FileRenamePair>> renames;
        std::vector<juce::Array<juce::File>> deletes;
    };

    // Sets or clears the immutable attribute; false when the file system has none.
    bool setImmutable (const juce::File& file, bool immutable)
    {
        // A read-only descriptor is enough for the flag ioctls; a path that cannot be opened
        // reports false.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return false;

        int flags = 0;
        // The current flags are read first, so that only the immutable bit changes and every other
        // attribute flag is kept.
        auto ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

        if (ok)
        {
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            // Setting fails, and false is returned, on a file system without these flags or
            // without the right to change the immutable bit.
            ok = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }

        ::close (fd);
        return ok;
    }
}

//==============================================================================
// A model on its own settings file, with the program's formats, and a listener
// that records every announcement.
class FileListRename : public testing::Test
{
protected:
    // The formats go into the shared format manager before the model is made from the same
    // services, and the recorder is added at once, so it hears everything the model announces.
    FileListRename()
    {
        registerAppAudioFormats (globals->formatManager);
        model = std::make_unique<FileListModelImpl> (*globals);
        globals->notificationCenter.addListener (&recorder);
    }

    // Teardown runs in reverse dependency order: the recorder leaves the centre while it exists,
    // and the model, built from *globals, goes before the services.
    ~FileListRename() override
    {
        globals->notificationCenter.removeListener (&recorder);
        model.reset();
        globals.reset();
    }

    // Writes the files into a fresh folder, lists it and waits until every
    // detail is read and the sets are joined.
    void listFreshFolder (const juce::StringArray& names)
    {
        // Each call makes a new numbered folder ("Recordings 1", "Recordings 2", …), so the cases
        // of one test never see each other's files.
        folder = temp.getChildFile ("Recordings " + juce::String (++numFolders));

        for (const auto& name : names)
            writeWav (folder.getChildFile (name));

        model->setFolder (folder);
        // The helper fails if pumpUntil returns false, that is, if loading does not finish while
        // the message loop is pumped.
        ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! model->isLoading(); }));
        // Anything announced while listing is dropped here.
        recorder.clear();
    }

    // Names in list order; a set of numbered files shows as one row.
    juce::StringArray rowNames() const
    {
        juce::StringArray names;

        for (int i = 0; i < model->getNumListItems(); ++i)
            names.add (model->getListItem (i)->name);

        return names;
    }

    // Selects by row name, such as "take_.wav" for a set, adding each match as the one-row range
    // [i, i + 1); names with no row select nothing.
    juce::SparseSet<int> rowsNamed (const juce::StringArray& names) const
    {
        juce::SparseSet<int> rows;

        for (int i = 0; i < model->getNumListItems(); ++i)
            if (names.contains (model->getListItem (i)->name))
                rows.addRange ({ i, i + 1 });

        return rows;
    }

    // The range [0, count) covers every row; with no rows it is empty.
    juce::SparseSet<int> allRows() const
    {
        juce::SparseSet<int> rows;
        rows.addRange ({ 0, model->getNumListItems() });
        return rows;
    }

    // The bytes of every file in the folder, by name.
    std::map<juce::String, juce::MemoryBlock> contents() const
    {
        std::map<juce::String, juce::MemoryBlock> bytes;

        for (const auto& name : namesOnDisk (folder))
            bytes[name] = readBytes (folder.getChildFile (name));

        return bytes;
    }

    // Pumps the message loop a little, then expects these rows.
    void expectRows (const juce::StringArray& expected)
    {
        // Rows may update only when queued announcements are handled, hence the pumping; both
        // sides are sorted, so row order is not checked.
        wavebay::test::pumpFor (50);
        EXPECT_EQ (sortedNaturally (rowNames()), sortedNaturally (expected));
    }

    // Declared first, so it is destroyed last, after the services whose settings file lives inside
    // it.
    TemporaryFolder temp;
    // Each test gets its own services on a settings file in its own temporary folder.
    std::unique_ptr<AppServices> globals = std::make_unique<AppServices> (temp.getChildFile ("settings.xml"));
    std::unique_ptr<FileListModelImpl> model;
    AnnouncementRecorder recorder;
    juce::File folder;
    // Only counts up, so folder names stay unique within one test.
    int numFolders = 0;
};

// Batch renames and set renames: the new names on disk, the rows, the bytes
// that travel with each name, and one announcement of exactly the renames.
TEST_F (FileListRename, RenamesFilesAndSetsMemberByMember)
{
    // expectedFiles are the names on disk afterwards; expectedRows are the list rows, where a
    // renamed set still shows as one row.
    struct Case
    {
        const char* scenario;
        juce::StringArray files;
        juce::String prefix, target, replacement;
        juce::StringArray expectedFiles, expectedRows;
    };

    // Three files that differ only by their trailing number, listed as the single row
    // "take_TR.wav".
    const juce::StringArray set3 { "take_TR1.wav", "take_TR2.wav", "take_TR3.wav" };

    // Worked cases: replacing "take" in "take_take.wav" touches only the first one, giving
    // "song_take.wav"; replacing "take_TR" with "song" in "take_TR1.wav" gives "song_1.wav", and
    // the set's row becomes "song_.wav".
    const std::vector<Case> cases {
        { "a prefix alone", { "a.wav" }, "x", "", "", { "xa.wav" }, { "xa.wav" } },
        { "first occurrence only", { "take_take.wav" }, "", "take", "song", { "song_take.wav" }, { "song_take.wav" } },
        { "an empty target inserts at the start", { "a.wav" }, "", "", "new", { "newa.wav" }, { "newa.wav" } },
        { "letter case alone is a rename", { "take.wav" }, "", "take", "Take", { "Take.wav" }, { "Take.wav" } },
        { "a set's prefix replaced", set3, "", "take", "song",
          { "song_TR1.wav", "song_TR2.wav", "song_TR3.wav" }, { "song_TR.wav" } },
        { "a set renamed in place to song_TR", set3, "", "take_TR", "song_TR",
          { "song_TR1.wav", "song_TR2.wav", "song_TR3.wav" }, { "song_TR.wav" } },
        { "a set renamed in place to song", set3, "", "take_TR", "song",
          { "song_1.wav", "song_2.wav", "song_3.wav" }, { "song_.wav" } },
        { "a set with a prefix", { "take_1.wav", "take_2.wav" }, "x", "", "", { "xtake_1.wav", "xtake_2.wav" }, { "xtake_.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        // Each case lists a new folder, so it starts from its own files and with nothing recorded.
        listFreshFolder (c.files);
        const auto before = contents();

        // Preparing only plans: errors and pending renames are filled in, and the check after it
        // confirms no name on disk changed.
        const auto context = model->createRenameItemsContext (allRows(), c.prefix, c.target, c.replacement);
        ASSERT_NE (context, nullptr);
        EXPECT_EQ (context->errors, 0);
        EXPECT_TRUE (namesOnDisk (folder) == sortedNaturally (c.files)) << "preparing touches nothing";

        ASSERT_TRUE (model->renameItems (context));

        EXPECT_EQ (namesOnDisk (folder), sortedNaturally (c.expectedFiles));
        EXPECT_TRUE (context->failedRenames.isEmpty());

        // Each new name must hold exactly the bytes its old name held, which shows no two files
        // traded content.
        for (const auto& pair : context->doneRenames)
            EXPECT_EQ (readBytes (pair.newFile), before.at (pair.oldFile.getFileName())) << pair.newFile.getFileName();

        // One announcement for the whole batch, listing the renames in the order they were done,
        // and the done renames equal the planned ones.
        ASSERT_EQ (recorder.renames.size(), 1u);
        EXPECT_EQ (describe (recorder.renames[0]), describe (context->doneRenames));
        EXPECT_EQ (describe (context->doneRenames), describe (context->pendingRenames));
        EXPECT_TRUE (model->canUndoRenameItems());
        expectRows (c.expectedRows);
    }
}

// Files and a set renamed together, then undone: every name and every byte
// as before, the two announcements mirror images, and undo possible once.
TEST_F (FileListRename, UndoRestoresEveryNameOfAMixedSelection)
{
    // Five files but four rows, since "take_1.wav" and "take_2.wav" form the set row "take_.wav".
    listFreshFolder ({ "a.wav", "b.wav", "take_1.wav", "take_2.wav", "untouched.wav" });
    const auto before = contents();
    const auto namesBefore = namesOnDisk (folder);
    const auto rowsBefore = rowNames();
    ASSERT_EQ (sortedNaturally (rowsBefore), (juce::StringArray { "a.wav", "b.wav", "take_.wav", "untouched.wav" }));
    EXPECT_FALSE (model->canUndoRenameItems());

    // Selecting the set row renames both of its members, so three rows give four renames.
    const auto context = model->createRenameItemsContext (rowsNamed ({ "a.wav", "b.wav", "take_.wav" }), "day1 ", "", "");
    ASSERT_EQ (context->errors, 0);
    ASSERT_TRUE (model->renameItems (context));

    EXPECT_EQ (namesOnDisk (folder), (juce::StringArray { "day1 a.wav", "day1 b.wav", "day1 take_1.wav", "day1 take_2.wav", "untouched.wav" }));
    expectRows ({ "day1 a.wav", "day1 b.wav", "day1 take_.wav", "untouched.wav" });
    ASSERT_TRUE (model->canUndoRenameItems());

    ASSERT_TRUE (model->undoRenameItems());

    EXPECT_EQ (namesOnDisk (folder), namesBefore);
    EXPECT_TRUE (contents() == before) << "every file keeps its bytes";
    expectRows (rowsBefore);

    ASSERT_EQ (recorder.renames.size(), 2u);
    // The undo's announcement is expected in the same order as the rename's, with old and new
    // swapped in each pair.
    juce::Array<FileRenamePair> mirrored;

    for (const auto& pair : recorder.renames[0])
        mirrored.add ({ pair.newFile, pair.oldFile });

    EXPECT_EQ (describe (recorder.renames[1]), describe (mirrored));
    EXPECT_EQ (recorder.renames[0].size(), 4);

    // Only the last rename can be undone, once.
    EXPECT_FALSE (model->canUndoRenameItems());
    // A second undo returns false and announces nothing, as the unchanged count confirms.
    EXPECT_FALSE (model->undoRenameItems());
    EXPECT_EQ (recorder.renames.size(), 2u);
    EXPECT_EQ (namesOnDisk (folder), namesBefore);
}

// Names that cannot be used set their error flags, and nothing is renamed.
TEST_F (FileListRename, NameErrorsRenameNothing)
{
    // errors holds the context's flag value, compared exactly, so each case expects one flag only.
    struct Case
    {
        const char* scenario;
        juce::StringArray files, selected;
        juce::String prefix, target, replacement;
        int errors;
        std::function<void (const juce::File& folder)> prepare;
    };

    const auto nothing = [] (const juce::File&) {};

    // Worked cases: removing "a" from "a.wav" leaves only ".wav"; removing "k" sends both "ka.wav"
    // and "ak.wav" onto "a.wav"; prefix "a" sends "a.wav" onto "aa.wav", which exists even though
    // it is being renamed too.
    const std::vector<Case> cases {
        { "an empty name", { "a.wav" }, { "a.wav" }, "", "a", "", Context::emptyName, nothing },
        { "a colon", { "a.wav" }, { "a.wav" }, "", "a", "a:b", Context::invalidCharacter, nothing },
        { "a slash", { "a.wav" }, { "a.wav" }, "", "", "x/", Context::invalidCharacter, nothing },
        { "an empty name in one of two rows", { "a.wav", "b.wav" }, { "a.wav", "b.wav" }, "", "b", "", Context::emptyName, nothing },
        { "an existing file", { "a.wav", "b.wav" }, { "a.wav" }, "", "a", "b", Context::nameExists, nothing },
        { "an existing file with other letter case", { "a.wav", "B.wav" }, { "a.wav" }, "", "a", "B", Context::nameExists, nothing },
        { "a link that points nowhere", { "a.wav" }, { "a.wav" }, "", "a", "b", Context::nameExists,
          [] (const juce::File& f) { ASSERT_EQ (::symlink ("/nonexistent/b.wav", f.getChildFile ("b.wav").getFullPathName().toRawUTF8()), 0); } },
        { "two files onto one name", { "ka.wav", "ak.wav" }, { "ka.wav", "ak.wav" }, "", "k", "", Context::nameExists, nothing },
        { "a chain of names", { "a.wav", "aa.wav" }, { "a.wav", "aa.wav" }, "a", "", "", Context::nameExists, nothing },
        { "a set member onto an existing file", { "take_1.wav", "take_2.wav", "song_2.wav" }, { "take_.wav" }, "", "take", "song",
          Context::nameExists, nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        listFreshFolder (c.files);
        // Preparation runs after listing, so the dangling link exists on disk when the context is
        // made.
        c.prepare (folder);
        const auto namesBefore = namesOnDisk (folder);
        const auto rowsBefore = rowNames();

        const auto context = model->createRenameItemsContext (rowsNamed (c.selected), c.prefix, c.target, c.replacement);
        EXPECT_EQ (context->errors, c.errors);
        // A context with errors is refused outright: nothing is done, announced or made undoable.
        EXPECT_FALSE (model->renameItems (context));
        EXPECT_TRUE (context->doneRenames.isEmpty());
        EXPECT_EQ (namesOnDisk (folder), namesBefore);
        EXPECT_TRUE (recorder.renames.empty());
        EXPECT_FALSE (model->canUndoRenameItems());
        expectRows (rowsBefore);
    }
}

// A rename that fails half-way puts back every rename done before it, leaves
// every name as it was and announces nothing.
TEST_F (FileListRename, FailureHalfWayPutsEveryNameBack)
{
    struct Case
    {
        const char* scenario;
        std::function<void (const juce::File& folder)> sabotage;
    };

    // Both sabotages hit the third planned rename, "c.wav > xc.wav", after "a" and "b" were
    // already renamed.
    const std::vector<Case> cases {
        { "a new name taken after preparing",
          [] (const juce::File& f) { ASSERT_TRUE (f.getChildFile ("xc.wav").replaceWithText ("someone else's file")); } },
        { "a source gone after preparing",
          [] (const juce::File& f) { ASSERT_TRUE (f.getChildFile ("c.wav").moveFileTo (f.getChildFile ("elsewhere/c.wav"))); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        // The extra folder is made after listing; it counts among the names before, so the
        // moved-away "c.wav" in the second case stays accounted for.
        listFreshFolder ({ "a.wav", "b.wav", "c.wav", "d.wav" });
        ASSERT_TRUE (folder.getChildFile ("elsewhere").createDirectory().wasOk());

        const auto context = model->createRenameItemsContext (allRows(), "x", "", "");
        ASSERT_EQ (context->errors, 0);
        ASSERT_EQ (describe (context->pendingRenames), (juce::StringArray { "a.wav > xa.wav", "b.wav > xb.wav", "c.wav > xc.wav", "d.wav > xd.wav" }));

        c.sabotage (folder);
        const auto namesBefore = namesOnDisk (folder);
        const auto before = contents();

        EXPECT_FALSE (model->renameItems (context));

        EXPECT_EQ (namesOnDisk (folder), namesBefore);
        EXPECT_TRUE (contents() == before) << "every file keeps its bytes";
        // Only the pair that failed is reported; the two renames before it were put back, so none
        // count as done.
        EXPECT_EQ (describe (context->failedRenames), juce::StringArray { "c.wav > xc.wav" });
        EXPECT_TRUE (context->doneRenames.isEmpty());
        EXPECT_TRUE (recorder.renames.empty());
        EXPECT_FALSE (model->canUndoRenameItems());
        expectRows ({ "a.wav", "b.wav", "c.wav", "d.wav" });

        // A context is carried out once only.
        EXPECT_FALSE (model->renameItems (context));
        EXPECT_EQ (namesOnDisk (folder), namesBefore);
    }
}

// The undo of the last rename survives listing the same folder again and is
// forgotten when another folder is listed or someone else renames or deletes.
TEST_F (FileListRename, UndoIsForgottenWhenTheListMovesOn)
{
    struct Case
    {
        const char* scenario;
        std::function<void (FileListModelImpl&, AppNotificationCenter&, const juce::File& folder)> then;
        bool canUndo;
    };

    const std::vector<Case> cases {
        { "the same folder listed again", [] (FileListModelImpl& m, AppNotificationCenter&, const juce::File&) { m.refresh(); }, true },
        { "another folder listed", [] (FileListModelImpl& m, AppNotificationCenter&, const juce::File& f) { m.setFolder (f.getSiblingFile ("other")); }, false },
        { "someone else deletes a file", [] (FileListModelImpl&, AppNotificationCenter& centre, const juce::File& f)
          { centre.notifyFilesDidDelete ({ f.getSiblingFile ("other/x.wav") }); }, false },
        { "someone else renames a file", [] (FileListModelImpl&, AppNotificationCenter& centre, const juce::File& f)
          { centre.notifyFilesDidRename ({ FileRenamePair { f.getSiblingFile ("other/x.wav"), f.getSiblingFile ("other/y.wav") } }); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        listFreshFolder ({ "a.wav" });
        // Replacing "a" with "b" renames "a.wav" to "b.wav", which each case then tries to undo.
        ASSERT_TRUE (model->renameItems (model->createRenameItemsContext (allRows(), "", "a", "b")));
        ASSERT_TRUE (model->canUndoRenameItems());

        // Refreshing or listing another folder starts loading, so the wait below lets the model
        // settle before undo is checked.
        c.then (*model, globals->notificationCenter, folder);
        ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! model->isLoading(); }));

        EXPECT_EQ (model->canUndoRenameItems(), c.canUndo);
        EXPECT_EQ (model->undoRenameItems(), c.canUndo);
        // A possible undo restores "a.wav"; otherwise "b.wav" stays.
        EXPECT_EQ (namesOnDisk (folder), juce::StringArray { c.canUndo ? "a.wav" : "b.wav" });
    }
}

//==============================================================================
// Deleting moves files into a trash in a temporary home, never the real one.
class FileListRenameTrash : public FileListRename
{
protected:
    // One temporary home serves the whole suite, made before its first test and kept in a static
    // member.
    static void SetUpTestSuite() { home = std::make_unique<wavebay::test::TemporaryHome>(); }
    static void TearDownTestSuite() { home.reset(); }

    void SetUp() override
    {
        // As the message says, GIO settles on a home folder once per process; if that is not the
        // temporary home, the trash would be the real one, so the test is skipped before its body
        // runs.
        if (juce::File (juce::String::fromUTF8 (g_get_home_dir())) != home->get()
            || juce::File (juce::String::fromUTF8 (g_get_user_data_dir())) != home->dataHome())
            GTEST_SKIP() << "GIO was used earlier in this process and settled on the home folder "
                         << g_get_home_dir() << ", so this test would use the real trash; "
                         << "run it in a process of its own (as CTest does)";
    }

    // The trash of the freedesktop.org trash specification, under the data folder, holding "files"
    // and "info" with a ".trashinfo" entry per file.
    static juce::File trash() { return home->dataHome().getChildFile ("Trash"); }

    static inline std::unique_ptr<wavebay::test::TemporaryHome> home;
};

// Files go to the trash with their restore entries; a file that cannot be
// removed stays listed and is reported, and only what went is announced.
TEST_F (FileListRenameTrash, DeleteAnnouncesOnlyWhatWent)
{
    listFreshFolder ({ "a.wav", "b.wav", "c.wav", "d.wav" });
    const auto fileNamed = [this] (const char* name) { return folder.getChildFile (name); };

    // Starts with a stale entry, so the check that it ends empty shows deleteItems replaces the
    // list rather than adding to it.
    juce::Array<juce::File> notRemoved { fileNamed ("left from before.wav") };
    // true sends the files to the trash; the later call passes false and deletes them outright.
    EXPECT_TRUE (model->deleteItems (rowsNamed ({ "a.wav", "b.wav" }), true, &notRemoved));

    EXPECT_TRUE (notRemoved.isEmpty());
    ASSERT_EQ (recorder.deletes.size(), 1u);
    // Rows are removed from the highest down, so "b.wav" is announced before "a.wav".
    EXPECT_EQ (recorder.deletes[0], (juce::Array<juce::File> { fileNamed ("b.wav"), fileNamed ("a.wav") })) << "highest row first";

    for (const auto* name : { "a.wav", "b.wav" })
    {
        EXPECT_FALSE (fileNamed (name).exists()) << name;
        EXPECT_TRUE (trash().getChildFile ("files").getChildFile (name).existsAsFile()) << name;
        EXPECT_TRUE (trash().getChildFile ("info").getChildFile (juce::String (name) + ".trashinfo").existsAsFile()) << name;
    }

    expectRows ({ "c.wav", "d.wav" });

    // Without the trash; an immutable file cannot be removed even by root.
    // (Not tried through the trash: GIO leaks a little when trashing fails.)
    recorder.clear();
    const auto stuck = fileNamed ("c.wav");
    // canStick is false where the flag cannot be set; then both files go and the test is skipped
    // at the end.
    const auto canStick = setImmutable (stuck, true);
    const auto result = model->deleteItems (rowsNamed ({ "c.wav", "d.wav" }), false, &notRemoved);
    // The flag is cleared at once, so the temporary folder can be removed afterwards.
    setImmutable (stuck, false);

    // deleteItems returns false exactly when some file stayed.
    EXPECT_EQ (result, ! canStick);
    EXPECT_EQ (notRemoved, (canStick ? juce::Array<juce::File> { stuck } : juce::Array<juce::File>()));
    EXPECT_FALSE (fileNamed ("d.wav").exists());
    // Without the trash, "d.wav" is removed outright and never appears among the trashed files.
    EXPECT_FALSE (trash().getChildFile ("files/d.wav").exists());
    EXPECT_EQ (stuck.existsAsFile(), canStick);
    ASSERT_EQ (recorder.deletes.size(), 1u);
    // Only the files that really went are announced: "d.wav" alone when "c.wav" was stuck.
    EXPECT_EQ (recorder.deletes[0], (canStick ? juce::Array<juce::File> { fileNamed ("d.wav") }
                                              : juce::Array<juce::File> { stuck, fileNamed ("d.wav") }));
    expectRows (canStick ? juce::StringArray { "c.wav" } : juce::StringArray());

    // The skip comes after every check, so the part that did run still counts.
    if (! canStick)
        GTEST_SKIP() << "no immutable files here (file system or missing CAP_LINUX_IMMUTABLE): "
                        "a file that cannot be removed was not tried";
}
