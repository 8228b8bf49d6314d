// What the file list writes in its cells: the formats on their own, and every
// column of real files made by other tools, against what those tools report.

#include "formats/AppAudioFormats.h"
#include "library/FileListCellText.h"
#include "library/FileListModelImpl.h"
#include "app/TimeText.h"

#include "support/TestSupport.h"

#include <sys/stat.h>

#include <map>

namespace
{
    using Column = FileListModel::ColumnId;

    // The rows of the independent readers' report, by file, as column name -> value.
    std::map<juce::String, std::map<juce::String, juce::String>> readOracle (const juce::File& tsv)
    {
        std::map<juce::String, std::map<juce::String, juce::String>> rows;
        juce::StringArray lines;
        lines.addLines (tsv.loadFileAsString());
        const auto header = juce::StringArray::fromTokens (lines[0], "\t", {});

        for (int i = 1; i < lines.size(); ++i)
        {
            const auto fields = juce::StringArray::fromTokens (lines[i], "\t", {});

            for (int f = 0; f < header.size(); ++f)
                rows[fields[0]][header[f]] = fields[f];
        }

        return rows;
    }
}

// Durations, sizes and rates as the list shows them, at their boundaries.
TEST (FileListCellText, Formats)
{
    const std::vector<std::pair<double, const char*>> times {
        { 5.25, "5.250" }, { 61.5, "1:01.500" }, { 3725.25, "01:02:05.250" }, { 0.0, "0.000" }, { -3.0, "0.000" },
        { 59.9996, "1:00.000" },      // rounded before it is split: never "60.000"
        { 3599.9999, "01:00:00.000" },
    };

    for (const auto& [seconds, text] : times)
        EXPECT_EQ (formatTimeText (seconds, true), text) << seconds;

    EXPECT_EQ (formatTimeText (5.25, false), "00:00:05.250");

    const std::vector<std::pair<juce::int64, const char*>> sizes {
        { 0, "0 bytes" }, { 1023, "1023 bytes" }, { 1024, "1.00 KB" }, { 1536, "1.50 KB" }, { 100 * 1024, "100 KB" },
        { 1023 * 1024, "1023 KB" }, { 1048575, "1023 KB" }, { 10 * 1048576, "10.0 MB" },
        { (juce::int64) 5 << 30, "5.00 GB" }, { ((juce::int64) 1 << 40) - 1, "1024 GB" }   // "%.3f" rounds 1023.9999990 up, { (juce::int64) 3 << 40, "3.00 TB" },
    };

    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ (FileListCellText::formatSize (bytes), text) << bytes;

    for (const auto& [rate, text] : std::vector<std::pair<double, const char*>> { { 44100.0, "44.1 kHz" }, { 48000.0, "48 kHz" },
                                                                                  { 96000.0, "96 kHz" }, { 88200.0, "88.2 kHz" },
                                                                                  { 47952.0, "47.952 kHz" } })
        EXPECT_EQ (FileListCellText::formatSampleRate (rate), text) << rate;
}

// Every column of the corpus's files, listed in place, against the report of
// libsndfile (rate, channels, frames) and the files' sizes on disk.
TEST (FileListCellText, CorpusColumnsAgreeWithOtherReaders)
{
    const auto shared = wavebay::test::sharedFolder();

    if (shared == juce::File())
        GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: nothing to list";

    const auto corpus = shared.getChildFile ("corpus");
    const auto oracle = readOracle (corpus.getChildFile ("ORACLE.tsv"));

    wavebay::test::TemporaryFolder temp;
    AppServices globals (temp.getChildFile ("settings.xml"));
    registerAppAudioFormats (globals.formatManager);
    FileListModelImpl model (globals);
    model.setFolder (corpus.getChildFile ("generated"));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&model] { return ! model.isLoading(); }));

    const auto findRow = [&model] (const juce::String& name) -> const FileListModel::ListItem*
    {
        for (int i = 0; i < model.getNumListItems(); ++i)
            if (model.getListItem (i)->name == name)
                return model.getListItem (i);

        return nullptr;
    };

    struct Case
    {
        const char* name;
        const char* sampleType;   // what the header says, in the list's words
    };

    const Case cases[] {
        { "wav_s16_stereo_44k1_sox.wav", "Int16" },
        { "wav_f32_stereo_48k_sndfile.wav", "Float32" },
        { "wav_6ch_s24_48k_ffmpeg_5.1.wav", "Int24" },
        { "bwf_bext_s24_stereo_48k_ffmpeg.wav", "Int24" },
        { "rf64_s24_stereo_48k_ffmpeg_always.wav", "Int24" },
        { "aiff_s24_mono_96k_ffmpeg.aiff", "Int24" },
        { "flac_24_stereo_96k.flac", "Int24" },
        { "ogg_vorbis_mono_48k.ogg", "Float32" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* row = findRow (c.name);
        ASSERT_NE (row, nullptr);

        const auto& report = oracle.at (juce::String ("generated/") + c.name);
        const auto rate = report.at ("sf_rate").getDoubleValue();
        const auto frames = report.at ("sf_frames").getLargeIntValue();

        EXPECT_EQ (FileListCellText::forCell (*row, Column::nameColumn), c.name);
        EXPECT_EQ (FileListCellText::forCell (*row, Column::durationColumn), formatTimeText ((double) frames / rate, true));
        EXPECT_EQ (FileListCellText::forCell (*row, Column::sampleRateColumn), FileListCellText::formatSampleRate (rate));
        EXPECT_EQ (FileListCellText::forCell (*row, Column::sampleTypeColumn), c.sampleType);
        EXPECT_EQ (FileListCellText::forCell (*row, Column::channelsColumn), report.at ("sf_channels"));
        EXPECT_EQ (FileListCellText::forCell (*row, Column::sizeColumn), FileListCellText::formatSize (report.at ("bytes").getLargeIntValue()));
        EXPECT_EQ (FileListCellText::forCell (*row, Column::waveformColumn), "");
        EXPECT_EQ (FileListCellText::forCell (*row, Column::dateModifiedColumn),
                   juce::Time (corpus.getChildFile (juce::String ("generated/") + c.name).getLastModificationTime().toMilliseconds())
                       .formatted ("%Y-%m-%d %H:%M:%S"));
        EXPECT_EQ (FileListCellText::tooltipFor (*row, model.getFolder()), juce::String ("./") + c.name);
    }

    // The multi-mono take: one row, its members' channels and sizes summed, one tooltip line per member.
    const auto* take = findRow ("take_TR.wav");
    ASSERT_NE (take, nullptr);
    juce::int64 bytes = 0;

    for (int track = 1; track <= 4; ++track)
        bytes += oracle.at ("generated/take_TR" + juce::String (track) + ".wav").at ("bytes").getLargeIntValue();

    EXPECT_EQ (FileListCellText::forCell (*take, Column::channelsColumn), "4");
    EXPECT_EQ (FileListCellText::forCell (*take, Column::sizeColumn), FileListCellText::formatSize (bytes));
    EXPECT_EQ (FileListCellText::tooltipFor (*take, model.getFolder()), "./take_TR1.wav\n./take_TR2.wav\n./take_TR3.wav\n./take_TR4.wav");

    // A file no reader accepts keeps its name, dates and size, and says it is unreadable.
    const auto* broken = findRow ("broken_no_data_chunk.wav");
    ASSERT_NE (broken, nullptr);
    EXPECT_EQ (FileListCellText::forCell (*broken, Column::durationColumn), "");
    EXPECT_EQ (FileListCellText::forCell (*broken, Column::sampleTypeColumn), "unreadable");
    EXPECT_NE (FileListCellText::forCell (*broken, Column::sizeColumn), "");
}

// Files whose details cannot be read (no bytes, not audio, an encoding no
// reader knows, a pipe) say "unreadable" in their Sample Type cell and leave the other
// audio cells empty; a file not read yet shows nothing there.
TEST (FileListCellText, UnreadableFilesSaySo)
{
    wavebay::test::TemporaryFolder temp;
    const auto folder = temp.getChildFile ("Recordings");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // A WAV header with a format tag no reader supports, then some "samples".
    const auto unknownEncoding = []
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (4 + 24 + 8 + 400);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (0x7777);     // no such encoding
        out.writeShort (1);
        out.writeInt (48000);
        out.writeInt (48000 * 2);
        out.writeShort (2);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt (400);
        out.writeRepeatedByte (1, 400);
        return out.getMemoryBlock();
    }();

    ASSERT_TRUE (folder.getChildFile ("empty.wav").create().wasOk());
    ASSERT_TRUE (folder.getChildFile ("notes.wav").replaceWithText ("Scene 4, take 2: wind noise"));
    ASSERT_TRUE (folder.getChildFile ("unknown encoding.wav").replaceWithData (unknownEncoding.getData(), unknownEncoding.getSize()));

    // A named pipe: opening it would wait for a writer that never comes.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644), 0);

    AppServices services (temp.getChildFile ("settings.xml"));
    registerAppAudioFormats (services.formatManager);
    FileListModelImpl model (services);
    model.setFolder (folder);
    ASSERT_TRUE (wavebay::test::pumpUntil ([&model] { return ! model.isLoading(); }));
    ASSERT_EQ (model.getNumListItems(), 4);

    for (int i = 0; i < model.getNumListItems(); ++i)
    {
        const auto& row = *model.getListItem (i);
        SCOPED_TRACE (row.name);
        EXPECT_EQ (FileListCellText::forCell (row, Column::sampleTypeColumn), "unreadable");

        for (const auto column : { Column::durationColumn, Column::sampleRateColumn, Column::channelsColumn, Column::commentColumn,
                                   Column::waveformColumn })
            EXPECT_EQ (FileListCellText::forCell (row, column), "") << column;

        EXPECT_EQ (FileListCellText::forCell (row, Column::sizeColumn), FileListCellText::formatSize (row.files[0]->file.getSize()));
    }

    // Not read yet: no audio details either, but nothing claims it is unreadable.
    FileListModel::FileItem notRead;
    notRead.file = folder.getChildFile ("empty.wav");
    FileListModel::ListItem loading;
    loading.files.add (&notRead);
    loading.name = "empty.wav";
    EXPECT_EQ (FileListCellText::forCell (loading, Column::sampleTypeColumn), "");
}
