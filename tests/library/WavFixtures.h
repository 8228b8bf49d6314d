#pragma once

// Real WAV files for the library's tests, written through the program's writer.

#include "formats/WavAudioFormat.h"

#include <gtest/gtest.h>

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

    /** Writes a WAV file of silence in the given shape, creating its folder. */
    inline void writeWav (const juce::File& file, const WavShape& shape)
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
        juce::AudioBuffer<float> silence (shape.channels, shape.frames);
        silence.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, shape.frames));
    }
}
