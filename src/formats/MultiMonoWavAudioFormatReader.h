#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/**
    A set of mono WAV files read as one multichannel recording: channel i comes
    from file i. Sample rate, bit depth, length, sample type and metadata are
    those of the first file, and the metadata also holds the chunks of each
    further file (so that a rewritten set keeps every file's own); a shorter
    file reads as silence past its end.
    Used by one thread at a time.
*/
class MultiMonoWavAudioFormatReader final : public juce::AudioFormatReader
{
public:
    /** The format name readers of sets report. */
    static constexpr const char* formatName = "MultiMonoWav";

    /** Opens the set, or returns null when any file cannot be opened, is not a
        readable WAV file or is not mono.
    */
    static std::unique_ptr<MultiMonoWavAudioFormatReader> create (const juce::Array<juce::File>& files);

    ~MultiMonoWavAudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The files of the set, in channel order. */
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }

private:
    explicit MultiMonoWavAudioFormatReader (const juce::Array<juce::File>& files);

    juce::Array<juce::File> files;
    juce::OwnedArray<juce::AudioFormatReader> readers;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiMonoWavAudioFormatReader)
};
