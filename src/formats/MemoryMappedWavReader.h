#pragma once

#include "formats/WavAudioFormatReader.h"

namespace juce::mod
{

/**
    Reads the sample data of a WAV file through a memory map. A section must be
    mapped (mapEntireFile or mapSectionOfFile) before reading it; samples
    outside the mapped section read as silence.
*/
class MemoryMappedWavReader final : public MemoryMappedAudioFormatReader
{
public:
    /** Takes the stream's file and the header that was parsed from it. */
    MemoryMappedWavReader (const File& wavFile, const WavAudioFormatReader& header);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      int64 startSampleInFile, int numSamples) override;

    void getSample (int64 sampleIndex, float* result) const noexcept override;

    void readMaxLevels (int64 startSampleInFile, int64 numSamples, Range<float>* results, int numChannelsToRead) override;

    AudioChannelSet getChannelLayout() override;

private:
    int bytesPerSample = 0;
    bool isDoublePrecision = false;
    AudioChannelSet channelLayout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryMappedWavReader)
};

} // namespace juce::mod
