#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace juce::mod
{

/**
    The program's WAV format: RIFF WAVE and RF64, PCM 8/16/24/32-bit and 32-bit
    float, with the broadcast extension ("bext") and the other metadata chunks
    (axml, smpl, inst, cue, LIST/adtl, LIST/INFO, acid, Trkn) carried through
    the metadata map under the keys listed in WavMetadata.h.

    Reading never trusts a size field: every chunk is read only as far as the
    chunk and the file go, a data chunk that claims more than the file holds is
    limited to what is there, and a file without sample data is refused.

    The writer always writes a 96-byte header so that a growing recording can
    be turned into RF64 in place once its data reaches 4 GiB.

    The format object holds no mutable state and may be shared between threads.
*/
class WavAudioFormat final : public AudioFormat
{
public:
    WavAudioFormat();
    ~WavAudioFormat() override;

    /** The format's name, "WAV file". */
    static const char* const formatName;

    //==============================================================================
    Array<int> getPossibleSampleRates() override;
    Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isChannelLayoutSupported (const AudioChannelSet& channelSet) override;

    AudioFormatReader* createReaderFor (InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    MemoryMappedAudioFormatReader* createMemoryMappedReader (const File& file) override;
    MemoryMappedAudioFormatReader* createMemoryMappedReader (FileInputStream* fin) override;

    /** Writes a canonical layout for the channel count (mono, stereo, LCR,
        quad, 5.0, 5.1, 7.0 SDDS, 7.1 SDDS; discrete above 8). A quality option
        index of 1 writes 32-bit files as integer PCM instead of float.
    */
    AudioFormatWriter* createWriterFor (OutputStream* streamToWriteTo,
                                        double sampleRateToUse,
                                        unsigned int numberOfChannels,
                                        int bitsPerSample,
                                        const StringPairArray& metadataValues,
                                        int qualityOptionIndex) override;

    AudioFormatWriter* createWriterFor (OutputStream* streamToWriteTo,
                                        double sampleRateToUse,
                                        const AudioChannelSet& channelLayout,
                                        int bitsPerSample,
                                        const StringPairArray& metadataValues,
                                        int qualityOptionIndex) override;

    /** The layout written for a channel count when no layout is given. */
    static AudioChannelSet canonicalChannelSet (int numChannels);

    /** The bit depth that keeps every bit of a source's samples: 32 for
        floating-point sources, otherwise the smallest of 8, 16, 24 and 32
        that holds the source's bits.
    */
    static int bitDepthHolding (const AudioFormatReader& source);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavAudioFormat)
};

} // namespace juce::mod
