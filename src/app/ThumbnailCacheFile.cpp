#include "app/ThumbnailCacheFile.h"

#include <cstring>

namespace
{
    // "ThmC" as a little-endian int heads the cache stream.
    const auto cacheMagic = (int) juce::ByteOrder::littleEndianInt ("ThmC");

    // Each thumbnail starts with "jatm" and a header of
    // samplesPerThumbSample (4), totalSamples (8), numSamplesFinished (8),
    // numThumbnailSamples (4), numChannels (4), sampleRate (4), reserved (16),
    // followed by one min/max byte pair per thumbnail sample and channel.
    constexpr juce::int64 thumbnailHeaderSize = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 16;
    constexpr int bytesPerThumbSample = 2;
    constexpr int maxChannels = 1024;

    // Reads one thumbnail's header from the stream's position and checks that
    // its payload fills the entry exactly.
    bool isWellFormedThumbnail (juce::InputStream& in, juce::int64 size)
    {
        if (size < thumbnailHeaderSize)
            return false;

        char tag[4] {};

        if (in.read (tag, 4) != 4 || std::memcmp (tag, "jatm", 4) != 0)
            return false;

        const auto samplesPerThumbSample = in.readInt();
        const auto totalSamples = in.readInt64();
        const auto numSamplesFinished = in.readInt64();
        const auto numThumbnailSamples = in.readInt();
        const auto numChannels = in.readInt();

        if (samplesPerThumbSample <= 0 || totalSamples < 0
            || numSamplesFinished < 0 || numSamplesFinished > totalSamples
            || numThumbnailSamples < 0 || numChannels < 0 || numChannels > maxChannels)
            return false;

        const auto payload = (juce::int64) numThumbnailSamples * numChannels * bytesPerThumbSample;
        return size == thumbnailHeaderSize + payload;
    }
}

bool ThumbnailCacheFile::isWellFormed (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const auto total = in.getTotalLength();

    if (total - start < 8 || in.readInt() != cacheMagic)
        return false;

    const auto numEntries = in.readInt();

    if (numEntries < 0)
        return false;

    for (int i = 0; i < numEntries; ++i)
    {
        if (total - in.getPosition() < 16)
            return false;

        in.readInt64(); // the source file's hash
        const auto length = in.readInt64();
        const auto position = in.getPosition();

        if (length < 0 || length > total - position || ! isWellFormedThumbnail (in, length))
            return false;

        if (! in.setPosition (position + length))
            return false;
    }

    return in.getPosition() == total;
}

bool ThumbnailCacheFile::load (juce::AudioThumbnailCache& cache, const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || ! isWellFormed (in) || ! in.setPosition (0))
        return false;

    juce::BufferedInputStream buffered (in, 65536);
    return cache.readFromStream (buffered);
}

bool ThumbnailCacheFile::save (juce::AudioThumbnailCache& cache, const juce::File& file)
{
    // 16 KiB of buffering, as the cache writes many small fields.
    juce::FileOutputStream out (file, 16384);

    if (! out.openedOk())
        return false;

    out.setPosition (0);
    out.truncate();
    cache.writeToStream (out);
    out.flush();
    return out.getStatus().wasOk();
}
