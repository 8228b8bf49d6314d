#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/**
    Writes a multichannel stream into a set of mono WAV files, channel i into
    file i. Each file gets its own chunks and values where the metadata holds
    them (as a set reader gives them), with the values changed since applied;
    otherwise the same metadata. Destroying the writer finalises every
    file. Used by one thread at a time.
*/
class MultiMonoWavAudioFormatWriter final : public juce::AudioFormatWriter
{
public:
    /** The format name writers of sets report. */
    static constexpr const char* formatName = "MultiMonoWav";

    /** Creates (or truncates) every file and a mono WAV writer on each. Returns
        null when a file cannot be created or the WAV writer refuses it; files
        started before that stay as valid, empty WAV files.
    */
    static std::unique_ptr<MultiMonoWavAudioFormatWriter> create (const juce::Array<juce::File>& files,
                                                                  int bitsPerSample,
                                                                  const juce::StringPairArray& metadata,
                                                                  double sampleRate);

    ~MultiMonoWavAudioFormatWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;
    bool flush() override;

private:
    MultiMonoWavAudioFormatWriter (const juce::Array<juce::File>& files, int bitsPerSample, double sampleRate);

    juce::Array<juce::File> files;
    juce::OwnedArray<juce::AudioFormatWriter> writers;
    bool valid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiMonoWavAudioFormatWriter)
};
