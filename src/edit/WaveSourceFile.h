#pragma once

#include "edit/WaveFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

/**
    One opened recording: a single audio file, or the members of a multi-mono
    set read as one multichannel recording. Shared through reference-counted
    pointers by cut lists, undo steps, the audio clipboard and the player.

    A temporary source owns its files (copies made by the edit engine) and
    deletes them when its last reference goes. A source is usable exactly when
    it has a reader. One thread at a time reads through a source; other threads
    read through a duplicate.
*/
class WaveSourceFile : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveSourceFile>;

    ~WaveSourceFile() override = default;

    /** Fills numSamples float samples of every destination channel from frame
        startSample on; frames before 0 and past the end read as silence. False
        when there is no reader, numChannels is not the source's channel count
        (the buffers are then untouched), or reading failed (the frames that
        could not be read are then cleared, never left as they were).
    */
    virtual bool read (float* const* destChannels, int numChannels, juce::int64 startSample, int numSamples) = 0;

    /** Like read, but delivers the reader's own 32-bit integer samples (full
        scale is the int range), without the round trip through floats. False,
        with nothing read, for a source of floating-point samples.
    */
    virtual bool readIntegers (int* const* destChannels, int numChannels, juce::int64 startSample, int numSamples) = 0;

    /** A new, non-temporary source over the same files with its own reader,
        for another thread; null when it cannot be opened.
    */
    virtual Ptr duplicate (juce::AudioFormatManager& formats) const = 0;

    /** One file, or the members of a multi-mono set in channel order. */
    virtual const juce::Array<juce::File>& getFiles() const = 0;

    /** The open reader, or null when opening failed. */
    virtual juce::AudioFormatReader* getReader() const = 0;

    virtual WaveFormat getFormat() const = 0;

    /** The length in frames; 0 without a reader. */
    virtual juce::int64 getLengthInSamples() const = 0;

    /** True when the reader delivers 32-bit integer samples. */
    virtual bool isInteger32() const = 0;

    /** True when the files are temporary copies deleted with the source. */
    virtual bool isTemporary() const = 0;
};
