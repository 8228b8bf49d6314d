// Recording sources over real files (the shared corpus in place, files written
// here byte by byte or with the program's WAV writer), the private folder of
// temporary copies, and the background job that makes those copies.

#include "edit/WaveSourceFileCreateTempCopyWorker.h"
#include "edit/WaveSourceFileImpl.h"
#include "edit/WaveTempFiles.h"

#include "formats/AppAudioFormats.h"
#include "formats/WavAudioFormat.h"

#include "EditTestFiles.h"

#include "support/ScriptedUIBehaviour.h"
#include "support/TestSupport.h"

#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    using wavebay::test::ScopedEnvironmentVariable;
    using wavebay::test::TemporaryFolder;

    // A value no reader ever delivers, to see which frames a read has touched.
    constexpr float marker = 12345.0f;

    //==============================================================================
    // A canonical 16-bit PCM WAV file written byte by byte, so that the
    // expected samples do not depend on the program's own writer.
    void writePcm16 (const juce::File& file, int channels, int rate, const std::vector<juce::int16>& interleaved)
    {
        // Builds the whole file in memory and writes it in one call. The header is 44 bytes: the
        // RIFF chunk, a 16-byte fmt chunk and the data chunk header, with JUCE's writeInt and
        // writeShort putting every field in little-endian order as WAV requires.
        juce::MemoryOutputStream out;
        // Two bytes per 16-bit sample over all channels: 2 channels by 3 frames is 6 values, or 12
        // bytes.
        const auto dataBytes = (juce::uint32) (interleaved.size() * 2);
        out.write ("RIFF", 4);
        // The RIFF size counts everything after its own 8 bytes: "WAVE" (4), the fmt chunk (8 +
        // 16) and the data chunk header (8) make 36, plus the samples. With 12 data bytes it is
        // 48.
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        // The fmt chunk body is 16 bytes, and format tag 1 marks integer PCM.
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (rate);
        // Byte rate is rate times bytes per frame: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
        out.writeInt (rate * channels * 2);
        // Block align is the size of one frame: 4 bytes for stereo 16-bit.
        out.writeShort ((short) (channels * 2));
        out.writeShort (16);
        out.write ("data", 4);
        // The data chunk size is the sample bytes alone, which is 0 for an empty vector, so a
        // header-only file is still valid.
        out.writeInt ((int) dataBytes);

        // Values go out in the order given, so the caller supplies them interleaved frame by
        // frame.
        for (auto v : interleaved)
            out.writeShort (v);

        // An ASSERT inside a void helper ends only this helper on failure; the calling test goes
        // on, but it records the failure.
        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }

    // Every 16-bit value from -32768 up, channel c offset by c * 1000.
    std::vector<juce::int16> sixteenBitRamp (int channels, int frames)
    {
        // Step 7 is odd and so coprime to 65536, so any 65536 frames of a channel hit every 16-bit
        // value once; the channel offset only shifts where the ramp starts.
        std::vector<juce::int16> data;

        // Frame 0 gives -32768 on channel 0 and 1000 - 32768 = -31768 on channel 1; each further
        // frame adds 7.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                data.push_back ((juce::int16) (((f * 7 + c * 1000) % 65536) - 32768));

        // Interleaved, ready for writePcm16.
        return data;
    }

    using wavebay::edit_test::writeFloatWav;

    float testSignal (int frame, int channel)
    {
        // (frame % 1000) - 500 runs from -500 to 499, so channel 0 lies in [-0.977, 0.975]; frame
        // 0 gives -500 / 512 = -0.9765625. Each channel adds 0.125, so channel 2 reaches 499 / 512
        // + 0.25, about 1.22, above full scale.
        return (float) ((frame % 1000) - 500) / 512.0f + (float) channel * 0.125f;
    }

    // Reads the whole source into a buffer.
    juce::AudioBuffer<float> readAll (WaveSourceFile& source)
    {
        // The length is cast to int for the buffer, so this helper suits only recordings shorter
        // than INT_MAX frames.
        juce::AudioBuffer<float> buffer (source.getFormat().numChannels, (int) source.getLengthInSamples());
        // EXPECT rather than ASSERT, so a failed read is reported but the buffer is still returned
        // for the caller's checks.
        EXPECT_TRUE (source.read (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, buffer.getNumSamples()));
        return buffer;
    }

    juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        // Looks at the folder's own files only, not subfolders, which is enough to see whether
        // anything was left in the private folder.
        return folder.findChildFiles (juce::File::findFiles, false, "*");
    }

    //==============================================================================
    // Waits on the message thread for a job run without the progress dialog.
    struct FinishWaiter final : public AsyncProgressWorker::Listener
    {
        // Only the finish matters to the waiter; start and status changes are ignored.
        void workerDidStart (AsyncProgressWorker*) override {}
        void workerStatusChanged (AsyncProgressWorker*, const juce::String&) override {}
        void workerDidFinish (AsyncProgressWorker*) override { finished = true; }

        // Set only by workerDidFinish and polled by runCopy through pumpUntil.
        bool finished = false;
    };

    juce::String runCopy (WaveSourceFileCreateTempCopyWorker& worker, bool cancelAtOnce = false)
    {
        FinishWaiter waiter;
        // Registered before the thread starts, so a job that ends at once still reaches the
        // waiter.
        worker.addListener (&waiter);
        // With no dialog to do it, the test sends the start notification itself before the thread
        // runs.
        worker.notifyDidStart();
        worker.startThread();

        // Asked to stop right after starting, so the job sees the request before it can copy much;
        // the tests expect "canceled" as the result.
        if (cancelAtOnce)
            worker.signalThreadShouldExit();

        // Pumping the message loop lets the finish callback arrive; the loop gives up after 60000
        // ms.
        EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return waiter.finished; }, 60000));
        // Removed before the waiter leaves scope, so the worker keeps no pointer to it.
        worker.removeListener (&waiter);
        // The tests treat an empty text as success and the other texts as the reason for failure.
        return worker.getResultText();
    }

    //==============================================================================
    class WaveSourceFileTest : public ::testing::Test
    {
    protected:
        WaveSourceFileTest()
        {
            // Each fixture fills its own manager with the program's formats, so sources opened
            // here can use every registered decoder.
            registerAppAudioFormats (formats);
        }

        // The Ptr takes the new object, and its lifetime then follows the reference count;
        // temporary marks files to be deleted with the last reference.
        WaveSourceFile::Ptr open (const juce::Array<juce::File>& files, bool temporary = false)
        {
            return new WaveSourceFileImpl (formats, files, temporary);
        }

        WaveSourceFile::Ptr open (const juce::File& file) { return open (juce::Array<juce::File> { file }); }

        TemporaryFolder folder;
        TemporaryFolder tmpdir;
        // Declared after tmpdir, so the folder exists before TMPDIR points at it, and members are
        // destroyed in reverse order, so the variable is restored before the folder is removed.
        ScopedEnvironmentVariable tmpdirVariable { "TMPDIR", tmpdir.get().getFullPathName() };
        juce::AudioFormatManager formats;
    };

    //==============================================================================
    struct OracleRow
    {
        // One row of the oracle table: sample rate, channel count and frame count as read by the
        // outside readers.
        double rate = 0.0;
        int channels = 0;
        juce::int64 frames = 0;
    };

    std::map<juce::String, OracleRow> readOracle (const juce::File& file)
    {
        juce::StringArray lines;
        file.readLines (lines);
        // The first line names the tab-separated columns, so columns are found by name and their
        // order in the file does not matter.
        const auto header = juce::StringArray::fromTokens (lines[0], "\t", {});
        const auto name = header.indexOf ("file"), rate = header.indexOf ("sf_rate"),
                   channels = header.indexOf ("sf_channels"), frames = header.indexOf ("sf_frames");
        std::map<juce::String, OracleRow> rows;

        for (int i = 1; i < lines.size(); ++i)
        {
            const auto fields = juce::StringArray::fromTokens (lines[i], "\t", {});
            // Rows are keyed by the file column, such as "generated/flac_24_stereo_96k.flac"; a
            // repeated name keeps its last row.
            rows[fields[name]] = { fields[rate].getDoubleValue(), fields[channels].getIntValue(), fields[frames].getLargeIntValue() };
        }

        return rows;
    }
}

//==============================================================================
// Every format of the corpus opens with the rate, channels and length the
// independent readers report, including an RF64 file named ".rf64" and a
// four-file multi-mono set; a set's channel i is its member i read alone.
TEST_F (WaveSourceFileTest, CorpusFormatsAgreeWithOracle)
{
    // Gives an empty File when no shared folder is configured.
    const auto shared = wavebay::test::sharedFolder();

    // Without the corpus or its table the test is skipped, not failed.
    if (shared == juce::File() || ! shared.getChildFile ("corpus/ORACLE.tsv").existsAsFile())
        GTEST_SKIP() << "the shared corpus (../shared/corpus, or WAVEBAY_SHARED_DIR) is absent";

    const auto corpus = shared.getChildFile ("corpus/generated");
    const auto oracle = readOracle (shared.getChildFile ("corpus/ORACLE.tsv"));

    // Covers integer, float, 8-bit, RF64, AIFF, AIFF-C, FLAC and Vorbis files, each with its name
    // as the oracle lists it.
    const juce::StringArray singles { "wav_s16_stereo_44k1_sox.wav", "wav_s24_mono_48k_noise_sox.wav",
                                      "wav_s32_stereo_44k1_sndfile.wav", "wav_f32_stereo_48k_sndfile.wav",
                                      "wav_f64_mono_48k_sndfile.wav", "wav_6ch_s24_48k_ffmpeg_5.1.wav",
                                      "wav_u8_mono_22k05_oddframes_sox.wav", "rf64_s16_stereo_44k1_sndfile.rf64",
                                      "rf64_s24_stereo_48k_ffmpeg_always.wav", "aiff_s24_mono_96k_ffmpeg.aiff",
                                      "aifc_sowt_s16_stereo_48k_ffmpeg.aiff", "flac_16_stereo_44k1.flac",
                                      "flac_24_stereo_96k.flac", "ogg_vorbis_mono_48k.ogg", "ogg_vorbis_stereo_44k1.ogg" };

    for (const auto& name : singles)
    {
        SCOPED_TRACE (name);
        // at() throws for a name missing from the table, which ends the test with an error rather
        // than comparing against zeros.
        const auto& expected = oracle.at ("generated/" + name);
        auto source = open (corpus.getChildFile (name));
        ASSERT_NE (source->getReader(), nullptr);
        EXPECT_EQ (source->getFormat(), (WaveFormat { expected.rate, expected.channels }));
        EXPECT_EQ (source->getLengthInSamples(), expected.frames);
        EXPECT_EQ (source->getFiles(), juce::Array<juce::File> { corpus.getChildFile (name) });
        // Only the one file with "_s32_" in its name should report 32-bit integer data; the float
        // files, including f32, should not.
        EXPECT_EQ (source->isInteger32(), name.contains ("_s32_"));
        // Opened without the temporary flag, so the corpus files must survive.
        EXPECT_FALSE (source->isTemporary());
    }

    juce::Array<juce::File> set;

    // The four members of the multi-mono set, in channel order.
    for (int i = 1; i <= 4; ++i)
        set.add (corpus.getChildFile ("take_TR" + juce::String (i) + ".wav"));

    // Rate and length for the whole set are checked against member 1's row; the set's channel
    // count is its member count, 4.
    const auto& first = oracle.at ("generated/take_TR1.wav");
    auto source = open (set);
    ASSERT_NE (source->getReader(), nullptr);
    // A set is read through its own reader, not the plain WAV one.
    EXPECT_EQ (source->getReader()->getFormatName(), "MultiMonoWav");
    EXPECT_EQ (source->getFormat(), (WaveFormat { first.rate, 4 }));
    EXPECT_EQ (source->getLengthInSamples(), first.frames);
    EXPECT_EQ (source->getFiles(), set);

    // Read once as a four-channel source, then compared with each member read on its own.
    const auto whole = readAll (*source);

    for (int i = 0; i < 4; ++i)
    {
        auto member = open (set[i]);
        ASSERT_NE (member->getReader(), nullptr);
        const auto alone = readAll (*member);
        // memcmp demands bit-identical floats, so channel i of the set must equal member i's only
        // channel exactly.
        EXPECT_EQ (std::memcmp (alone.getReadPointer (0), whole.getReadPointer (i), sizeof (float) * (size_t) alone.getNumSamples()), 0)
            << "channel " << i;
    }
}

// 16-bit samples arrive as value / 32768: the extremes are -1 and just below 1,
// and a file whose content is WAV opens whatever its extension says.
TEST_F (WaveSourceFileTest, SixteenBitReadsAsFloatsBelowOne)
{
    // 70000 frames is more than 65536, so each channel passes through every 16-bit value, both
    // extremes included.
    const auto data = sixteenBitRamp (2, 70000);
    // The .aiff name is deliberately wrong; the content decides the format.
    const auto file = folder.getChildFile ("mislabelled.aiff");
    writePcm16 (file, 2, 44100, data);

    auto source = open (file);
    ASSERT_NE (source->getReader(), nullptr);
    EXPECT_EQ (source->getFormat(), (WaveFormat { 44100.0, 2 }));
    EXPECT_FALSE (source->isInteger32());

    const auto buffer = readAll (*source);
    ASSERT_EQ (buffer.getNumSamples(), 70000);
    bool sawMinimum = false, sawMaximum = false;

    for (int f = 0; f < 70000; ++f)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto value = buffer.getSample (c, f);
            // Interleaved index f * 2 + c; exact equality, since value / 32768 is exact in float
            // for every 16-bit value.
            ASSERT_EQ (value, (float) data[(size_t) (f * 2 + c)] / 32768.0f) << "frame " << f << " channel " << c;
            ASSERT_GE (value, -1.0f);
            ASSERT_LT (value, 1.0f);
            // -32768 / 32768 gives exactly -1.
            sawMinimum = sawMinimum || value == -1.0f;
            // 32767 / 32768 is about 0.99997, the largest value a 16-bit sample can give.
            sawMaximum = sawMaximum || value == 32767.0f / 32768.0f;
        }
    }

    EXPECT_TRUE (sawMinimum);
    EXPECT_TRUE (sawMaximum);
}

// Frames before 0 and past the end are silence around the recording's own
// frames, also when the whole range lies outside it.
TEST_F (WaveSourceFileTest, FramesOutsideTheRecordingAreSilence)
{
    const auto file = folder.getChildFile ("short.wav");
    // Five mono samples, so the recording covers frames 0 to 4.
    writePcm16 (file, 1, 48000, { 100, 200, 300, 400, 500 });
    auto source = open (file);
    ASSERT_NE (source->getReader(), nullptr);

    struct Case { juce::int64 start; int frames; std::vector<float> expected; };
    // For start -3 and 10 frames: three zeros for frames -3 to -1, the five samples, then two
    // zeros for frames 5 and 6.
    const std::vector<Case> cases {
        { -3, 10, { 0, 0, 0, 100, 200, 300, 400, 500, 0, 0 } },  // both sides
        { -2, 2, { 0, 0 } },                                      // entirely before
        { 3, 4, { 400, 500, 0, 0 } },                             // past the end
        { 9, 3, { 0, 0, 0 } },                                    // entirely after
        { 1, 3, { 200, 300, 400 } },                              // inside
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        // Filled with the marker first, so a frame the read skipped would still hold 12345 and
        // fail the comparison.
        std::vector<float> buffer ((size_t) c.frames, marker);
        float* channels[] { buffer.data() };
        ASSERT_TRUE (source->read (channels, 1, c.start, c.frames));

        for (size_t i = 0; i < buffer.size(); ++i)
            EXPECT_EQ (buffer[i], c.expected[i] / 32768.0f) << "frame " << i;
    }
}

// A channel count other than the source's is refused and leaves the buffers as they were.
TEST_F (WaveSourceFileTest, WrongChannelCountLeavesBuffersUntouched)
{
    const auto file = folder.getChildFile ("stereo.wav");
    writePcm16 (file, 2, 48000, sixteenBitRamp (2, 100));
    auto source = open (file);
    ASSERT_NE (source->getReader(), nullptr);

    // Each count differs from the file's two channels, including 0 and one more than it has.
    for (int channels : { 0, 1, 3 })
    {
        // Three channels, so a write past the requested count or into a third channel would also
        // show.
        juce::AudioBuffer<float> buffer (3, 50);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), marker, 50);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), marker, 50);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (2), marker, 50);
        EXPECT_FALSE (source->read (buffer.getArrayOfWritePointers(), channels, 0, 50)) << channels;

        for (int c = 0; c < 3; ++c)
            EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), 50),
                       juce::Range<float> (marker, marker));
    }
}

// A file cut short or deleted under an open source fails the read, and no
// frame keeps what the buffer held before; a file that never opened does the same.
TEST_F (WaveSourceFileTest, VanishedDataFailsAndClearsTheBuffer)
{
    enum class Damage { truncate, remove };

    for (auto damage : { Damage::truncate, Damage::remove })
    {
        const auto file = folder.getChildFile ("damaged.wav");
        // A 20000-frame stereo float file written with the program's writer, with a distinct value
        // on each channel.
        writeFloatWav (file, 2, 20000, [] (int c, int f) { return testSignal (f, c); });
        auto source = open (file);
        ASSERT_NE (source->getReader(), nullptr);

        if (damage == Damage::truncate)
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            // Cutting at half the file size keeps the header but drops most of the sample data, so
            // the frames the source expects are no longer there.
            ASSERT_TRUE (out.setPosition (file.getSize() / 2));
            ASSERT_TRUE (out.truncate().wasOk());
        }
        else
        {
            // Removed while the source is still open.
            ASSERT_TRUE (file.deleteFile());
        }

        juce::AudioBuffer<float> buffer (2, 20000);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), marker, 20000);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), marker, 20000);
        EXPECT_FALSE (source->read (buffer.getArrayOfWritePointers(), 2, 0, 20000));

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), 20000), juce::Range<float>())
                << "damage " << (int) damage;
    }

    // A path that never existed: the source opens with no reader and reports no files, no format
    // and no length.
    auto missing = open (folder.getChildFile ("never-there.wav"));
    EXPECT_EQ (missing->getReader(), nullptr);
    EXPECT_TRUE (missing->getFiles().isEmpty());
    EXPECT_EQ (missing->getFormat(), WaveFormat());
    EXPECT_EQ (missing->getLengthInSamples(), 0);
    // Duplicating a source without a reader gives nothing.
    EXPECT_EQ (missing->duplicate (formats), nullptr);
    std::vector<float> buffer (10, marker);
    float* channels[] { buffer.data() };
    // Zero channels matches the empty format's channel count, yet the read still fails without a
    // reader.
    EXPECT_FALSE (missing->read (channels, 0, 0, 10));
}

// A set with a stereo member, a missing member or a non-WAV member has no reader.
TEST_F (WaveSourceFileTest, BrokenSetsDoNotOpen)
{
    const auto tr1 = folder.getChildFile ("take_TR1.wav"), tr2 = folder.getChildFile ("take_TR2.wav"),
               tr3 = folder.getChildFile ("take_TR3.wav");
    writePcm16 (tr1, 1, 48000, sixteenBitRamp (1, 100));
    writePcm16 (tr2, 1, 48000, sixteenBitRamp (1, 100));

    // Two mono members open as one stereo source at the members' rate.
    auto good = open ({ tr1, tr2 });
    ASSERT_NE (good->getReader(), nullptr);
    EXPECT_EQ (good->getFormat(), (WaveFormat { 48000.0, 2 }));

    // Each case rebuilds the third member from what the previous case left: the missing case
    // deletes the stereo file, the folder case deletes the text file.
    struct Case { const char* what; std::function<void()> makeThird; };
    const std::vector<Case> cases {
        { "stereo member", [&] { writePcm16 (tr3, 2, 48000, sixteenBitRamp (2, 100)); } },
        { "missing member", [&] { tr3.deleteFile(); } },
        { "not a WAV file", [&] { tr3.replaceWithText ("no audio here"); } },
        { "a folder in its place", [&] { tr3.deleteFile(); tr3.createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.makeThird();
        auto source = open ({ tr1, tr2, tr3 });
        EXPECT_EQ (source->getReader(), nullptr);
        // A set that fails to open reports no files at all, not just the good members.
        EXPECT_TRUE (source->getFiles().isEmpty());
        EXPECT_EQ (source->getFormat(), WaveFormat());
    }
}

// A listed file that has become a folder opens as nothing, at once, whatever
// decoder its name suggests (a folder opens as a stream that never gives bytes).
TEST_F (WaveSourceFileTest, FoldersDoNotOpen)
{
    // Names that point to the FLAC, Vorbis, WAV and AIFF decoders.
    for (const auto* name : { "take.flac", "take.ogg", "take.wav", "take.aif" })
    {
        SCOPED_TRACE (name);
        const auto dir = folder.getChildFile (name);
        ASSERT_TRUE (dir.createDirectory().wasOk());
        // The folder is listed as the only file of the source.
        const auto source = open ({ dir });
        EXPECT_EQ (source->getReader(), nullptr);
        EXPECT_EQ (source->getLengthInSamples(), 0);
    }
}

// A temporary source deletes its files with its last reference, not before;
// a non-temporary source and a duplicate of a temporary one never delete anything.
TEST_F (WaveSourceFileTest, TemporaryFilesGoWithTheLastReference)
{
    // Two reserved names, one for each channel of the stereo recording written next.
    const auto names = createTempFileNames (2);
    ASSERT_EQ (names.size(), 2);

    {
        // The writer is destroyed at the end of this block, before the files are opened for
        // reading.
        auto writer = createTempWriter (names, { 48000.0, 2 });
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (2, 100);
        buffer.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, 100));
    }

    // The true flag makes this source delete its files when the last reference goes.
    WaveSourceFile::Ptr temporary = open (names, true);
    ASSERT_NE (temporary->getReader(), nullptr);
    EXPECT_TRUE (temporary->isTemporary());

    // The duplicate reads the same files but is not temporary, so dropping it deletes nothing.
    auto duplicate = temporary->duplicate (formats);
    ASSERT_NE (duplicate, nullptr);
    EXPECT_FALSE (duplicate->isTemporary());
    EXPECT_EQ (duplicate->getFiles(), names);
    duplicate = nullptr;
    EXPECT_TRUE (names[0].existsAsFile() && names[1].existsAsFile());

    // A copied Ptr shares the reference count, so dropping the first reference leaves the files in
    // place.
    auto secondReference = temporary;
    temporary = nullptr;
    EXPECT_TRUE (names[0].existsAsFile() && names[1].existsAsFile());

    // The last reference is gone now, and so are both files.
    secondReference = nullptr;
    EXPECT_FALSE (names[0].exists());
    EXPECT_FALSE (names[1].exists());

    const auto file = folder.getChildFile ("keep.wav");
    writePcm16 (file, 1, 48000, sixteenBitRamp (1, 10));
    {
        // A source opened without the flag is released at the end of this block; its file must
        // remain.
        auto kept = open (file);
        ASSERT_NE (kept->getReader(), nullptr);
    }
    EXPECT_TRUE (file.existsAsFile());
}

// Names are reserved as empty files in the private folder, distinct between
// calls and between threads reserving at the same time.
TEST_F (WaveSourceFileTest, TempFileNamesAreUnique)
{
    // Two calls of three names each, made one after the other.
    const auto first = createTempFileNames (3), second = createTempFileNames (3);
    ASSERT_EQ (first.size(), 3);
    ASSERT_EQ (second.size(), 3);
    // Asking for zero names gives an empty list rather than failing.
    EXPECT_TRUE (createTempFileNames (0).isEmpty());

    std::set<juce::String> all;

    for (const auto& name : first)
        all.insert (name.getFullPathName());

    for (const auto& name : second)
        all.insert (name.getFullPathName());

    // Six distinct paths means no name repeats across the two calls.
    EXPECT_EQ (all.size(), 6u);

    for (const auto& name : first)
    {
        EXPECT_TRUE (name.existsAsFile());
        // Each name exists as an empty file at once, so no later call can hand it out again.
        EXPECT_EQ (name.getSize(), 0);
        EXPECT_EQ (name.getParentDirectory(), getWaveTempFolder());
        EXPECT_TRUE (name.hasFileExtension ("wav"));
    }

    // Four threads, each making 50 calls for two names: 100 names per thread.
    std::vector<juce::Array<juce::File>> perThread (4);
    std::vector<std::thread> threads;

    // Each thread fills only its own array, so the arrays need no locking; only the name
    // reservation itself is shared.
    for (auto& names : perThread)
        threads.emplace_back ([&names] { for (int i = 0; i < 50; ++i) names.addArray (createTempFileNames (2)); });

    for (auto& t : threads)
        t.join();

    for (const auto& names : perThread)
    {
        EXPECT_EQ (names.size(), 100);

        for (const auto& name : names)
            all.insert (name.getFullPathName());
    }

    // 6 earlier names plus 4 * 100 from the threads: 406 only if all are distinct.
    EXPECT_EQ (all.size(), 406u);
}

// The private folder is the user's own with mode 0700 inside $TMPDIR; a
// planted folder is refused, a loose mode on the user's own folder repaired.
TEST_F (WaveSourceFileTest, PrivateFolderIsTheUsersAlone)
{
    // The folder name carries the effective user id and sits directly inside the test's TMPDIR.
    const auto expected = tmpdir.getChildFile ("varnix-wavebay-" + juce::String ((juce::uint32) geteuid()));
    const auto created = getWaveTempFolder();
    ASSERT_EQ (created, expected);
    struct stat info {};
    // lstat reports a symbolic link as a link rather than following it to its target.
    ASSERT_EQ (lstat (created.getFullPathName().toRawUTF8(), &info), 0);
    // Only the permission bits are compared: owner read, write and search, nothing for group or
    // others.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_EQ (info.st_uid, geteuid());

    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("precious.wav").replaceWithText ("keep"));

    // what names the case, needsRoot marks a case only root can set up, plant replaces the folder,
    // and accepted says whether the folder should then be used.
    struct Case { const char* what; bool needsRoot; std::function<bool()> plant; bool accepted; };
    const std::vector<Case> cases {
        { "symlink", false, [&] { return expected.deleteRecursively() && elsewhere.createSymbolicLink (expected, true); }, false },
        { "plain file", false, [&] { return expected.deleteRecursively() && expected.replaceWithText ("x"); }, false },
        { "own folder 0777", false, [&] { return expected.deleteRecursively() && expected.createDirectory()
                                                 && chmod (expected.getFullPathName().toRawUTF8(), 0777) == 0; }, true },
        { "someone else's folder", true, [&] { return expected.deleteRecursively() && expected.createDirectory()
                                                      && chown (expected.getFullPathName().toRawUTF8(), 65534, 65534) == 0; }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Without root the case is skipped, since only root can give a folder to another user.
        if (c.needsRoot && geteuid() != 0)
            continue; // only root can give a folder to another user

        // Each plant first deletes whatever the previous case left at the path.
        ASSERT_TRUE (c.plant());

        if (c.accepted)
        {
            // The user's own folder with a loose mode is accepted and its mode set back to 0700.
            EXPECT_EQ (getWaveTempFolder(), expected);
            ASSERT_EQ (lstat (expected.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ (info.st_mode & 0777, 0700u);
        }
        else
        {
            // A refused folder gives an empty File, no names can be reserved, and the cleanup call
            // must not reach into what was planted.
            EXPECT_EQ (getWaveTempFolder(), juce::File());
            EXPECT_TRUE (createTempFileNames (1).isEmpty());
            removeLeftoverTempFiles();
        }
    }

    // Checked once after all cases: the symbolic link's target still holds exactly its one file.
    EXPECT_EQ (filesIn (elsewhere).size(), 1) << "nothing may land in or vanish from a symlink's target";
    // Removes what the last case planted at the private path.
    expected.deleteRecursively();
}

// A $TMPDIR that does not exist yet is made, with the private folder inside it.
TEST_F (WaveSourceFileTest, MissingTmpdirIsMade)
{
    // Two levels that do not exist yet, set as TMPDIR only for this test.
    const auto missing = folder.getChildFile ("not/yet");
    const ScopedEnvironmentVariable variable ("TMPDIR", missing.getFullPathName());
    const auto names = createTempFileNames (1);
    ASSERT_EQ (names.size(), 1);
    // The name's parent is the private folder, and its parent is the TMPDIR that had to be made.
    EXPECT_EQ (names[0].getParentDirectory().getParentDirectory(), missing);
}

// Leftovers of an earlier run are removed at start-up.
TEST_F (WaveSourceFileTest, LeftoversAreRemoved)
{
    // Three empty reserved files stand in the place of an earlier run's leftovers.
    const auto names = createTempFileNames (3);
    ASSERT_EQ (names.size(), 3);
    removeLeftoverTempFiles();
    // The files go but the folder stays, ready for new names.
    EXPECT_TRUE (filesIn (getWaveTempFolder()).isEmpty());
    EXPECT_TRUE (getWaveTempFolder().isDirectory());
}

// One name gives one 32-bit float WAV file of every channel count (7 and 8
// included); several names give one mono member per channel; a mismatch none.
TEST_F (WaveSourceFileTest, TempWriterShapes)
{
    // From mono up to 10 channels, so the single-file writer must handle every count listed,
    // including 7, 8 and 10.
    for (int channels : { 1, 2, 3, 4, 5, 6, 7, 8, 10 })
    {
        SCOPED_TRACE (channels);
        const auto names = createTempFileNames (1);
        ASSERT_EQ (names.size(), 1);
        {
            // One name with several channels gives one multichannel file.
            auto writer = createTempWriter (names, { 96000.0, channels });
            ASSERT_NE (writer, nullptr);
            juce::AudioBuffer<float> buffer (channels, 10);
            buffer.clear();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, 10));
        }

        // Opened as temporary, so each iteration's file is deleted when the source goes at the end
        // of the loop body.
        auto source = open (names, true);
        ASSERT_NE (source->getReader(), nullptr);
        EXPECT_EQ (source->getFormat(), (WaveFormat { 96000.0, channels }));
        // Temporary files are written as 32-bit float, whatever the source was.
        EXPECT_EQ (source->getReader()->bitsPerSample, 32u);
        EXPECT_TRUE (source->getReader()->usesFloatingPointData);
        EXPECT_EQ (source->getLengthInSamples(), 10);
    }

    // Three names for three channels give three files.
    const auto names = createTempFileNames (3);
    {
        // The writer is created and destroyed without writing a sample; each member must still
        // open as a mono file of the requested rate.
        auto writer = createTempWriter (names, { 44100.0, 3 });
        ASSERT_NE (writer, nullptr);
    }

    for (const auto& name : names)
    {
        auto member = open (name);
        ASSERT_NE (member->getReader(), nullptr);
        EXPECT_EQ (member->getFormat(), (WaveFormat { 44100.0, 1 }));
    }

    // Three names cannot hold a two-channel recording, so no writer is made.
    EXPECT_EQ (createTempWriter (names, { 44100.0, 2 }), nullptr);
    EXPECT_EQ (createTempWriter ({}, { 44100.0, 2 }), nullptr);
    // A zero channel count is refused even with one valid name.
    EXPECT_EQ (createTempWriter (createTempFileNames (1), { 44100.0, 0 }), nullptr);
}

//==============================================================================
// A copy holds exactly the samples the source reads (16-bit, float with
// overs beyond full scale, a multi-mono set), as 32-bit WAV in the private folder.
TEST_F (WaveSourceFileTest, CopyIsSampleExact)
{
    const auto pcm = folder.getChildFile ("pcm16.wav");
    // 40000 frames of 16-bit stereo, read as value / 32768.
    writePcm16 (pcm, 2, 44100, sixteenBitRamp (2, 40000));

    const auto loud = folder.getChildFile ("loud.wav");
    // Three times the test signal, about -2.9 to 3.7, so the copy must keep values beyond full
    // scale.
    writeFloatWav (loud, 3, 20000, [] (int c, int f) { return testSignal (f, c) * 3.0f; });

    const auto tr1 = folder.getChildFile ("take_TR1.wav"), tr2 = folder.getChildFile ("take_TR2.wav");
    writeFloatWav (tr1, 1, 17000, [] (int c, int f) { return testSignal (f, c); });
    // The second member carries the negated signal, so swapping members would show in the
    // comparison.
    writeFloatWav (tr2, 1, 17000, [] (int, int f) { return -testSignal (f, 0); });

    const std::vector<juce::Array<juce::File>> recordings { { pcm }, { loud }, { tr1, tr2 } };

    for (const auto& files : recordings)
    {
        SCOPED_TRACE (files[0].getFileName());
        auto source = open (files);
        ASSERT_NE (source->getReader(), nullptr);

        // The worker gets its own reference to the source it copies.
        WaveSourceFileCreateTempCopyWorker::Ptr worker (new WaveSourceFileCreateTempCopyWorker (formats, source));
        EXPECT_EQ (worker->getThreadName(), "WaveSourceFileCreateTempCopy");
        // An empty result text means the copy succeeded.
        ASSERT_EQ (runCopy (*worker), "");
        // Progress ends at exactly 1.0 when the job is done.
        EXPECT_EQ (worker->progress.load(), 1.0);

        auto copy = worker->getResult();
        ASSERT_NE (copy, nullptr);
        EXPECT_TRUE (copy->isTemporary());
        // One copy file for each source file: two for the set, one otherwise.
        EXPECT_EQ (copy->getFiles().size(), files.size());
        EXPECT_EQ (copy->getFormat(), source->getFormat());
        ASSERT_EQ (copy->getLengthInSamples(), source->getLengthInSamples());
        EXPECT_EQ (copy->getReader()->bitsPerSample, 32u);

        for (const auto& file : copy->getFiles())
            EXPECT_EQ (file.getParentDirectory(), getWaveTempFolder());

        // Both sides are read through the same helper, so any difference comes from the copy.
        const auto expected = readAll (*source), actual = readAll (*copy);

        for (int c = 0; c < expected.getNumChannels(); ++c)
            EXPECT_EQ (std::memcmp (expected.getReadPointer (c), actual.getReadPointer (c),
                                    sizeof (float) * (size_t) expected.getNumSamples()), 0) << "channel " << c;

        // The file list is kept before the references go, to check afterwards that the files were
        // deleted.
        const auto copyFiles = copy->getFiles();
        // Both the worker and the copy are released; the files are expected gone only after both.
        worker = nullptr;
        copy = nullptr;

        for (const auto& file : copyFiles)
            EXPECT_FALSE (file.exists());
    }
}

// An empty recording copies to an empty temporary source.
TEST_F (WaveSourceFileTest, EmptyRecordingCopiesToLengthZero)
{
    const auto file = folder.getChildFile ("empty.wav");
    // No samples: the file is the 44-byte header with a data size of 0.
    writePcm16 (file, 2, 48000, {});
    auto source = open (file);
    ASSERT_NE (source->getReader(), nullptr);
    ASSERT_EQ (source->getLengthInSamples(), 0);

    WaveSourceFileCreateTempCopyWorker::Ptr worker (new WaveSourceFileCreateTempCopyWorker (formats, source));
    // Copying zero frames still succeeds and gives a temporary source of the same format.
    ASSERT_EQ (runCopy (*worker), "");
    ASSERT_NE (worker->getResult(), nullptr);
    EXPECT_EQ (worker->getResult()->getLengthInSamples(), 0);
    EXPECT_EQ (worker->getResult()->getFormat(), (WaveFormat { 48000.0, 2 }));
}

// Every way a copy fails gives its result text, no result, and no file left
// in the private folder.
TEST_F (WaveSourceFileTest, FailedCopiesLeaveNothingBehind)
{
    const auto big = folder.getChildFile ("big.wav");
    // 30 seconds of stereo at 48 kHz, 1440000 frames, so a copy cannot finish before the cancel
    // reaches it.
    writePcm16 (big, 2, 48000, sixteenBitRamp (2, 48000 * 30));
    const auto doomed = folder.getChildFile ("doomed.wav");
    writePcm16 (doomed, 1, 48000, sixteenBitRamp (1, 1000));
    // Opened while the file exists, then deleted, so the copy's read fails after the source has
    // its reader.
    auto doomedSource = open (doomed);
    ASSERT_NE (doomedSource->getReader(), nullptr);
    ASSERT_TRUE (doomed.deleteFile());
    // The private folder's path, which the last case replaces with a plain file.
    const auto planted = tmpdir.getChildFile ("varnix-wavebay-" + juce::String ((juce::uint32) geteuid()));

    struct Case { const char* what; WaveSourceFile::Ptr source; bool cancel; std::function<void()> sabotage; juce::String expected; };
    // The case that breaks the private folder comes last, since it leaves a plain file at that
    // path for the rest of the test.
    const std::vector<Case> cases {
        { "cancelled at once", open (big), true, {}, "canceled" },
        { "source deleted first", doomedSource, false, {}, "read failed" },
        { "no source", nullptr, false, {}, "invalid parameter" },
        { "no private folder", open (big), false,
          [&] { planted.deleteRecursively(); planted.replaceWithText ("planted"); }, "writer creation failed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.sabotage)
            c.sabotage();

        // A null source is passed in one case; the worker must report it as an invalid parameter
        // rather than fail silently.
        WaveSourceFileCreateTempCopyWorker::Ptr worker (new WaveSourceFileCreateTempCopyWorker (formats, c.source));
        EXPECT_EQ (runCopy (*worker, c.cancel), c.expected);
        // No failure leaves a result, whatever the text says.
        EXPECT_EQ (worker->getResult(), nullptr);

        // When the folder was refused there is no private folder to check; otherwise it must hold
        // no leftover files.
        if (const auto privateFolder = getWaveTempFolder(); privateFolder != juce::File())
        {
            EXPECT_TRUE (filesIn (privateFolder).isEmpty());
        }
    }
}

// The job run through the user interface calls back on the message thread with its worker.
TEST_F (WaveSourceFileTest, InvokeAsyncCallsBackWithTheCopy)
{
    // Scripted interface behaviour drives the job instead of a real dialog.
    wavebay::test::ScriptedUIBehaviour ui;
    const auto file = folder.getChildFile ("dialog.wav");
    writePcm16 (file, 1, 48000, sixteenBitRamp (1, 5000));
    auto source = open (file);
    ASSERT_NE (source->getReader(), nullptr);

    WaveSourceFileCreateTempCopyWorker::Ptr finished;
    bool onMessageThread = false;
    // The callback gets the worker once the job is done; it records where it ran and which worker
    // it received.
    auto worker = WaveSourceFileCreateTempCopyWorker::invokeAsync (ui, formats, source, "Copying", [&] (WaveSourceFileCreateTempCopyWorker::Ptr w)
    {
        // Checked inside the callback, since afterwards the thread it ran on is no longer known.
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        finished = w;
    });

    ASSERT_NE (worker, nullptr);
    EXPECT_EQ (worker->getThreadName(), "WaveSourceFileCreateTempCopy");
    // Pumping lets the message thread deliver the callback.
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return finished != nullptr; }));
    // The callback gets the same worker that invokeAsync returned.
    EXPECT_EQ (finished, worker);
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (finished->getResultText(), "");
    ASSERT_NE (finished->getResult(), nullptr);
    // The copy holds all 5000 frames of the source.
    EXPECT_EQ (finished->getResult()->getLengthInSamples(), 5000);
}
