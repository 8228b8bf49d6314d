/*
 * Checks that ThumbnailCacheFile saves a juce::AudioThumbnailCache to disk and loads it back, and
 * that it rejects missing, unwritable or damaged files. storeThumbnail builds one real two-channel
 * thumbnail under a fixed hash. writtenCache serializes it into a known-good byte image, which the
 * damage test copies and corrupts at the offsets listed there. cacheHasTake then checks whether a
 * load left that entry behind.
 */
#include "app/ThumbnailCacheFile.h"

#include "support/TestSupport.h"

using wavebay::test::TemporaryFolder;

namespace
{
    // The key the test thumbnail is stored and looked up under; storing and loading only need to
    // agree on it.
    constexpr juce::int64 hashOfTake = 0x5eed1234abcdLL;
    constexpr int samplesPerThumbSample = 512;

    // Builds a real thumbnail of a two-channel ramp and stores it in the cache.
    void storeThumbnail (juce::AudioThumbnailCache& cache, juce::AudioFormatManager& formats, juce::int64 hash, int numSamples)
    {
        // Each thumbnail here uses the same samples-per-thumb-sample, so a reloaded entry is read
        // with the layout it was written with.
        juce::AudioThumbnail thumbnail (samplesPerThumbSample, formats, cache);
        thumbnail.reset (2, 48000.0, numSamples);

        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            // Channel 0 swings between -0.5 and 0.5 and channel 1 stays at -0.25, so the
            // thumbnail's overall peak is 0.5.
            buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.01f));
            buffer.setSample (1, i, -0.25f);
        }

        thumbnail.addBlock (0, buffer, 0, numSamples);
        cache.storeThumb (thumbnail, hash);
    }

    // The serialized bytes of a cache holding only the hashOfTake entry; it is the undamaged
    // baseline for the damage cases.
    juce::MemoryBlock writtenCache (int numSamples)
    {
        juce::AudioFormatManager formats;
        juce::AudioThumbnailCache cache (8);
        storeThumbnail (cache, formats, hashOfTake, numSamples);
        juce::MemoryOutputStream out;
        cache.writeToStream (out);
        return out.getMemoryBlock();
    }

    // True only when the cache has an entry for hashOfTake that loads into a fresh thumbnail.
    bool cacheHasTake (juce::AudioThumbnailCache& cache)
    {
        juce::AudioFormatManager formats;
        juce::AudioThumbnail thumbnail (samplesPerThumbSample, formats, cache);
        return cache.loadThumb (thumbnail, hashOfTake);
    }
}

// A saved cache loads back with the same thumbnail, and saving truncates a longer old file.
TEST (ThumbnailCacheFile, SaveAndLoadRoundTrip)
{
    TemporaryFolder temp;
    const auto file = temp.getChildFile ("thumbnails.dat");
    // Filling the target with 200000 zero bytes first lets the size check below show that save
    // truncates rather than overwriting in place.
    ASSERT_TRUE (file.replaceWithData (juce::MemoryBlock (200000, true).getData(), 200000));

    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache (8);
    storeThumbnail (cache, formats, hashOfTake, 48000);
    ASSERT_TRUE (ThumbnailCacheFile::save (cache, file));
    EXPECT_LT (file.getSize(), 200000);

    juce::AudioThumbnailCache reloaded (8);
    ASSERT_TRUE (ThumbnailCacheFile::load (reloaded, file));

    juce::AudioThumbnail thumbnail (samplesPerThumbSample, formats, reloaded);
    ASSERT_TRUE (reloaded.loadThumb (thumbnail, hashOfTake));
    EXPECT_EQ (thumbnail.getNumChannels(), 2);
    // 48000 frames at 48000 Hz is one second.
    EXPECT_NEAR (thumbnail.getTotalLength(), 1.0, 0.01); // whole thumbnail samples
    EXPECT_NEAR (thumbnail.getApproximatePeak(), 0.5f, 0.01f);
}

// Damaged files are ignored as a whole: the cache stays empty and nothing crashes.
TEST (ThumbnailCacheFile, DamagedFilesLeaveTheCacheEmpty)
{
    const auto good = writtenCache (48000);
    // The damage cases write at offsets up to 55, so the image must be longer than that.
    ASSERT_GT (good.getSize(), 100u);

    // Each case damages its own copy, so good stays intact for the other cases and for the final
    // load.
    const auto withByte = [&good] (size_t offset, juce::uint8 value)
    {
        auto copy = good;
        static_cast<juce::uint8*> (copy.getData())[offset] = value;
        return copy;
    };

    const auto withInt64 = [&good] (size_t offset, juce::int64 value)
    {
        auto copy = good;
        // The fields are written little-endian, so the value is byte-swapped first on a big-endian
        // machine.
        value = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
        std::memcpy (static_cast<char*> (copy.getData()) + offset, &value, sizeof (value));
        return copy;
    };

    // Offsets: 0 magic, 4 entry count, 8 hash, 16 entry length, 24 "jatm",
    // 28 samples per thumb sample, 48 thumbnail samples, 52 channels.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "empty file", {} },
        { "random bytes", juce::MemoryBlock ("\x13\x37garbage that is not a cache", 30) },
        { "wrong magic", withByte (0, 'X') },
        { "truncated in the header", juce::MemoryBlock (good.getData(), 6) },
        { "truncated inside the thumbnail", juce::MemoryBlock (good.getData(), good.getSize() - 7) },
        { "entry count too high", withByte (4, 2) },
        { "entry length beyond the end", withInt64 (16, 1LL << 40) },
        { "negative entry length", withInt64 (16, -5) },
        { "not a thumbnail", withByte (24, 'x') },
        { "zero samples per thumb sample", withByte (29, 0) },
        { "thumbnail sample count inflated", withByte (51, 0x7f) },
        { "channel count inflated", withByte (55, 0x7f) },
        { "trailing bytes", [&good] { auto copy = good; copy.append ("xx", 2); return copy; }() },
    };

    TemporaryFolder temp;
    const auto file = temp.getChildFile ("thumbnails.dat");

    for (const auto& [description, bytes] : cases)
    {
        SCOPED_TRACE (description);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // A fresh cache per case keeps an entry from one case from making cacheHasTake true in
        // another.
        juce::AudioThumbnailCache cache (8);
        EXPECT_FALSE (ThumbnailCacheFile::load (cache, file));
        // A false return is not enough; the load must also leave no partial entry behind.
        EXPECT_FALSE (cacheHasTake (cache));
    }

    // The undamaged bytes load.
    ASSERT_TRUE (file.replaceWithData (good.getData(), good.getSize()));
    // The same loader accepting the untouched bytes shows that the failures above come from the
    // damage.
    juce::AudioThumbnailCache cache (8);
    EXPECT_TRUE (ThumbnailCacheFile::load (cache, file));
    EXPECT_TRUE (cacheHasTake (cache));
}

// A missing file loads nothing, and a file that cannot be written reports it.
TEST (ThumbnailCacheFile, MissingOrUnwritableFile)
{
    TemporaryFolder temp;
    juce::AudioThumbnailCache cache (8);
    EXPECT_FALSE (ThumbnailCacheFile::load (cache, temp.getChildFile ("absent.dat")));
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE (ThumbnailCacheFile::save (cache, temp.getChildFile ("no such folder/thumbnails.dat")));
}
