#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "formats/WavChunks.h"

#include <vector>

namespace juce::mod
{

/**
    The WAV format's writer. It writes a complete header at once (so even an
    empty file is valid), keeps it current on flush(), after a failed write and
    in its destructor, and turns the file into RF64 in place when it outgrows
    32-bit sizes. Owns its stream. Used by one thread at a time.
*/
class WavAudioFormatWriter final : public AudioFormatWriter
{
public:
    WavAudioFormatWriter (OutputStream* destStream, double sampleRate, const AudioChannelSet& layout,
                          unsigned int bitsPerSample, const StringPairArray& metadata, bool integerPcmAt32Bits);

    /** Writes the chunks that follow the data and finalises the header. */
    ~WavAudioFormatWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;
    bool flush() override;

    /** Writes float samples. A float file takes them as they are; an integer
        file gets them converted as AudioFormatWriter::writeFromFloatArrays
        converts them (the same integers, bit for bit), but in large blocks
        and without allocating. Channels beyond numSourceChannels are silent.
    */
    bool writeFloats (const float* const* channels, int numSourceChannels, int numSamples);

    /** writeFloats() for the program's WAV writer, writeFromFloatArrays() for any other. */
    static bool writeFloatFrames (AudioFormatWriter& writer, const float* const* channels,
                                  int numSourceChannels, int numSamples);

    /** Bytes of sample data written so far. */
    uint64 getDataBytesWritten() const noexcept { return bytesWritten; }

private:
    bool writeHeader();
    bool writeChunks (const std::vector<WavChunks::PlannedChunk>& chunks);
    bool writeConverted (int numSamples);   ///< the scratch block's frames to the stream
    int64 dataEndPosition() const;   ///< where the counted sample data ends
    void convert (const int** samples, int numSamples);

    MemoryBlock scratch;
    std::vector<const int*> floatChannels;
    WavChunks::Plan chunks;          ///< every chunk but "fmt " and "data", by place
    uint64 beforeFormatBytes = 0, beforeDataBytes = 0, afterDataBytes = 0;
    bool afterDataWritten = false;

    // The peak of each channel and its first frame, kept while a carried PEAK
    // chunk has to describe the samples written.
    std::vector<float> peakValues;
    std::vector<uint32> peakFrames;
    void trackPeaks (const int** samples, int numSamples, uint64 firstFrame) noexcept;
    uint64 samplesWritten = 0, bytesWritten = 0;
    int64 headerPosition = 0;
    uint32 channelMask = 0;
    int bytesPerFrame = 0;
    bool writeFailed = false;
    bool integerPcm = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavAudioFormatWriter)
};

} // namespace juce::mod
