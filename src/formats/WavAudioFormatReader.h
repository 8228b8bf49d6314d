#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace juce::mod
{

/**
    The streaming reader of the WAV format. Its constructor parses the header;
    the format hands it out only when isReadable() holds.

    Every chunk is read only as far as both the chunk and the stream go, and
    metadata chunks are read into buffers no larger than what the stream holds,
    so no size field can cause an over-read or an unbounded allocation.
*/
class WavAudioFormatReader final : public AudioFormatReader
{
public:
    /** Parses the header of the stream, which the reader then owns. */
    explicit WavAudioFormatReader (InputStream* sourceStream);
    ~WavAudioFormatReader() override;

    /** True when the header describes sample data this reader can decode. */
    bool isReadable() const noexcept;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      int64 startSampleInFile, int numSamples) override;

    AudioChannelSet getChannelLayout() override;

    //==============================================================================
    /** What the header says; public for the format and the memory-mapped reader. */
    int bytesPerFrame = 0;
    int bytesPerSample = 0;           ///< the container size of one sample
    int64 dataChunkStart = 0;
    int64 dataLength = 0;
    int64 bwavChunkStart = 0, bwavSize = 0;
    AudioChannelSet channelLayout;
    bool isRF64 = false;
    bool isWrappedOggVorbis = false;
    bool foundDataChunk = false;
    bool isDoublePrecision = false;   ///< 64-bit float samples, delivered as 32-bit floats

    /** The largest block of bytes read at once: large enough that the cost of
        a read call is small against the bytes it brings, small enough to stay
        in the processor's cache while it is converted.
    */
    static constexpr int blockSizeBytes = 128 * 1024;

    /** Clears what a read asks for outside the data (before its start or past
        its end) and narrows the read to what remains. Returns false when
        nothing remains to be read.
    */
    static bool clearOutsideData (int* const* destChannels, int numDestChannels, int& startOffsetInDestBuffer,
                                  int64& startSampleInFile, int& numSamples, int64 lengthInSamples) noexcept;

    /** Converts interleaved frames of the file into destination channels:
        integers left-justified into 32 bits, floats as float bit patterns.
    */
    static void convertFrames (const void* source, int bytesPerSample, bool isDouble, int numFileChannels,
                               int* const* dest, int numDestChannels, int destOffset, int numFrames) noexcept;

private:
    void parseHeader();
    void parseFormatChunk (const MemoryBlock& content);
    MemoryBlock readChunkContent (int64 chunkStart, int64 chunkSize, int64 streamEnd);

    HeapBlock<char> block;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavAudioFormatReader)
};

} // namespace juce::mod
