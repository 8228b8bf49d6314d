#pragma once

#include "edit/WaveSourceFile.h"

/**
    The recording source: one file opened through the format manager (any
    registered format), or two or more mono WAV files opened as one multi-mono
    set. Message thread or one worker thread at a time.
*/
class WaveSourceFileImpl final : public WaveSourceFile
{
public:
    WaveSourceFileImpl (juce::AudioFormatManager& formats, const juce::Array<juce::File>& files, bool temporary);

    /** Deletes the files of a temporary source. */
    ~WaveSourceFileImpl() override;

    bool read (float* const* destChannels, int numChannels, juce::int64 startSample, int numSamples) override;
    bool readIntegers (int* const* destChannels, int numChannels, juce::int64 startSample, int numSamples) override;
    Ptr duplicate (juce::AudioFormatManager& formats) const override;

    const juce::Array<juce::File>& getFiles() const override    { return files; }
    juce::AudioFormatReader* getReader() const override          { return reader.get(); }
    WaveFormat getFormat() const override                        { return format; }
    juce::int64 getLengthInSamples() const override;
    bool isInteger32() const override                            { return integer32; }
    bool isTemporary() const override                            { return temporary; }

private:
    /** Fills the buffers with the reader's own samples (integers or floats). */
    bool readRaw (float* const* destChannels, int numChannels, juce::int64 startSample, int numSamples);

    /** False when a file has shrunk or gone since the source opened it: what a
        reader delivers then may be padding rather than the recording.
    */
    bool filesStillHoldTheirData() const;

    juce::Array<juce::File> files;
    juce::Array<juce::int64> openedSizes;
    std::unique_ptr<juce::AudioFormatReader> reader;
    WaveFormat format;
    bool integer32 = false;
    bool temporary = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveSourceFileImpl)
};
