/*
 * Reads WAV sample data straight from a memory-mapped file. It uses the sample size, precision and
 * channel layout parsed by the streaming WAV reader, and that reader's frame conversion, so both
 * readers decode alike. Reads outside the mapped section give silence and a debug assertion.
 */
#include "formats/MemoryMappedWavReader.h"

#include "formats/WavAudioFormat.h"

namespace juce::mod
{

// The base class gets the data chunk's start, its length and the frame size, from which it turns
// sample positions into byte addresses.
MemoryMappedWavReader::MemoryMappedWavReader (const File& wavFile, const WavAudioFormatReader& header)
    : MemoryMappedAudioFormatReader (wavFile, header, header.dataChunkStart, header.dataLength, header.bytesPerFrame),
      bytesPerSample (header.bytesPerSample),
      isDoublePrecision (header.isDoublePrecision),
      channelLayout (header.channelLayout)
{
}

AudioChannelSet MemoryMappedWavReader::getChannelLayout()
{
    // The parsed layout is used only when its channel count matches the file's; otherwise the
    // canonical set for that count is returned.
    if (channelLayout.size() == (int) numChannels)
        return channelLayout;

    return WavAudioFormat::canonicalChannelSet ((int) numChannels);
}

bool MemoryMappedWavReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                         int64 startSampleInFile, int numSamples)
{
    // A false answer from clearOutsideData ends the read as a success without touching the map.
    if (! WavAudioFormatReader::clearOutsideData (destChannels, numDestChannels, startOffsetInDestBuffer,
                                                  startSampleInFile, numSamples, lengthInSamples))
        return true;

    const Range<int64> wanted (startSampleInFile, startSampleInFile + numSamples);
    const auto available = mappedSection.getIntersectionWith (wanted);

    if (map == nullptr || available.getLength() != wanted.getLength())
    {
        // Reading outside the mapped section is a caller's mistake: answer silence.
        jassertfalse;

        for (int i = 0; i < numDestChannels; ++i)
            if (destChannels[i] != nullptr)
                zeromem (destChannels[i] + startOffsetInDestBuffer, sizeof (int) * (size_t) numSamples);

        return false;
    }

    // A block at a time, as the streaming reader converts, so that every
    // channel's pass finds the block's bytes still in the cache.
    const auto framesPerBlock = jmax (1, WavAudioFormatReader::blockSizeBytes / jmax (1, bytesPerFrame));

    // Each pass converts at most framesPerBlock frames and the last pass takes the remainder: 10
    // frames at 4 per block go as 4, 4, 2.
    for (int done = 0; done < numSamples;)
    {
        const auto n = jmin (framesPerBlock, numSamples - done);
        WavAudioFormatReader::convertFrames (sampleToPointer (startSampleInFile + done), bytesPerSample, isDoublePrecision,
                                             (int) numChannels, destChannels, numDestChannels, startOffsetInDestBuffer + done, n);
        done += n;
    }

    return true;
}

void MemoryMappedWavReader::getSample (int64 sampleIndex, float* result) const noexcept
{
    const auto channels = (int) numChannels;

    if (map == nullptr || ! mappedSection.contains (sampleIndex))
    {
        jassertfalse; // map the section first
        zeromem (result, sizeof (float) * (size_t) channels);
        return;
    }

    HeapBlock<int> frame ((size_t) channels, true);
    HeapBlock<int*> pointers ((size_t) channels, true);

    for (int i = 0; i < channels; ++i)
        pointers[i] = frame + i;

    WavAudioFormatReader::convertFrames (sampleToPointer (sampleIndex), bytesPerSample, isDoublePrecision,
                                         channels, pointers, channels, 0, 1);

    for (int i = 0; i < channels; ++i)
    {
        // Float data arrives as float bit patterns in the int slots and is copied bit for bit.
        // Integer data is scaled by 1/2^31, so -2^31 maps to -1.0 and full positive scale to just
        // under 1.0.
        if (usesFloatingPointData)
            std::memcpy (result + i, frame + i, sizeof (float));
        else
            result[i] = (float) frame[i] * (1.0f / 2147483648.0f);
    }
}

void MemoryMappedWavReader::readMaxLevels (int64 startSampleInFile, int64 numSamples, Range<float>* results, int numChannelsToRead)
{
    // Clamps the count to what remains: length 1000, start 900 and 500 asked gives 100. An empty,
    // unmapped or negative-start request yields empty ranges.
    numSamples = jmin (numSamples, lengthInSamples - startSampleInFile);

    if (numSamples <= 0 || map == nullptr || startSampleInFile < 0)
    {
        for (int i = 0; i < numChannelsToRead; ++i)
            results[i] = {};

        return;
    }

    AudioFormatReader::readMaxLevels (startSampleInFile, numSamples, results, numChannelsToRead);
}

} // namespace juce::mod
