#pragma once

/** The shape of a recording's samples: rate and channel count. */
struct WaveFormat
{
    double sampleRate = 0.0;
    int numChannels = 0;

    bool operator== (const WaveFormat& other) const noexcept
    {
        return sampleRate == other.sampleRate && numChannels == other.numChannels;
    }

    bool operator!= (const WaveFormat& other) const noexcept { return ! operator== (other); }
};
