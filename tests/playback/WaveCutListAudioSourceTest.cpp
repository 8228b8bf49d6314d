// The cut-list source: what it plays for positions, loops, ends and edits,
// with its reading thread filling the ring as the program's does.

#include "PlaybackFixtures.h"

#include "formats/AppAudioFormats.h"

#include "StallingSourceFile.h"

#include <chrono>

using namespace wavebay::playback_test;

namespace
{
    class CutListSource : public testing::Test
    {
    protected:
        CutListSource()
        {
            registerAppAudioFormats (formats);
        }

        WaveSourceFile::Ptr recording (int channels, int frames, const juce::String& name = "take.wav")
        {
            return makeSource (formats, folder.getChildFile (name), channels, frames);
        }

        wavebay::test::TemporaryFolder folder;
        juce::AudioFormatManager formats;
        WaveCutListAudioSourceImpl source;
    };
}

// A looping list of 1000 frames asked for 1500 at once plays 0-999, then 0-499.
TEST_F (CutListSource, LoopingWrapsToTheStart)
{
    source.setCutList (WaveCutList::ofWholeSource (recording (2, 1000)));
    source.prepareToPlay (1500, 48000.0);
    ASSERT_TRUE (source.isLooping());
    ASSERT_TRUE (waitForFrames (source, 1500));

    const auto out = pull (source, 1500, 2, 1500);
    auto expected = frameRange (0, 1000);
    const auto again = frameRange (0, 500);
    expected.insert (expected.end(), again.begin(), again.end());

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (firstDifference (out, c, 0, expected, c), -1) << "channel " << c;

    EXPECT_EQ (source.getPosition(), 500);
    EXPECT_EQ (source.getUnderrunCount(), 0);
}

// Without looping the source stops at the end: the rest of the block is
// silence (never what the buffer held), the position stays at the end, and
// later blocks are silent until the position moves.
TEST_F (CutListSource, NonLoopingEndStopsWithSilence)
{
    source.setLooping (false);
    source.setCutList (WaveCutList::ofWholeSource (recording (2, 1000)));
    source.prepareToPlay (512, 48000.0);
    source.setPosition (900);
    ASSERT_TRUE (source.waitUntilReady (5000));

    auto out = pull (source, 512, 2);
    EXPECT_EQ (firstDifference (out, 0, 0, frameRange (900, 1000), 0), -1);
    EXPECT_TRUE (isSilent (out, 0, 100, 412));
    EXPECT_TRUE (isSilent (out, 1, 100, 412));
    EXPECT_EQ (source.getPosition(), 1000);

    out = pull (source, 512, 2);
    EXPECT_TRUE (isSilent (out, 0, 0, 512));
    EXPECT_EQ (source.getPosition(), 1000);

    // Back to the start, the frames come again.
    source.setPosition (0);
    ASSERT_TRUE (source.waitUntilReady (5000));
    out = pull (source, 512, 2);
    EXPECT_EQ (firstDifference (out, 1, 0, frameRange (0, 512), 1), -1);
    EXPECT_EQ (source.getUnderrunCount(), 0);
}

// Channels: a mono list fills the first channel of a stereo block and
// silences the second; an empty list silences everything and stays at 0.
TEST_F (CutListSource, ChannelsItDoesNotHaveAreSilent)
{
    source.setCutList (WaveCutList::ofWholeSource (recording (1, 3000)));
    source.prepareToPlay (512, 48000.0);
    ASSERT_TRUE (waitForFrames (source, 1024));

    auto out = pull (source, 1024, 2);
    EXPECT_EQ (firstDifference (out, 0, 0, frameRange (0, 1024), 0), -1);
    EXPECT_TRUE (isSilent (out, 1, 0, 1024));

    source.setCutList ({});
    EXPECT_EQ (source.getTotalLength(), 0);
    EXPECT_EQ (source.getPosition(), 0);
    ASSERT_TRUE (source.waitUntilReady (5000));
    out = pull (source, 512, 2);
    EXPECT_TRUE (isSilent (out, 0, 0, 512));
    EXPECT_TRUE (isSilent (out, 1, 0, 512));
    EXPECT_EQ (source.getPosition(), 0);
}

// Seeks and shorter lists: a position past the new end moves to the end, and
// what plays after a seek is the frames from the new position on.
TEST_F (CutListSource, PositionsAreClampedAndSeeksPlayFromThere)
{
    const auto take = recording (2, 48000);
    source.setCutList (WaveCutList::ofWholeSource (take));
    source.prepareToPlay (512, 48000.0);

    source.setPosition (-5);
    EXPECT_EQ (source.getPosition(), 0);
    source.setPosition (60000);
    EXPECT_EQ (source.getPosition(), 48000);

    source.setPosition (30000);
    auto shorter = WaveCutList::ofWholeSource (take);
    shorter.removeRange (20000, 48000);
    source.setCutList (shorter);
    EXPECT_EQ (source.getTotalLength(), 20000);
    EXPECT_EQ (source.getPosition(), 20000);

    source.setCutList (WaveCutList::ofWholeSource (take));
    source.setPosition (12345);
    ASSERT_TRUE (source.waitUntilReady (5000));
    const auto out = pull (source, 2048, 2);
    EXPECT_EQ (firstDifference (out, 0, 0, frameRange (12345, 12345 + 2048), 0), -1);
    EXPECT_EQ (source.getPosition(), 12345 + 2048);
}

// An edit while playing: frames read ahead of the edited range are kept (the
// play goes on without waiting), and the frames after it are the new list's.
// A list replaced as a whole drops what was read ahead.
TEST_F (CutListSource, EditsKeepWhatIsReadAheadOfThem)
{
    // Its reads can be held back, so that what the ring holds after the edit can be seen.
    StallingSourceFile::Ptr take (new StallingSourceFile (recording (2, 40000), std::chrono::milliseconds (300),
                                                          std::chrono::milliseconds (0)));
    const auto whole = WaveCutList::ofWholeSource (take.get());
    source.setCutList (whole);
    source.prepareToPlay (512, 48000.0);
    ASSERT_TRUE (waitForFrames (source, 40000));

    auto out = pull (source, 1000, 2);
    ASSERT_EQ (firstDifference (out, 0, 0, frameRange (0, 1000), 0), -1);

    // Frames [5000, 15000) go; the 4000 frames before them stay read.
    auto edited = whole;
    edited.removeRange (5000, 15000);
    take->setStalling (true);
    source.setCutListChangedFrom (edited, 5000);
    EXPECT_EQ (source.getFramesReadAhead(), 4000);
    take->setStalling (false);
    EXPECT_EQ (source.getPosition(), 1000);

    ASSERT_TRUE (waitForFrames (source, 8000));
    out = pull (source, 8000, 2);
    auto expected = frameRange (1000, 5000);
    const auto after = frameRange (15000, 19000);
    expected.insert (expected.end(), after.begin(), after.end());
    EXPECT_EQ (firstDifference (out, 0, 0, expected, 0), -1);
    EXPECT_EQ (firstDifference (out, 1, 0, expected, 1), -1);
    EXPECT_EQ (source.getUnderrunCount(), 0);

    // An edit before the position changes what follows it: nothing is kept.
    take->setStalling (true);
    source.setCutListChangedFrom (whole, 0);
    EXPECT_EQ (source.getFramesReadAhead(), 0);
    take->setStalling (false);
    EXPECT_EQ (source.getPosition(), 9000);
    ASSERT_TRUE (source.waitUntilReady (5000));
    out = pull (source, 512, 2);
    EXPECT_EQ (firstDifference (out, 0, 0, frameRange (9000, 9512), 0), -1);
}

// Frames not read in time are silence and counted, and nothing is skipped:
// the position waits for them. Here every read of the source stalls.
TEST_F (CutListSource, MissingFramesAreCountedNotSkipped)
{
    StallingSourceFile::Ptr slow (new StallingSourceFile (recording (2, 4000), std::chrono::milliseconds (400),
                                                          std::chrono::milliseconds (0)));
    slow->setStalling (true);
    source.setCutList (WaveCutList::ofWholeSource (slow.get()));
    source.prepareToPlay (512, 48000.0);

    auto out = pull (source, 512, 2);
    EXPECT_EQ (source.getUnderrunCount(), 1);
    EXPECT_EQ (source.getMissedFrameCount(), 512);
    EXPECT_EQ (source.getPosition(), 0);
    EXPECT_TRUE (isSilent (out, 0, 0, 512));
    EXPECT_TRUE (isSilent (out, 1, 0, 512));

    slow->setStalling (false);
    ASSERT_TRUE (source.waitUntilReady (5000));
    out = pull (source, 512, 2);
    EXPECT_EQ (firstDifference (out, 0, 0, frameRange (0, 512), 0), -1);
    EXPECT_EQ (source.getUnderrunCount(), 1);
}

// The storage stalls for 250 ms every second while the recording plays at
// real-time pace: the read-ahead rides over every stall, with no frame
// missing, and what plays is the recording itself, frame for frame.
TEST_F (CutListSource, StallsOfTheStorageAreNotHeard)
{
    constexpr int rate = 48000, blockSize = 512, seconds = 5;
    StallingSourceFile::Ptr stalling (new StallingSourceFile (recording (2, rate * (seconds + 1)), std::chrono::milliseconds (250),
                                                              std::chrono::milliseconds (1000)));
    source.setLooping (false);
    source.setCutList (WaveCutList::ofWholeSource (stalling.get()));
    source.prepareToPlay (blockSize, rate);
    ASSERT_TRUE (source.waitUntilReady (5000));
    stalling->setStalling (true);

    juce::AudioBuffer<float> block (2, blockSize);
    const auto period = std::chrono::nanoseconds (1000000000LL * blockSize / rate);
    auto due = std::chrono::steady_clock::now();
    juce::int64 played = 0;
    int firstWrong = -1;

    while (played < (juce::int64) rate * seconds)
    {
        std::this_thread::sleep_until (due);
        due += period;
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, blockSize));

        for (int i = 0; i < blockSize && firstWrong < 0; ++i)
            for (int c = 0; c < 2; ++c)
                if (block.getSample (c, i) != sampleAt (c, played + i))
                    firstWrong = (int) played + i;

        played += blockSize;
    }

    std::cout << "[ figures  ] " << stalling->getStallCount() << " stalls of 250 ms in " << seconds
              << " s of play: " << source.getUnderrunCount() << " underruns" << std::endl;
    EXPECT_GE (stalling->getStallCount(), seconds - 1);
    EXPECT_EQ (source.getUnderrunCount(), 0);
    EXPECT_EQ (source.getMissedFrameCount(), 0);
    EXPECT_EQ (firstWrong, -1) << "the first frame that differs from the recording";
}

// A list whose source cannot be read (no channels) still moves the position,
// and plays silence.
TEST_F (CutListSource, AListWithoutChannelsStillMoves)
{
    WaveSourceFile::Ptr missing (new WaveSourceFileImpl (formats, { folder.getChildFile ("gone.wav") }, false));
    WaveCutList list;
    list.append ({ missing, { 0, 5000 } });
    source.setLooping (false);
    source.setCutList (list);
    source.prepareToPlay (512, 48000.0);
    ASSERT_TRUE (waitForFrames (source, 1024));

    const auto out = pull (source, 1024, 2);
    EXPECT_EQ (source.getPosition(), 1024);
    EXPECT_TRUE (isSilent (out, 0, 0, 1024));
    EXPECT_TRUE (isSilent (out, 1, 0, 1024));
}
