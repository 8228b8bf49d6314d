// Waveform summaries: what they hold for known signals, how big they get,
// their file form, and the cache that makes, keeps and saves them.

#include "library/WaveformSummaryCache.h"

#include "formats/AppAudioFormats.h"

#include "edit/EditTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using wavebay::edit_test::writeFloatWav;
using wavebay::test::pumpFor;
using wavebay::test::pumpUntil;
using wavebay::test::TemporaryFolder;

namespace
{
    // Channel c of frame i: a ramp from -1 to 1 over 1000 frames, scaled by 1 / (c + 1).
    float rampAt (int channel, int frame)
    {
        return ((float) (frame % 1000) / 500.0f - 1.0f) / (float) (channel + 1);
    }

    std::unique_ptr<juce::AudioFormatReader> readerOf (juce::AudioFormatManager& formats, const juce::File& file)
    {
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    struct Arrivals final : public WaveformSummaryCache::Requester
    {
        void waveformSummaryArrived (const juce::File& file, WaveformSummary::Ptr summary) override
        {
            files.add (file);
            summaries.push_back (summary);
        }

        juce::Array<juce::File> files;
        std::vector<WaveformSummary::Ptr> summaries;
    };

    class Summaries : public testing::Test
    {
    protected:
        Summaries() { registerAppAudioFormats (formats); }

        juce::File ramp (const juce::String& name, int channels, int frames)
        {
            const auto file = folder.getChildFile (name);
            writeFloatWav (file, channels, frames, rampAt);
            return file;
        }

        TemporaryFolder folder;
        juce::AudioFormatManager formats;
    };
}

// The stretch per point grows with the length so that a summary stays within
// its budget: four hours of 96 kHz 8-channel audio take a few MB.
TEST_F (Summaries, SizeIsBoundedByLength)
{
    EXPECT_EQ (WaveformSummary::framesPerPointFor (0, 2), WaveformSummary::minFramesPerPoint);
    EXPECT_EQ (WaveformSummary::framesPerPointFor (48000 * 60, 2), WaveformSummary::minFramesPerPoint);

    for (const auto& [hours, rate, channels] : { std::tuple { 4.0, 96000.0, 8 }, std::tuple { 2.0, 48000.0, 8 },
                                                 std::tuple { 30.0, 192000.0, 64 }, std::tuple { 1.0, 44100.0, 1 } })
    {
        const auto length = (juce::int64) (hours * 3600.0 * rate);
        const auto frames = WaveformSummary::framesPerPointFor (length, channels);
        const auto points = (length + frames - 1) / frames;
        const auto bytes = (double) points * channels * 2;
        EXPECT_LE (bytes, (double) WaveformSummary::maxBytes) << hours << " h";
        EXPECT_EQ (frames & (frames - 1), 0) << "a power of two";

        if (hours == 4.0)
            std::cout << "[ figures  ] summary_mb_4h_96k_8ch=" << bytes / 1048576.0 << " (" << frames << " frames per point)" << std::endl;
    }
}

// The peaks of a known signal: every point holds the lowest and highest sample
// of its frames, rounded outward to 1/127; a range gathers its points; there is
// nothing outside the recording or for a channel it does not have.
TEST_F (Summaries, PeaksOfAKnownSignal)
{
    const auto file = ramp ("ramp.wav", 2, 2500);
    const auto reader = readerOf (formats, file);
    ASSERT_NE (reader, nullptr);
    const auto summary = WaveformSummary::compute (*reader);
    ASSERT_NE (summary, nullptr);

    EXPECT_EQ (summary->getNumChannels(), 2);
    EXPECT_EQ (summary->getLengthInFrames(), 2500);
    EXPECT_EQ (summary->getFramesPerPoint(), 64);
    EXPECT_EQ (summary->getNumPoints(), 40);

    for (int c = 0; c < 2; ++c)
    {
        for (juce::int64 start = 0; start < 2500; start += 64)
        {
            float low = 2.0f, high = -2.0f;

            for (auto i = start; i < juce::jmin ((juce::int64) 2500, start + 64); ++i)
            {
                low = juce::jmin (low, rampAt (c, (int) i));
                high = juce::jmax (high, rampAt (c, (int) i));
            }

            const auto peak = summary->getPeak (c, start, start + 64);
            ASSERT_LE (peak.low, low) << "channel " << c << " point at " << start;
            ASSERT_GT (peak.low, low - 1.0f / 127.0f - 1.0e-6f);
            ASSERT_GE (peak.high, high);
            ASSERT_LT (peak.high, high + 1.0f / 127.0f + 1.0e-6f);
        }
    }

    // The whole first ramp of channel 1 spans [-0.5, 0.5).
    const auto whole = summary->getPeak (1, 0, 1000);
    EXPECT_NEAR (whole.low, -0.5f, 1.0f / 127.0f);
    EXPECT_NEAR (whole.high, 0.5f, 1.0f / 127.0f);

    EXPECT_EQ (summary->getPeak (2, 0, 100).high, 0.0f);
    EXPECT_EQ (summary->getPeak (0, 3000, 4000).high, 0.0f);
    EXPECT_EQ (summary->getPeak (0, 100, 100).low, 0.0f);

    // An empty recording is a summary of nothing, not a failure.
    const auto emptyFile = ramp ("empty.wav", 1, 0);
    const auto emptyReader = readerOf (formats, emptyFile);
    ASSERT_NE (emptyReader, nullptr);
    const auto empty = WaveformSummary::compute (*emptyReader);
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getNumPoints(), 0);

    // Asked to stop, it stops and gives nothing.
    EXPECT_EQ (WaveformSummary::compute (*reader, [] { return true; }), nullptr);
}

// The file form comes back as it went; anything cut short or altered in its
// header is refused rather than believed.
TEST_F (Summaries, FileFormIsCheckedNotTrusted)
{
    const auto reader = readerOf (formats, ramp ("ramp.wav", 3, 5000));
    const auto summary = WaveformSummary::compute (*reader);
    ASSERT_NE (summary, nullptr);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (summary->writeTo (out));
    const auto bytes = out.getMemoryBlock();

    juce::MemoryInputStream in (bytes, false);
    const auto back = WaveformSummary::readFrom (in);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getNumPoints(), summary->getNumPoints());

    for (int c = 0; c < 3; ++c)
        for (juce::int64 f = 0; f < 5000; f += 64)
            ASSERT_EQ (back->getPeak (c, f, f + 64).high, summary->getPeak (c, f, f + 64).high);

    for (size_t length = 0; length < bytes.getSize(); length += (length < 40 ? 1 : 97))
    {
        juce::MemoryInputStream cut (bytes.getData(), length, false);
        EXPECT_EQ (WaveformSummary::readFrom (cut), nullptr) << "cut to " << length << " bytes";
    }

    // A header that claims a huge length with its own stretch: refused before anything is allocated for it.
    auto altered = bytes;
    const juce::int64 huge = 1LL << 50;
    std::memcpy (static_cast<char*> (altered.getData()) + 20, &huge, sizeof (huge));
    juce::MemoryInputStream lying (altered, false);
    EXPECT_EQ (WaveformSummary::readFrom (lying), nullptr);
}

// The cache: a file is summarised once in the background and the requester
// told on the message thread; a file changed on disk is summarised again; a
// file that is not audio is known as unreadable; a cancelled requester hears nothing.
TEST_F (Summaries, CacheMakesKeepsAndRenews)
{
    WaveformSummaryCache cache (formats);
    Arrivals arrivals;
    const auto file = ramp ("take.wav", 2, 48000);

    EXPECT_EQ (cache.request (file, arrivals), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return arrivals.files.size() == 1; }, 10000));
    ASSERT_NE (arrivals.summaries[0], nullptr);
    EXPECT_EQ (cache.request (file, arrivals), arrivals.summaries[0]);
    EXPECT_EQ (cache.find (file), arrivals.summaries[0]);

    // Rewritten (a save in place): another length and another time.
    writeFloatWav (file, 1, 960, rampAt);
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    EXPECT_EQ (cache.find (file), nullptr);
    EXPECT_EQ (cache.request (file, arrivals), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return arrivals.files.size() == 2; }, 10000));
    ASSERT_NE (arrivals.summaries[1], nullptr);
    EXPECT_EQ (arrivals.summaries[1]->getNumChannels(), 1);
    EXPECT_EQ (arrivals.summaries[1]->getLengthInFrames(), 960);

    // Not audio, a folder, a missing file: unreadable, told as null.
    for (const auto& bad : { folder.getChildFile ("notes.wav"), folder.getChildFile ("folder.wav"), folder.getChildFile ("gone.wav") })
    {
        if (bad.getFileName() == "notes.wav")
            bad.replaceWithText ("no audio here");
        else if (bad.getFileName() == "folder.wav")
            bad.createDirectory();

        const auto before = arrivals.files.size();
        EXPECT_EQ (cache.request (bad, arrivals), nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return arrivals.files.size() == before + 1; }, 10000)) << bad.getFileName();
        EXPECT_EQ (arrivals.summaries.back(), nullptr);
        EXPECT_TRUE (cache.isUnreadable (bad));
    }

    // Cancelled before it is done: nothing arrives.
    Arrivals cancelled;
    const auto other = ramp ("other.wav", 2, 480000);
    cache.request (other, cancelled);
    cache.cancel (cancelled);
    pumpFor (300);
    EXPECT_TRUE (cancelled.files.isEmpty());
    EXPECT_TRUE (pumpUntil ([&] { return cache.getNumPending() == 0; }, 10000));
}

// A file deleted or cut short while it is summarised: no crash, no hang; it
// arrives as whatever could be read, or as unreadable.
TEST_F (Summaries, FilesThatChangeWhileSummarised)
{
    WaveformSummaryCache cache (formats);
    Arrivals arrivals;
    const auto doomed = ramp ("doomed.wav", 8, 48000 * 60);
    const auto shortened = ramp ("shortened.wav", 8, 48000 * 60);

    cache.request (doomed, arrivals);
    doomed.deleteFile();
    cache.request (shortened, arrivals);
    {
        juce::FileOutputStream out (shortened);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (1000));
        ASSERT_TRUE (out.truncate().wasOk());
    }

    EXPECT_TRUE (pumpUntil ([&] { return arrivals.files.size() == 2; }, 30000));
}

// Saved and loaded, the summaries come back; a damaged or truncated file
// loads nothing at all, and the cache works on as if it were empty.
TEST_F (Summaries, SavedFileIsAllOrNothing)
{
    const auto saved = folder.getChildFile ("thumbnails.dat");
    const auto first = ramp ("first.wav", 2, 9600), second = ramp ("second.wav", 4, 4800);
    const auto notAudio = folder.getChildFile ("notes.txt");
    notAudio.replaceWithText ("text");

    {
        WaveformSummaryCache cache (formats);
        Arrivals arrivals;

        for (const auto& f : { first, second, notAudio })
            cache.request (f, arrivals);

        ASSERT_TRUE (pumpUntil ([&] { return arrivals.files.size() == 3; }, 10000));
        ASSERT_TRUE (cache.save (saved));
    }

    {
        WaveformSummaryCache cache (formats);
        ASSERT_TRUE (cache.load (saved));
        ASSERT_NE (cache.find (first), nullptr);
        EXPECT_EQ (cache.find (second)->getNumChannels(), 4);
        EXPECT_TRUE (cache.isUnreadable (notAudio));
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (saved.loadFileAsData (bytes));

    for (size_t length = 0; length < bytes.getSize(); length += (length < 64 ? 1 : 1009))
    {
        saved.replaceWithData (bytes.getData(), length);
        WaveformSummaryCache cache (formats);
        EXPECT_FALSE (cache.load (saved)) << "cut to " << length << " bytes";
        EXPECT_EQ (cache.find (first), nullptr);
    }

    auto damaged = bytes;
    static_cast<char*> (damaged.getData())[damaged.getSize() / 2] ^= 0x5a;
    saved.replaceWithData (damaged.getData(), damaged.getSize());
    WaveformSummaryCache cache (formats);
    const auto loaded = cache.load (saved);
    EXPECT_TRUE (! loaded || cache.find (first) != nullptr) << "a damaged file loads all or nothing";

    // The cache still works.
    Arrivals arrivals;
    cache.request (first, arrivals);
    EXPECT_TRUE (pumpUntil ([&] { return ! arrivals.files.isEmpty() || cache.find (first) != nullptr; }, 10000));
}
