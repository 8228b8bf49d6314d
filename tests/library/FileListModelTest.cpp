#include "library/FileListModelImpl.h"
#include "app/SettingsKeys.h"
#include "WavFixtures.h"

#include "formats/AppAudioFormats.h"
#include "support/TestSupport.h"

using wavebay::test::ChangeCounter;

#include <fcntl.h>
#include <sys/stat.h>

using wavebay::test::TemporaryFolder;
using wavebay::test::WavShape;
using wavebay::test::writeWav;

namespace
{
    void setModificationTime (const juce::File& file, juce::int64 secondsSince1970)
    {
        const struct timespec times[2] { { (time_t) secondsSince1970, 0 }, { (time_t) secondsSince1970, 0 } };
        utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0);
    }

    // A model on its own settings file, with the program's formats.
    struct ModelFixture : public testing::Test
    {
        ModelFixture()
        {
            registerAppAudioFormats (globals->formatManager);
        }

        ~ModelFixture() override
        {
            model.reset();
            globals.reset();
        }

        FileListModelImpl& makeModel()
        {
            model = std::make_unique<FileListModelImpl> (*globals);
            return *model;
        }

        // Lists the folder and waits until every detail is read and the rows rebuilt.
        void listAndWait (const juce::File& folderToList)
        {
            model->setFolder (folderToList);
            ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! model->isLoading(); }));
        }

        juce::StringArray rowNames() const
        {
            juce::StringArray names;

            for (int i = 0; i < model->getNumListItems(); ++i)
                names.add (model->getListItem (i)->name);

            return names;
        }

        const FileListModel::ListItem* row (const juce::String& name) const
        {
            for (int i = 0; i < model->getNumListItems(); ++i)
                if (model->getListItem (i)->name == name)
                    return model->getListItem (i);

            return nullptr;
        }

        TemporaryFolder temp;
        juce::File folder = temp.getChildFile ("Recordings");
        std::unique_ptr<AppServices> globals = std::make_unique<AppServices> (temp.getChildFile ("settings.xml"));
        std::unique_ptr<FileListModelImpl> model;
    };
}

// Without settings: sorted by name ascending, no filter, empty history, grouping on, unsupported hidden, no recursion.
TEST_F (ModelFixture, DefaultsAndStoredSettings)
{
    auto& m = makeModel();
    EXPECT_EQ (m.getSortOrder(), (FileListModel::SortOrder { 1, true }));
    EXPECT_TRUE (m.getFilterText().isEmpty());
    EXPECT_TRUE (m.getFilterHistory().isEmpty());
    EXPECT_TRUE (m.getHandleMultiMono());
    EXPECT_FALSE (m.getShowUnsupportedFiles());
    EXPECT_FALSE (m.getRecurseSubfolders());
    EXPECT_EQ (m.getFolder(), juce::File());

    const std::vector<std::pair<juce::String, FileListModel::SortOrder>> orders {
        { "3", { 3, true } }, { "4,0", { 4, false } }, { "10,1", { 10, true } }, { "x", { 0, true } }
    };

    for (const auto& [stored, expected] : orders)
    {
        model.reset();
        globals->settings.setValue (SettingsKeys::fileListSortOrder, stored);
        EXPECT_EQ (makeModel().getSortOrder(), expected) << stored;
    }

    model.reset();
    globals->settings.setValue (SettingsKeys::fileListFilterHistory, "take\nscene 1\n\nabc");
    auto& restored = makeModel();
    EXPECT_EQ (restored.getFilterText(), "take");
    EXPECT_EQ (restored.getFilterHistory(), (juce::StringArray { "scene 1", "", "abc" }));
}

// Filter words, the history and its stored form.
TEST_F (ModelFixture, FilterAndHistory)
{
    writeWav (folder.getChildFile ("Take_01.wav"), {});
    writeWav (folder.getChildFile ("take_02.wav"), {});
    writeWav (folder.getChildFile ("scene 01.wav"), {});
    auto& m = makeModel();
    listAndWait (folder);
    EXPECT_EQ (m.getNumListItems(), 3);

    m.setFilterText ("take  01"); // two blanks: the words "take", "" and "01"
    EXPECT_EQ (rowNames(), juce::StringArray { "Take_01.wav" });

    m.setFilterText ("abc");
    m.setFilterText ("Abc");
    EXPECT_EQ (m.getFilterHistory(), (juce::StringArray { "Abc", "take  01" }));

    for (int i = 0; i < 11; ++i)
        m.setFilterText ("text " + juce::String (i));

    EXPECT_EQ (m.getFilterHistory().size(), 10);
    EXPECT_EQ (m.getFilterHistory()[0], "text 10");
    EXPECT_EQ (m.getFilterHistory()[9], "text 1");

    m.setFilterText ({});
    EXPECT_EQ (m.getNumListItems(), 3);
    EXPECT_EQ (m.getFilterHistory().size(), 10);
    EXPECT_TRUE (globals->settings.getValue (SettingsKeys::fileListFilterHistory).startsWith ("\ntext 10\ntext 9"));
}

// Every column sorts both ways by its key.
TEST_F (ModelFixture, SortsByEveryColumn)
{
    // Created in this order, a few milliseconds apart, so their birth times differ.
    writeWav (folder.getChildFile ("a.wav"), { 2, 24, false, 44100.0, 44100, "zebra" });           // 1 s
    juce::Thread::sleep (20);
    writeWav (folder.getChildFile ("b.wav"), { 1, 32, false, 96000.0, 48000, "apple" });           // 0.5 s, float
    juce::Thread::sleep (20);
    writeWav (folder.getChildFile ("c.wav"), { 6, 32, true, 48000.0, 96000, "mango" });            // 2 s, integer
    setModificationTime (folder.getChildFile ("a.wav"), 1700000300);
    setModificationTime (folder.getChildFile ("b.wav"), 1700000100);
    setModificationTime (folder.getChildFile ("c.wav"), 1700000200);

    auto& m = makeModel();
    listAndWait (folder);
    ASSERT_EQ (m.getNumListItems(), 3);

    std::vector<std::pair<int, juce::StringArray>> ascending {
        { FileListModel::nameColumn,         { "a.wav", "b.wav", "c.wav" } },
        { FileListModel::durationColumn,     { "b.wav", "a.wav", "c.wav" } },
        { FileListModel::sampleRateColumn,   { "a.wav", "c.wav", "b.wav" } },
        { FileListModel::sampleTypeColumn,   { "a.wav", "b.wav", "c.wav" } }, // 24-bit, 32-bit float, 32-bit integer
        { FileListModel::channelsColumn,     { "b.wav", "a.wav", "c.wav" } },
        { FileListModel::commentColumn,      { "b.wav", "c.wav", "a.wav" } },
        { FileListModel::dateModifiedColumn, { "b.wav", "c.wav", "a.wav" } },
        { FileListModel::sizeColumn,         { "b.wav", "a.wav", "c.wav" } },
    };

    if (row ("a.wav")->files[0]->creationTime > 0)
        ascending.push_back ({ FileListModel::dateCreatedColumn, { "a.wav", "b.wav", "c.wav" } });
    else
        std::cout << "[ note     ] this file system keeps no birth times: the Date Created column is not checked" << std::endl;

    for (const auto& [column, names] : ascending)
    {
        m.setSortOrder ({ column, true });
        EXPECT_EQ (rowNames(), names) << "column " << column;

        m.setSortOrder ({ column, false });
        juce::StringArray reversed;
        for (int i = names.size(); --i >= 0;)
            reversed.add (names[i]);
        EXPECT_EQ (rowNames(), reversed) << "column " << column << " descending";
        EXPECT_EQ (globals->settings.getValue (SettingsKeys::fileListSortOrder), juce::String (column) + ",0");
    }

    // Details as read.
    const auto* c = row ("c.wav");
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->totalChannels, 6);
    EXPECT_EQ (c->files[0]->bitsPerSample, 32);
    EXPECT_FALSE (c->files[0]->usesFloatingPointData);
    EXPECT_DOUBLE_EQ (c->files[0]->lengthInSeconds, 2.0);
    EXPECT_EQ (c->files[0]->comment, "mango");
    EXPECT_EQ (c->files[0]->modificationTime, 1700000200000LL);
    EXPECT_EQ (c->totalSize, folder.getChildFile ("c.wav").getSize());
}

// Which neighbours form multi-mono sets, and how the rows are named.
TEST_F (ModelFixture, GroupsMultiMonoSets)
{
    struct Case
    {
        const char* description;
        std::vector<std::pair<const char*, WavShape>> files;
        juce::StringArray rows;
    };

    const WavShape mono;
    const WavShape longer { 1, 16, false, 48000.0, 9600, {} };
    const WavShape otherRate { 1, 16, false, 44100.0, 4800, {} };
    const WavShape stereo { 2, 16, false, 48000.0, 4800, {} };

    const std::vector<Case> cases {
        { "two equal mono files", { { "take_1.wav", mono }, { "take_2.wav", mono } }, { "take_.wav" } },
        { "different lengths", { { "take_1.wav", mono }, { "take_2.wav", longer } }, { "take_1.wav", "take_2.wav" } },
        { "different rates", { { "take_1.wav", mono }, { "take_2.wav", otherRate } }, { "take_1.wav", "take_2.wav" } },
        { "TR1 to TR4", { { "take_TR1.wav", mono }, { "take_TR2.wav", mono }, { "take_TR3.wav", mono }, { "take_TR4.wav", mono } }, { "take_TR.wav" } },
        { "names that never join", { { "Take_1.WAV", mono }, { "take_123.wav", mono }, { "take1.wav", mono }, { "take_.wav", mono } },
          { "take_.wav", "Take_1.WAV", "take_123.wav", "take1.wav" } },
        { "a single member", { { "take_5.wav", mono } }, { "take_5.wav" } },
        { "a stereo neighbour", { { "take_1.wav", stereo }, { "take_2.wav", mono } }, { "take_1.wav", "take_2.wav" } },
        { "a name between members splits them", { { "take_1.wav", mono }, { "take_1b.wav", mono }, { "take_2.wav", mono } },
          { "take_1.wav", "take_1b.wav", "take_2.wav" } },
        { "different prefixes", { { "take_1.wav", mono }, { "take_TR2.wav", mono } }, { "take_1.wav", "take_TR2.wav" } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        folder.deleteRecursively();

        for (const auto& [name, shape] : testCase.files)
            writeWav (folder.getChildFile (name), shape);

        auto& m = makeModel();
        listAndWait (folder);
        EXPECT_EQ (rowNames(), testCase.rows);
        EXPECT_EQ (m.getNumFiles(), (int) testCase.files.size());
    }

    // Channels in natural order; the row sums sizes and channels.
    folder.deleteRecursively();
    for (const auto* name : { "take_10.wav", "take_2.wav", "take_1.wav" })
        writeWav (folder.getChildFile (name), mono);

    auto& m = makeModel();
    listAndWait (folder);
    ASSERT_EQ (m.getNumListItems(), 1);
    const auto* set = m.getListItem (0);
    EXPECT_EQ (set->name, "take_.wav");
    EXPECT_EQ (set->totalChannels, 3);
    EXPECT_EQ (set->files[0]->file.getFileName(), "take_1.wav");
    EXPECT_EQ (set->files[1]->file.getFileName(), "take_2.wav");
    EXPECT_EQ (set->files[2]->file.getFileName(), "take_10.wav");
    EXPECT_EQ (set->totalSize, 3 * folder.getChildFile ("take_1.wav").getSize());

    m.setHandleMultiMono (false);
    ASSERT_TRUE (wavebay::test::pumpUntil ([&m] { return ! m.isLoading(); }));
    EXPECT_EQ (m.getNumListItems(), 3);
}

// Unsupported files, recursion, hidden files, and two files whose names differ only in case.
TEST_F (ModelFixture, WhichFilesAreListed)
{
    writeWav (folder.getChildFile ("Take.wav"), {});
    writeWav (folder.getChildFile ("take.wav"), {});
    writeWav (folder.getChildFile ("day 2/inner.wav"), {});
    writeWav (folder.getChildFile (".hidden.wav"), {});
    folder.getChildFile ("notes.txt").replaceWithText ("not audio");

    auto& m = makeModel();
    listAndWait (folder);
    EXPECT_EQ (rowNames(), (juce::StringArray { "Take.wav", "take.wav" }));

    m.setShowUnsupportedFiles (true);
    ASSERT_TRUE (wavebay::test::pumpUntil ([&m] { return ! m.isLoading(); }));
    EXPECT_EQ (rowNames(), (juce::StringArray { "notes.txt", "Take.wav", "take.wav" }));
    EXPECT_FALSE (row ("notes.txt")->files[0]->hasAudioDetails());

    m.setRecurseSubfolders (true);
    ASSERT_TRUE (wavebay::test::pumpUntil ([&m] { return ! m.isLoading(); }));
    EXPECT_EQ (rowNames(), (juce::StringArray { "inner.wav", "notes.txt", "Take.wav", "take.wav" }));
    EXPECT_TRUE (globals->settings.getBoolValue (SettingsKeys::fileListRecurseSubfolders, false));

    // A folder that does not exist lists nothing.
    listAndWait (temp.getChildFile ("missing"));
    EXPECT_EQ (m.getNumListItems(), 0);
}

// Announced changes: created, deleted, renamed and rewritten files, in and out of the listed folder.
TEST_F (ModelFixture, FollowsAnnouncements)
{
    writeWav (folder.getChildFile ("a.wav"), {});
    auto& m = makeModel();
    listAndWait (folder);
    auto& centre = globals->notificationCenter;
    ChangeCounter changes;
    m.addChangeListener (&changes);

    const auto created = folder.getChildFile ("b.wav");
    writeWav (created, { 2, 24, false, 96000.0, 960, {} });
    const auto inSubfolder = folder.getChildFile ("sub/c.wav");
    writeWav (inSubfolder, {});
    centre.notifyFilesDidCreate ({ created, inSubfolder });
    EXPECT_EQ (rowNames(), (juce::StringArray { "a.wav", "b.wav" })); // at once, read on the message thread
    EXPECT_EQ (row ("b.wav")->totalChannels, 2);

    writeWav (created, { 1, 16, false, 48000.0, 480, {} });
    centre.notifyFilesDidChange ({ created });
    EXPECT_EQ (row ("b.wav")->totalChannels, 1);

    const auto renamed = folder.getChildFile ("renamed.wav");
    ASSERT_TRUE (created.moveFileTo (renamed));
    centre.notifyFilesDidRename ({ FileRenamePair { created, renamed } });
    EXPECT_EQ (rowNames(), (juce::StringArray { "a.wav", "renamed.wav" }));

    ASSERT_TRUE (renamed.deleteFile());
    centre.notifyFilesDidDelete ({ renamed });
    EXPECT_EQ (rowNames(), juce::StringArray { "a.wav" });

    EXPECT_TRUE (wavebay::test::pumpUntil ([&changes] { return changes.count > 0; }));

    // With recursion the file in the subfolder is listed when announced.
    m.setRecurseSubfolders (true);
    ASSERT_TRUE (wavebay::test::pumpUntil ([&m] { return ! m.isLoading(); }));
    ASSERT_TRUE (inSubfolder.deleteFile());
    centre.notifyFilesDidDelete ({ inSubfolder });
    writeWav (inSubfolder, {});
    centre.notifyFilesDidCreate ({ inSubfolder });
    EXPECT_EQ (rowNames(), (juce::StringArray { "a.wav", "c.wav" }));

    // 99 deletions are followed one by one; 100 list the folder again.
    juce::Array<juce::File> many;
    for (int i = 0; i < 99; ++i)
        many.add (folder.getChildFile ("gone " + juce::String (i) + ".wav"));

    centre.notifyFilesDidDelete (many);
    EXPECT_FALSE (m.isLoading());
    many.add (folder.getChildFile ("gone 99.wav"));
    centre.notifyFilesDidDelete (many);
    EXPECT_TRUE (m.isLoading());
    ASSERT_TRUE (wavebay::test::pumpUntil ([&m] { return ! m.isLoading(); }));
    EXPECT_EQ (rowNames(), (juce::StringArray { "a.wav", "c.wav" }));

    m.removeChangeListener (&changes);
}

// The shared corpus listed in place: every readable file's details, the take set as one row, comments of every format.
TEST_F (ModelFixture, ListsTheCorpus)
{
    const auto shared = wavebay::test::sharedFolder();

    if (shared == juce::File())
        GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to list";

    makeModel();
    listAndWait (shared.getChildFile ("corpus/generated"));

    const auto* take = row ("take_TR.wav");
    ASSERT_NE (take, nullptr);
    EXPECT_EQ (take->totalChannels, 4);
    EXPECT_EQ (take->files[3]->file.getFileName(), "take_TR4.wav");

    const std::vector<std::tuple<const char*, double, int, const char*>> expected {
        { "rf64_s16_stereo_44k1_sndfile.rf64", 0.0, 0, "" },          // ".rf64" is no registered extension: not listed
        { "flac_16_stereo_44k1.flac", 44100.0, 2, "flac vorbis comment" },
        { "ogg_vorbis_stereo_44k1.ogg", 44100.0, 2, "ogg comment" },
        { "wav_info_s16_stereo_44k1_sndfile.wav", 44100.0, 2, "A LIST/INFO comment written by libsndfile" },
        { "aiff_s24_stereo_48k_sox.aiff", 48000.0, 2, "Processed by SoX" },  // sox comments every AIFF it makes
        { "wav_6ch_s24_48k_ffmpeg_5.1.wav", 48000.0, 6, "" },
    };

    for (const auto& [name, rate, channels, comment] : expected)
    {
        SCOPED_TRACE (name);
        const auto* r = row (name);

        if (channels == 0)
        {
            EXPECT_EQ (r, nullptr);
            continue;
        }

        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->files[0]->sampleRate, rate);
        EXPECT_EQ (r->totalChannels, channels);
        EXPECT_EQ (r->files[0]->comment, juce::String::fromUTF8 (comment));
        EXPECT_GT (r->files[0]->modificationTime, 0);
    }

    // Broken files stay listed, without audio details.
    const auto* broken = row ("broken_no_data_chunk.wav");
    ASSERT_NE (broken, nullptr);
    EXPECT_FALSE (broken->files[0]->hasAudioDetails());
}
