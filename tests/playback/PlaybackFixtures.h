#pragma once

// Recordings, sources and block-by-block pulls for the playback tests, with
// no audio device: the tests call the audio callbacks themselves.

#include "edit/DocumentFixture.h"
#include "playback/WaveCutListAudioSourceImpl.h"

#include <thread>

namespace wavebay::playback_test
{
    using juce::int64;

    // Frame i of channel c: exact in float, different for every channel and
    // for every frame within 8192, so that order, gaps and repeats all show.
    inline float sampleAt (int channel, int64 frame)
    {
        return (float) ((frame % 8192) + 1) / 16384.0f * (float) (channel + 1) / 8.0f * (channel % 2 == 0 ? 1.0f : -1.0f);
    }

    /** A recording of sampleAt values in a folder, opened as a source. */
    inline WaveSourceFile::Ptr makeSource (juce::AudioFormatManager& formats, const juce::File& file,
                                           int channels, int frames, double rate = 48000.0)
    {
        wavebay::edit_test::writeFloatWav (file, channels, frames, [] (int c, int i) { return sampleAt (c, i); }, rate);
        return new WaveSourceFileImpl (formats, { file }, false);
    }

    /** Waits until the source has read this many frames ahead (or the time is up). */
    inline bool waitForFrames (const WaveCutListAudioSourceImpl& source, int64 frames, int timeoutMs = 10000)
    {
        const auto until = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (source.getFramesReadAhead() < frames)
        {
            if (juce::Time::getMillisecondCounterHiRes() > until)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    /** What a source delivers for so many frames in blocks, into a buffer that
        starts full of a value no recording holds, so that unwritten frames show.
    */
    inline constexpr float untouched = 9.0f;

    inline juce::AudioBuffer<float> pull (juce::AudioSource& source, int frames, int channels, int blockSize = 512)
    {
        juce::AudioBuffer<float> out (channels, juce::jmax (1, frames));

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), untouched, out.getNumSamples());

        for (int offset = 0; offset < frames; offset += blockSize)
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, offset, juce::jmin (blockSize, frames - offset)));

        return out;
    }

    /** The first frame at which a channel differs from the expected frames, or -1. */
    inline int firstDifference (const juce::AudioBuffer<float>& buffer, int channel, int from, const std::vector<int64>& frames,
                                int sourceChannel, float gain = 1.0f)
    {
        for (size_t i = 0; i < frames.size(); ++i)
            if (buffer.getSample (channel, from + (int) i) != sampleAt (sourceChannel, frames[i]) * gain)
                return from + (int) i;

        return -1;
    }

    inline std::vector<int64> frameRange (int64 start, int64 end)
    {
        std::vector<int64> frames;

        for (auto i = start; i < end; ++i)
            frames.push_back (i);

        return frames;
    }

    inline bool isSilent (const juce::AudioBuffer<float>& buffer, int channel, int from, int count)
    {
        for (int i = from; i < from + count; ++i)
            if (buffer.getSample (channel, i) != 0.0f)
                return false;

        return true;
    }
}
