// The read-ahead of cut lists: blocks in order on a thread of its own, in the
// sample form a writer takes.

#include "edit/WaveCutListReadAhead.h"
#include "edit/WaveCutListReaderImpl.h"
#include "edit/WaveSourceFileImpl.h"

#include "formats/AppAudioFormats.h"
#include "formats/WavAudioFormat.h"

#include "EditTestFiles.h"

#include "support/TestSupport.h"

#include <climits>
#include <vector>

namespace
{
    using wavebay::edit_test::writeFloatWav;
    using wavebay::test::TemporaryFolder;
    using Samples = WaveCutListReadAhead::Samples;

    float testSignal (int channel, int frame)
    {
        return (float) (((frame * 37 + channel * 101) % 1999) - 999) / 1000.0f;
    }

    class WaveCutListReadAheadTest : public testing::Test
    {
    protected:
        WaveCutListReadAheadTest() { registerAppAudioFormats (formats); }

        WaveSourceFile::Ptr open (const juce::File& file)
        {
            WaveSourceFile::Ptr source (new WaveSourceFileImpl (formats, { file }, false));
            // ASSERT macros cannot be used in a function that returns a value, so a source that
            // fails to open is only flagged here, and the test goes on with it.
            EXPECT_NE (source->getReader(), nullptr);
            return source;
        }

        // Each test writes its WAV files into this folder.
        TemporaryFolder folder;
        juce::AudioFormatManager formats;
    };

    // Every frame arrives once, in the list's order across its segments, in
    // full blocks but the last; then the stream ends.
    TEST_F (WaveCutListReadAheadTest, DeliversEveryFrameInOrder)
    {
        const auto file = folder.getChildFile ("in.wav");
        // 40000 stereo frames whose samples follow testSignal, so any frame can be recomputed for
        // checking.
        writeFloatWav (file, 2, 40000, testSignal);
        auto source = open (file);
        WaveCutList list;
        // The list plays the file's last 10000 frames first, then its first 30000.
        list.append ({ source, { 30000, 40000 } });
        list.append ({ source, { 0, 30000 } });

        WaveCutListReaderImpl reader;
        reader.setCutList (list);
        // As this test uses them: two channels, blocks of 16384 frames, 40000 frames in all, float
        // samples.
        WaveCutListReadAhead readAhead (reader, 2, 16384, 40000, Samples::floats);

        std::vector<int> sizes;
        int frame = 0;

        while (auto* block = readAhead.next())
        {
            sizes.push_back (block->numFrames);
            // The test expects the channel pointer after the last channel to be null.
            EXPECT_EQ (block->channels[2], nullptr);

            for (int c = 0; c < 2; ++c)
            {
                // The channel pointers are compared as ints in the integer test; in the float form
                // they carry floats, so they are reinterpreted.
                const auto* samples = reinterpret_cast<const float*> (block->channels[(size_t) c]);

                for (int i = 0; i < block->numFrames; ++i)
                {
                    // Maps a list frame back to its file frame; for example, list frame 10000
                    // wraps to file frame 0, the start of the second segment.
                    const auto sourceFrame = (frame + i + 30000) % 40000;
                    ASSERT_EQ (samples[i], testSignal (c, sourceFrame)) << "channel " << c << " frame " << frame + i;
                }
            }

            frame += block->numFrames;
            // Hands the block back; the check at the end of this file expects at most four blocks
            // to be out at once.
            readAhead.release (block);
        }

        // 40000 - 32768 leaves 7232 frames for the last block.
        EXPECT_EQ (sizes, (std::vector<int> { 16384, 16384, 40000 - 2 * 16384 }));
        // Once the stream has ended, further calls keep returning null.
        EXPECT_EQ (readAhead.next(), nullptr);
    }

    // Integer sources come as their own integers; floats converted for an
    // integer writer are rounded to the int range and clipped outside ±1.
    TEST_F (WaveCutListReadAheadTest, IntegersAsTheWriterTakesThem)
    {
        const auto pcm = folder.getChildFile ("pcm16.wav");
        {
            juce::mod::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (pcm.createOutputStream().release(), 48000.0,
                                                                                  1, 16, {}, 0));
            ASSERT_NE (writer, nullptr);
            juce::AudioBuffer<float> buffer (1, 100);

            // Values run from -15000 to 14700 in steps of 300, which a 16-bit file stores exactly.
            for (int i = 0; i < 100; ++i)
                buffer.setSample (0, i, (float) (i * 300 - 15000) / 32768.0f);

            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, 100));
        }

        {
            WaveCutListReaderImpl reader;
            reader.setCutList (WaveCutList::ofWholeSource (open (pcm)));
            WaveCutListReadAhead readAhead (reader, 1, 64, 100, Samples::integers);
            int frame = 0;

            while (auto* block = readAhead.next())
            {
                // Each 16-bit sample arrives in the top half of an int; for example, frame 0 holds
                // -15000, so -15000 * 65536 = -983040000 is expected.
                for (int i = 0; i < block->numFrames; ++i, ++frame)
                    ASSERT_EQ (block->channels[0][i], (frame * 300 - 15000) * 65536) << "frame " << frame;

                readAhead.release (block);
            }

            EXPECT_EQ (frame, 100);
        }

        const auto floats = folder.getChildFile ("float.wav");
        const float values[] = { 0.5f, -0.25f, 1.0f, -1.0f, 2.0f, -2.0f, 0.0f };
        writeFloatWav (floats, 1, 7, [&values] (int, int i) { return values[i]; });
        WaveCutListReaderImpl reader;
        reader.setCutList (WaveCutList::ofWholeSource (open (floats)));
        // A float source read for an integer writer.
        WaveCutListReadAhead readAhead (reader, 1, 16, 7, Samples::convertedFloats);
        auto* block = readAhead.next();
        ASSERT_NE (block, nullptr);
        ASSERT_EQ (block->numFrames, 7);
        const std::vector<int> converted (block->channels[0], block->channels[0] + 7);
        // 0.5 scales by 2^31 to 1 << 30; 1.0 would give 2^31, which is past INT_MAX and is
        // clipped, and the same clipping applies to ±2.0.
        EXPECT_EQ (converted, (std::vector<int> { 1 << 30, -(1 << 29), INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0 }));
        readAhead.release (block);
        EXPECT_EQ (readAhead.next(), nullptr);
    }

    // A read that fails ends the stream; an object destroyed part-way (its
    // blocks not handed back) stops its thread without waiting for the rest.
    TEST_F (WaveCutListReadAheadTest, FailedReadEndsAndDestructionStops)
    {
        const auto file = folder.getChildFile ("in.wav");
        writeFloatWav (file, 2, 40000, testSignal);
        const auto list = WaveCutList::ofWholeSource (open (file));

        {
            WaveCutListReaderImpl reader;
            reader.setCutList (list);
            // The list is stereo, so a three-channel read fails, and the very first next gives
            // null.
            WaveCutListReadAhead wrongChannels (reader, 3, 1024, 40000, Samples::floats);
            EXPECT_EQ (wrongChannels.next(), nullptr);
        }

        // This reader outlives the read-ahead below, so its position can be checked after the
        // read-ahead is destroyed.
        WaveCutListReaderImpl reader;
        reader.setCutList (list);
        {
            WaveCutListReadAhead readAhead (reader, 2, 100, 40000, Samples::floats);
            // The block is taken but never released, so the destructor has to stop the thread
            // while the block is still out.
            ASSERT_NE (readAhead.next(), nullptr);
        }

        // Four blocks in flight at most: the thread read no further.
        EXPECT_LE (reader.getPosition(), 400);
    }
}
