#include "edit/WaveCutListReaderImpl.h"

#include <algorithm>

namespace
{
    void clearFrames (float* const* channels, int numChannels, int numSamples)
    {
        if (channels == nullptr || numSamples <= 0)
            return;

        for (int channel = 0; channel < numChannels; ++channel)
            if (channels[channel] != nullptr)
                juce::FloatVectorOperations::clear (channels[channel], numSamples);
    }

    int channelCountOf (const WaveCutList& list)
    {
        // The first segment that has a source decides; a segment whose source
        // could not be opened again has none and reads as a failure.
        for (const auto& segment : list.getSegments())
            if (segment.source != nullptr)
                return juce::jmax (0, segment.source->getFormat().numChannels);

        return 0;
    }
}

void WaveCutListReaderImpl::setCutList (const WaveCutList& list)
{
    if (&list != &cutList)
        cutList = list;

    numChannels = channelCountOf (cutList);
    totalLength = cutList.getTotalLength();

    // Sized here so that read never allocates.
    channelPointers.assign ((size_t) numChannels, nullptr);

    setPosition (position);
}

void WaveCutListReaderImpl::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, totalLength, newPosition);

    const auto& segments = cutList.getSegments();
    juce::int64 d = 0;

    for (auto it = segments.begin(); it != segments.end(); ++it)
    {
        const auto length = juce::jmax ((juce::int64) 0, it->getLength());

        if (d <= position && position < d + length)
        {
            currentSegment = it;
            currentStart = d;
            return;
        }

        d += length;
    }

    currentSegment = segments.end();
    currentStart = 0;
}

bool WaveCutListReaderImpl::read (float* const* destChannels, int numDestChannels, int numSamples)
{
    return readFrames (destChannels, numDestChannels, numSamples,
                       [] (WaveSourceFile& source, float* const* channels, int count, juce::int64 start, int frames)
                       {
                           return source.read (channels, count, start, frames);
                       });
}

bool WaveCutListReaderImpl::readIntegers (int* const* destChannels, int numDestChannels, int numSamples)
{
    // Integer and float samples are both 32 bits, and a cleared frame is zero bits in both.
    return readFrames (reinterpret_cast<float* const*> (destChannels), numDestChannels, numSamples,
                       [] (WaveSourceFile& source, float* const* channels, int count, juce::int64 start, int frames)
                       {
                           return source.readIntegers (reinterpret_cast<int* const*> (channels), count, start, frames);
                       });
}

template <typename SourceRead>
bool WaveCutListReaderImpl::readFrames (float* const* destChannels, int numDestChannels, int numSamples, SourceRead&& sourceRead)
{
    // Whatever cannot be delivered is cleared, so that a caller never plays or
    // saves what was left in its buffers.
    if (numDestChannels != numChannels || numChannels == 0 || destChannels == nullptr)
    {
        clearFrames (destChannels, numDestChannels, numSamples);
        return false;
    }

    const auto segmentsEnd = cutList.getSegments().end();

    if (currentSegment == segmentsEnd)
    {
        clearFrames (destChannels, numDestChannels, numSamples);
        return false;
    }

    if (numSamples < 1)
        return true;

    std::copy (destChannels, destChannels + numChannels, channelPointers.begin());

    bool allRead = true;
    int done = 0;

    while (currentSegment != segmentsEnd)
    {
        const auto& segment = *currentSegment;
        const auto segmentEnd = currentStart + juce::jmax ((juce::int64) 0, segment.getLength());
        const auto n = (int) juce::jmin ((juce::int64) (numSamples - done), segmentEnd - position);

        if (n > 0)
        {
            const auto sourceStart = segment.range.start + (position - currentStart);

            // A source that fails clears what it could not read, but one that
            // refuses (no reader, another channel count) leaves the frames as
            // they were: clear them here in every case.
            if (segment.source == nullptr
                || ! sourceRead (*segment.source, channelPointers.data(), numChannels, sourceStart, n))
            {
                clearFrames (channelPointers.data(), numChannels, n);
                allRead = false;
            }

            for (auto& pointer : channelPointers)
                pointer += n;

            position += n;
            done += n;
        }

        if (position >= segmentEnd)
        {
            ++currentSegment;
            currentStart = segmentEnd;
        }

        if (done >= numSamples)
            break;
    }

    if (currentSegment == segmentsEnd)
        currentStart = 0;

    if (done < numSamples)
    {
        clearFrames (channelPointers.data(), numChannels, numSamples - done);
        allRead = false;
    }

    return allRead;
}
