#pragma once

#include "edit/WaveCutList.h"

/**
    Reads a cut list as one continuous multichannel stream from a position.
    One thread at a time.
*/
class WaveCutListReader : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveCutListReader>;

    ~WaveCutListReader() override = default;

    virtual const WaveCutList& getCutList() const = 0;

    /** Takes a copy of the list; the position stays, clamped to the new length. */
    virtual void setCutList (const WaveCutList& list) = 0;

    virtual juce::int64 getTotalLength() const = 0;
    virtual juce::int64 getPosition() const = 0;

    /** Moves to a position, clamped to [0, total length]. */
    virtual void setPosition (juce::int64 position) = 0;

    /** Reads numSamples frames from the position on and advances it. False at
        the end of the list, for another channel count, or when a source could
        not be read; frames that could not be read (or lie past the end) are
        cleared, never left as they were.
    */
    virtual bool read (float* const* destChannels, int numChannels, int numSamples) = 0;

    /** Like read, but delivers the sources' own 32-bit integer samples; a
        source of floating-point samples reads as a failure. For copying
        integer recordings without a round trip through floats.
    */
    virtual bool readIntegers (int* const* destChannels, int numChannels, int numSamples) = 0;
};
