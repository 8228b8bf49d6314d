#pragma once

// Small recordings for the edit engine's tests, written at test time.

#include "formats/WavAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace wavebay::edit_test
{
    /** Sample value of a channel at a frame. */
    using Generator = std::function<float (int channel, int frame)>;

    /** Writes a 32-bit float WAV with the program's writer, so that its samples come back exactly. */
    inline void writeFloatWav (const juce::File& file, int channels, int frames, const Generator& generator,
                               double rate = 48000.0, const juce::StringPairArray& metadata = {})
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::mod::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate,
                                                                              (unsigned int) channels, 32, metadata, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (channels, juce::jmax (1, frames));

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, generator (c, i));

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
    }

    /** The whole file's bytes. */
    inline juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        return bytes;
    }
}
