#pragma once

// Real WAV files for the library's tests, written through the program's writer.

#include "formats/WavAudioFormat.h"

#include <gtest/gtest.h>

#include <functional>

namespace wavebay::test
{
    struct WavShape
    {
        int channels = 1;
        int bits = 16;
        bool integer32 = false;
        double rate = 48000.0;
        int frames = 4800;
        juce::String comment;
    };

    /** Writes a WAV file in the given shape whose samples come from the function
        (silence without one), creating its folder.
    */
    inline void writeWav (const juce::File& file, const WavShape& shape,
                          const std::function<float (int channel, int frame)>& sample = nullptr)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::StringPairArray metadata;

        if (shape.comment.isNotEmpty())
            metadata.set ("ICMT", shape.comment);

        juce::mod::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), shape.rate,
                                                                                 (unsigned int) shape.channels, shape.bits,
                                                                                 metadata, shape.integer32 ? 1 : 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> samples (shape.channels, shape.frames);
        samples.clear();

        if (sample != nullptr)
            for (int c = 0; c < shape.channels; ++c)
                for (int i = 0; i < shape.frames; ++i)
                    samples.setSample (c, i, sample (c, i));

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, shape.frames));
    }
}
