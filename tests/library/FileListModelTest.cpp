#include "library/FileListModelImpl.h"
#include "app/SettingsKeys.h"
#include "WavFixtures.h"

#include "formats/AppAudioFormats.h"
#include "ListRows.h"
#include "support/TestSupport.h"

using wavebay::test::ChangeCounter;

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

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

        juce::StringArray rowNames() const                                 { return wavebay::test::rowNames (*model); }
        const FileListModel::ListItem* row (const juce::String& name) const { return wavebay::test::findRow (*model, name); }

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
        { "rf64_s16_stereo_44k1_sndfile.rf64", 44100.0, 2, "" },      // ".rf64" is listed as WAV
        { "bwf_bext_s24_stereo_48k_ffmpeg.wav", 48000.0, 2, "Corpus BWF test: ffmpeg bext" },   // no INFO: the bext description
        { "rf64_bext_s16_stereo_48k_ffmpeg_always.wav", 48000.0, 2, "RF64 with bext" },
        { "bwf_bext_info_s16_stereo_44k1_sndfile.wav", 44100.0, 2, "Corpus comment: both bext and LIST/INFO" },  // INFO wins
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

// Many rows with equal keys: every column orders them by name (natural order,
// ascending whatever the direction), and the same column always gives the same
// order, whichever order the rows were in before.
TEST_F (ModelFixture, EqualKeysAreOrderedByName)
{
    constexpr int numFiles = 2000;
    const int lengths[] { 480, 960, 1440 };
    const char* comments[] { "", "boom", "wind" };

    juce::StringArray names;

    for (int i = 0; i < numFiles; ++i)
    {
        // Written in a scrambled order, named so that natural order differs from plain text order.
        const auto number = (i * 7919) % numFiles;
        const auto file = folder.getChildFile ("take " + juce::String (number) + ".wav");
        writeWav (file, { 1, 16, false, 48000.0, lengths[number % 3], comments[number % 3] });
        setModificationTime (file, 1700000000 + number % 2);
        names.add (file.getFileName());
    }

    auto& m = makeModel();
    listAndWait (folder);
    ASSERT_EQ (m.getNumListItems(), numFiles);

    using Item = FileListModel::FileItem;
    const auto keyOrder = [] (int column, const Item& a, const Item& b) -> int
    {
        const auto order = [] (auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };

        switch (column)
        {
            case FileListModel::durationColumn:     return order (a.lengthInSeconds, b.lengthInSeconds);
            case FileListModel::sampleRateColumn:   return order (a.sampleRate, b.sampleRate);
            case FileListModel::sampleTypeColumn:   return order (a.bitsPerSample, b.bitsPerSample);
            case FileListModel::channelsColumn:     return order (a.numChannels, b.numChannels);
            case FileListModel::commentColumn:      return juce::jlimit (-1, 1, a.comment.compareNatural (b.comment));
            case FileListModel::dateModifiedColumn: return order (a.modificationTime, b.modificationTime);
            case FileListModel::sizeColumn:         return order (a.fileSize, b.fileSize);
            default:                                return 0;
        }
    };

    const int columns[] { FileListModel::durationColumn, FileListModel::sampleRateColumn, FileListModel::sampleTypeColumn,
                          FileListModel::channelsColumn, FileListModel::commentColumn, FileListModel::dateModifiedColumn,
                          FileListModel::sizeColumn };

    std::map<std::pair<int, bool>, juce::StringArray> firstOrder;

    // Twice round all columns: the second round sorts rows that come in another order.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto column : columns)
        {
            for (const auto forwards : { true, false })
            {
                SCOPED_TRACE ("column " + juce::String (column) + (forwards ? " ascending" : " descending") + ", round " + juce::String (round));
                m.setSortOrder ({ column, forwards });
                const auto order = rowNames();
                auto numTies = 0;

                for (int i = 0; i + 1 < m.getNumListItems(); ++i)
                {
                    const auto& a = *m.getListItem (i);
                    const auto& b = *m.getListItem (i + 1);
                    const auto byKey = keyOrder (column, *a.files[0], *b.files[0]);
                    ASSERT_LE (forwards ? byKey : -byKey, 0) << a.name << " before " << b.name;

                    if (byKey == 0)
                    {
                        ++numTies;
                        ASSERT_LT (a.name.compareNatural (b.name), 0) << a.name << " before " << b.name;
                    }
                }

                EXPECT_GT (numTies, numFiles / 2);

                if (round == 0)
                    firstOrder[std::make_pair (column, forwards)] = order;
                else
                    EXPECT_TRUE (order == firstOrder[std::make_pair (column, forwards)]);
            }
        }

        m.setSortOrder ({ FileListModel::nameColumn, true });
        EXPECT_EQ (rowNames()[0], "take 0.wav");
        EXPECT_EQ (rowNames()[2], "take 2.wav");
        EXPECT_EQ (rowNames()[10], "take 10.wav");
    }

    // Rows that come in one by one take the same places as a full sort gives them.
    m.setSortOrder ({ FileListModel::durationColumn, false });
    const auto sorted = rowNames();
    listAndWait (folder);
    EXPECT_TRUE (rowNames() == sorted);
}

// The words of the filter filter only while the filter is applied; the text
// and its history stay while it is not.
TEST_F (ModelFixture, FilterAppliesOnlyWhileApplied)
{
    for (const auto* name : { "take one.wav", "take two.wav", "scene.wav" })
        writeWav (folder.getChildFile (name), {});

    auto& m = makeModel();
    EXPECT_TRUE (m.isFilterApplied());
    listAndWait (folder);
    m.setFilterText ("take");
    EXPECT_EQ (rowNames(), (juce::StringArray { "take one.wav", "take two.wav" }));

    ChangeCounter changes;
    m.addChangeListener (&changes);
    m.setFilterApplied (false);
    EXPECT_FALSE (m.isFilterApplied());
    EXPECT_EQ (rowNames(), (juce::StringArray { "scene.wav", "take one.wav", "take two.wav" }));
    EXPECT_EQ (m.getFilterText(), "take");
    EXPECT_EQ (m.getFilterHistory(), juce::StringArray { "take" });
    EXPECT_TRUE (wavebay::test::pumpUntil ([&changes] { return changes.count > 0; }));

    // Listing again, and new words, while it is not applied.
    listAndWait (folder);
    EXPECT_EQ (m.getNumListItems(), 3);
    m.setFilterText ("two");
    EXPECT_EQ (m.getNumListItems(), 3);

    m.setFilterApplied (true);
    EXPECT_EQ (rowNames(), juce::StringArray { "take two.wav" });
    m.removeChangeListener (&changes);
}

// Files named ".rf64" are listed as WAV files without "show unsupported
// files": an RF64 file (ds64 chunk, 32-bit sizes set to all ones) written by
// hand, in either letter case.
TEST_F (ModelFixture, ListsRf64Files)
{
    const auto writeRf64 = [] (const juce::File& file, int frames)
    {
        juce::MemoryOutputStream out;
        const auto dataBytes = (juce::int64) frames * 2;
        out.write ("RF64", 4);
        out.writeInt (-1);
        out.write ("WAVEds64", 8);
        out.writeInt (28);
        out.writeInt64 (4 + 36 + 24 + 8 + dataBytes);   // RIFF size
        out.writeInt64 (dataBytes);                     // data size
        out.writeInt64 (frames);                        // sample count
        out.writeInt (0);                               // no table
        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort (1);          // integer PCM
        out.writeShort (1);          // mono
        out.writeInt (48000);
        out.writeInt (48000 * 2);
        out.writeShort (2);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt (-1);

        for (int i = 0; i < frames; ++i)
            out.writeShort ((short) i);

        file.getParentDirectory().createDirectory();
        return file.replaceWithData (out.getData(), out.getDataSize());
    };

    ASSERT_TRUE (writeRf64 (folder.getChildFile ("take.rf64"), 4800));
    ASSERT_TRUE (writeRf64 (folder.getChildFile ("LOUD.RF64"), 9600));
    folder.getChildFile ("notes.txt").replaceWithText ("not audio");

    EXPECT_NE (globals->formatManager.findFormatForFileExtension (".rf64"), nullptr);
    EXPECT_EQ (globals->formatManager.findFormatForFileExtension (".rf64"), globals->formatManager.findFormatForFileExtension (".wav"));

    auto& m = makeModel();
    ASSERT_FALSE (m.getShowUnsupportedFiles());
    listAndWait (folder);
    EXPECT_EQ (rowNames(), (juce::StringArray { "LOUD.RF64", "take.rf64" }));

    for (const auto& [name, seconds] : { std::pair { "take.rf64", 0.1 }, std::pair { "LOUD.RF64", 0.2 } })
    {
        const auto* r = row (name);
        ASSERT_NE (r, nullptr) << name;
        EXPECT_TRUE (r->files[0]->hasAudioDetails()) << name;
        EXPECT_EQ (r->files[0]->sampleRate, 48000.0) << name;
        EXPECT_DOUBLE_EQ (r->files[0]->lengthInSeconds, seconds) << name;
    }
}

// Rows whose files changed under them: a file replaced by a folder of its
// name, and a listed folder deleted or made unreadable. Nothing crashes, and
// nothing the rows no longer show is removed or reported as gone.
TEST_F (ModelFixture, RowsWhoseFilesChangedUnderThem)
{
    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        writeWav (folder.getChildFile (name), {});

    auto& m = makeModel();
    listAndWait (folder);
    auto& centre = globals->notificationCenter;

    struct DeleteLog final : public AppNotificationCenter::NotificationListener
    {
        void notificationFilesDidCreate (const juce::Array<juce::File>&) override {}
        void notificationFilesDidDelete (const juce::Array<juce::File>& files) override { deleted.addArray (files); }
        void notificationFilesDidRename (const juce::Array<FileRenamePair>&) override {}
        void notificationFilesDidChange (const juce::Array<juce::File>&) override {}
        juce::Array<juce::File> deleted;
    } log;

    centre.addListener (&log);

    const auto rowsNamed = [this] (const juce::String& name)
    {
        juce::SparseSet<int> rows;
        const auto index = rowNames().indexOf (name);

        if (index >= 0)
            rows.addRange ({ index, index + 1 });

        return rows;
    };

    // b.wav becomes an (empty) folder: the row stays, is read again as unreadable, and is never deleted.
    const auto b = folder.getChildFile ("b.wav");
    ASSERT_TRUE (b.deleteFile());
    ASSERT_TRUE (b.createDirectory().wasOk());
    centre.notifyFilesDidChange ({ b });
    ASSERT_NE (row ("b.wav"), nullptr);
    EXPECT_FALSE (row ("b.wav")->files[0]->hasAudioDetails());
    EXPECT_TRUE (row ("b.wav")->files[0]->detailsRead);

    juce::Array<juce::File> notRemoved;
    EXPECT_FALSE (m.deleteItems (rowsNamed ("b.wav"), false, &notRemoved));
    EXPECT_EQ (notRemoved, juce::Array<juce::File> { b });
    EXPECT_TRUE (b.isDirectory());
    EXPECT_TRUE (log.deleted.isEmpty());

    // The listed folder made unreadable (only for a user the permissions stop).
    if (::geteuid() != 0)
    {
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0), 0);
        EXPECT_FALSE (m.deleteItems (rowsNamed ("c.wav"), false, &notRemoved));
        EXPECT_EQ (notRemoved, juce::Array<juce::File> { folder.getChildFile ("c.wav") });
        EXPECT_TRUE (log.deleted.isEmpty()) << "a file that could not be looked at is not gone";
        EXPECT_NE (row ("c.wav"), nullptr);

        const auto context = m.createRenameItemsContext (rowsNamed ("c.wav"), "x", "", "");
        EXPECT_FALSE (m.renameItems (context));
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
        EXPECT_TRUE (folder.getChildFile ("c.wav").existsAsFile());
    }
    else
    {
        std::cout << "[ note     ] running as root, whom permissions do not stop: an unreadable folder was not tried" << std::endl;
    }

    // The listed folder deleted: a rename fails and changes nothing, a delete finds the file gone.
    ASSERT_TRUE (folder.deleteRecursively());
    const auto context = m.createRenameItemsContext (rowsNamed ("a.wav"), "x", "", "");
    ASSERT_EQ (context->errors, 0);
    EXPECT_FALSE (m.renameItems (context));
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (m.deleteItems (rowsNamed ("a.wav"), false, &notRemoved));
    EXPECT_EQ (log.deleted, juce::Array<juce::File> { folder.getChildFile ("a.wav") });
    EXPECT_EQ (row ("a.wav"), nullptr);
    m.refresh();
    EXPECT_EQ (m.getNumListItems(), 0);

    centre.removeListener (&log);
}

namespace
{
    // A folder of this many files or more is put in path order off the message thread.
    constexpr int filesOfALargeFolder = 540;

    // Writes a folder large enough to be put in path order in the background:
    // 30 sets of three ("shot 7_1.wav" ... "_3"), 10 sets split by a name
    // between their members ("cut 3_1.wav", "cut 3_1b.wav", "cut 3_2.wav"),
    // 10 pairs of different lengths ("odd 4_1.wav", "odd 4_2.wav") and 400
    // stereo files ("amb 123.wav") of lengths that repeat every 7 files.
    // Returns the names of the rows it should list as, in no order.
    juce::StringArray writeLargeFolder (const juce::File& folder)
    {
        const WavShape mono;
        juce::StringArray rows;

        for (int s = 0; s < 30; ++s)
        {
            for (int track = 1; track <= 3; ++track)
                writeWav (folder.getChildFile ("shot " + juce::String (s) + "_" + juce::String (track) + ".wav"), mono);

            rows.add ("shot " + juce::String (s) + "_.wav");
        }

        for (int s = 0; s < 10; ++s)
        {
            for (const auto* member : { "_1.wav", "_1b.wav", "_2.wav" })
            {
                writeWav (folder.getChildFile ("cut " + juce::String (s) + member), mono);
                rows.add ("cut " + juce::String (s) + member);
            }

            writeWav (folder.getChildFile ("odd " + juce::String (s) + "_1.wav"), mono);
            writeWav (folder.getChildFile ("odd " + juce::String (s) + "_2.wav"), { 1, 16, false, 48000.0, 9600, {} });
            rows.add ("odd " + juce::String (s) + "_1.wav");
            rows.add ("odd " + juce::String (s) + "_2.wav");
        }

        for (int i = 0; i < 400; ++i)
        {
            writeWav (folder.getChildFile ("amb " + juce::String (i) + ".wav"), { 2, 24, false, 48000.0, 480 * (1 + i % 7), {} });
            rows.add ("amb " + juce::String (i) + ".wav");
        }

        jassert (rows.size() + 30 * 2 == filesOfALargeFolder);
        return rows;
    }

    // The names in one order, as one text, so that a difference shows.
    juce::String sorted (juce::StringArray names)
    {
        names.sortNatural();
        return names.joinIntoString (", ");
    }

    // Every row before the next by the model's own order.
    ::testing::AssertionResult rowsAreInOrder (const FileListModel& model)
    {
        const auto order = model.getSortOrder();

        for (int i = 1; i < model.getNumListItems(); ++i)
            if (FileListModel::compareItems (*model.getListItem (i - 1), *model.getListItem (i), order) >= 0)
                return ::testing::AssertionFailure() << model.getListItem (i - 1)->name << " before " << model.getListItem (i)->name;

        return ::testing::AssertionSuccess();
    }
}

// A large folder (whose entries are put in path order in the background)
// lists as a small one does: sets joined in channel order, neighbours split
// by a name between them or by their lengths, every detail read.
TEST_F (ModelFixture, LargeFoldersListAsSmallOnes)
{
    // A folder name that ends in a digit, so that its path and its files' names run together.
    folder = temp.getChildFile ("Day 07");
    const auto expected = writeLargeFolder (folder);

    for (const auto recurse : { false, true })
    {
        SCOPED_TRACE (recurse ? "recursing" : "not recursing");
        auto& m = makeModel();
        m.setRecurseSubfolders (recurse);
        listAndWait (folder);

        EXPECT_EQ (m.getNumFiles(), filesOfALargeFolder);
        EXPECT_EQ (sorted (rowNames()), sorted (expected));
        EXPECT_TRUE (rowsAreInOrder (m));

        for (int s = 0; s < 30; ++s)
        {
            const auto* set = row ("shot " + juce::String (s) + "_.wav");
            ASSERT_NE (set, nullptr) << s;
            ASSERT_EQ (set->files.size(), 3);
            EXPECT_EQ (set->totalChannels, 3);

            for (int track = 0; track < 3; ++track)
                EXPECT_EQ (set->files[track]->file.getFileName(), "shot " + juce::String (s) + "_" + juce::String (track + 1) + ".wav");
        }

        for (int i = 0; i < m.getNumListItems(); ++i)
            for (const auto* item : m.getListItem (i)->files)
                EXPECT_TRUE (item->detailsRead && item->hasAudioDetails()) << item->file.getFileName();

        EXPECT_DOUBLE_EQ (row ("amb 13.wav")->files[0]->lengthInSeconds, 0.07);
    }
}

// Sort order and filter changed while a large folder loads: the rows that
// come in later take their places by the new order and filter.
TEST_F (ModelFixture, SortAndFilterChangedWhileLoading)
{
    const auto expected = writeLargeFolder (folder);
    auto& m = makeModel();

    m.setFolder (folder);
    ASSERT_TRUE (m.isLoading());
    m.setSortOrder ({ FileListModel::durationColumn, false });
    m.setFilterText ("amb 1");
    ASSERT_TRUE (wavebay::test::pumpUntil ([&m] { return ! m.isLoading(); }));

    juce::StringArray filtered;

    // Both words, anywhere in the name.
    for (const auto& name : expected)
        if (name.contains ("amb") && name.contains ("1"))
            filtered.add (name);

    EXPECT_EQ (sorted (rowNames()), sorted (filtered));
    EXPECT_TRUE (rowsAreInOrder (m));
    EXPECT_GT (m.getListItem (0)->files[0]->lengthInSeconds, m.getListItem (m.getNumListItems() - 1)->files[0]->lengthInSeconds);

    m.setFilterText ({});
    EXPECT_EQ (sorted (rowNames()), sorted (expected));
    EXPECT_TRUE (rowsAreInOrder (m));

    // Changed again once loaded, and back.
    m.setSortOrder ({ FileListModel::nameColumn, true });
    EXPECT_TRUE (rowsAreInOrder (m));
    m.setFilterApplied (false);
    m.setFilterText ("shot");
    EXPECT_EQ (m.getNumListItems(), expected.size());
    m.setFilterApplied (true);
    EXPECT_EQ (m.getNumListItems(), 30);
    EXPECT_TRUE (rowsAreInOrder (m));
}

// Files created, deleted, renamed and rewritten while a large folder loads,
// also before its entries are in path order: the list ends as the folder is.
TEST_F (ModelFixture, FollowsAnnouncementsWhileLoading)
{
    auto expected = writeLargeFolder (folder);
    auto& m = makeModel();
    auto& centre = globals->notificationCenter;

    m.setFolder (folder);
    ASSERT_TRUE (m.isLoading());

    // A set member gone: the set goes on with the two that are left.
    ASSERT_TRUE (folder.getChildFile ("shot 3_2.wav").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("amb 5.wav").deleteFile());
    centre.notifyFilesDidDelete ({ folder.getChildFile ("shot 3_2.wav"), folder.getChildFile ("amb 5.wav") });
    expected.removeString ("amb 5.wav");

    writeWav (folder.getChildFile ("new 1.wav"), {});
    writeWav (folder.getChildFile ("shot 4_4.wav"), {});
    centre.notifyFilesDidCreate ({ folder.getChildFile ("new 1.wav"), folder.getChildFile ("shot 4_4.wav") });
    expected.add ("new 1.wav");

    ASSERT_TRUE (folder.getChildFile ("amb 6.wav").moveFileTo (folder.getChildFile ("renamed.wav")));
    centre.notifyFilesDidRename ({ FileRenamePair { folder.getChildFile ("amb 6.wav"), folder.getChildFile ("renamed.wav") } });
    expected.removeString ("amb 6.wav");
    expected.add ("renamed.wav");

    // A member rewritten longer: it leaves its set.
    writeWav (folder.getChildFile ("shot 7_3.wav"), { 1, 16, false, 48000.0, 9600, {} });
    centre.notifyFilesDidChange ({ folder.getChildFile ("shot 7_3.wav") });
    expected.removeString ("shot 7_.wav");
    expected.addArray ({ "shot 7_.wav", "shot 7_3.wav" });

    ASSERT_TRUE (wavebay::test::pumpUntil ([&m] { return ! m.isLoading(); }));
    EXPECT_EQ (sorted (rowNames()), sorted (expected));
    EXPECT_TRUE (rowsAreInOrder (m));
    EXPECT_EQ (m.getNumFiles(), filesOfALargeFolder - 2 + 2);
    EXPECT_EQ (row ("shot 3_.wav")->totalChannels, 2);
    EXPECT_EQ (row ("shot 4_.wav")->totalChannels, 4);
    EXPECT_EQ (row ("shot 7_.wav")->totalChannels, 2);
    EXPECT_DOUBLE_EQ (row ("shot 7_3.wav")->files[0]->lengthInSeconds, 0.2);
}

// Rows whose files are read again in place move to where their new details
// sort them, also when nothing else about the row changed.
TEST_F (ModelFixture, RowsMoveWhenTheirFilesAreReadAgain)
{
    for (int i = 0; i < 300; ++i)
        writeWav (folder.getChildFile ("take " + juce::String (i) + ".wav"), { 2, 16, false, 48000.0, 480 + i, {} });

    auto& m = makeModel();
    m.setSortOrder ({ FileListModel::durationColumn, true });
    listAndWait (folder);
    ASSERT_EQ (m.getListItem (0)->name, "take 0.wav");

    // The same size and channels, only longer at a lower rate: the row looks the same but sorts last.
    const auto shortest = folder.getChildFile ("take 0.wav");
    writeWav (shortest, { 2, 16, false, 8000.0, 480, {} });
    globals->notificationCenter.notifyFilesDidChange ({ shortest });

    EXPECT_EQ (m.getNumListItems(), 300);
    EXPECT_TRUE (rowsAreInOrder (m));
    EXPECT_EQ (m.getListItem (299)->name, "take 0.wav");

    // And listed again from the start, the same order.
    const auto before = rowNames();
    listAndWait (folder);
    EXPECT_EQ (rowNames(), before);
}

// A large folder left for another, listed again and let go while it loads.
TEST_F (ModelFixture, LeavingAFolderWhileItLoads)
{
    writeLargeFolder (folder);
    const auto other = temp.getChildFile ("Other");
    writeWav (other.getChildFile ("x_1.wav"), {});
    writeWav (other.getChildFile ("x_2.wav"), {});

    auto& m = makeModel();
    m.setFolder (folder);
    m.setFolder (other);
    ASSERT_TRUE (wavebay::test::pumpUntil ([&m] { return ! m.isLoading(); }));
    EXPECT_EQ (rowNames(), juce::StringArray { "x_.wav" });

    m.setFolder (folder);
    wavebay::test::pumpFor (5);
    m.refresh();
    ASSERT_TRUE (wavebay::test::pumpUntil ([&m] { return ! m.isLoading(); }));
    EXPECT_EQ (m.getNumFiles(), filesOfALargeFolder);
    EXPECT_TRUE (rowsAreInOrder (m));

    m.setFolder (folder);
    ASSERT_TRUE (m.isLoading());
    model.reset();
}
