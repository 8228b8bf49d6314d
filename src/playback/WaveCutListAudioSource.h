#pragma once

#include "edit/WaveCutList.h"

#include <juce_audio_basics/juce_audio_basics.h>

/**
    Plays a cut list as an audio stream at the list's own rate and channel
    count, looping from the end to the start when asked.

    The recording is read ahead on a thread of the source's own into a buffer
    of about a second; the audio thread only copies from it. Frames that have
    not been read in time play as silence and are counted as missed (the
    position then waits for them: nothing is skipped). Every frame of a block
    the source is asked for is written: what lies past a non-looping end, and
    channels beyond the list's, are silence.

    getNextAudioBlock runs on the audio thread. Everything else is called on
    another thread while no block runs (the player holds the audio callback
    lock), except the getters and setLooping, which may run at any time.
*/
class WaveCutListAudioSource : public juce::AudioSource
{
public:
    ~WaveCutListAudioSource() override = default;

    /** Takes a copy of the list; the position stays, clamped to the new length. */
    virtual void setCutList (const WaveCutList& list) = 0;

    /** Like setCutList, for an edit that left every frame before firstChangedFrame
        as it was: what is read ahead of those frames is kept, so that an edit
        further on plays on without a gap.
    */
    virtual void setCutListChangedFrom (const WaveCutList& list, juce::int64 firstChangedFrame) = 0;

    virtual juce::int64 getTotalLength() const = 0;

    /** The next frame to be played. */
    virtual juce::int64 getPosition() const = 0;

    /** Clamped to [0, total length]. */
    virtual void setPosition (juce::int64 newPosition) = 0;

    virtual bool isLooping() const = 0;
    virtual void setLooping (bool shouldLoop) = 0;

    /** Waits, up to the timeout, until the frames from the position on are read
        ahead (or there is nothing to read). True when they are. For a caller
        about to start playing; never with the audio callback lock held.
    */
    virtual bool waitUntilReady (int timeoutMs) = 0;

    /** Blocks in which frames had not been read in time, and those frames, since creation. */
    virtual juce::int64 getUnderrunCount() const = 0;
    virtual juce::int64 getMissedFrameCount() const = 0;
};
