#pragma once

#include "edit/WaveSourceFile.h"

#include <list>

/** A half-open range of frames [start, end): a selection, or a stretch of a source. */
struct WaveRange64
{
    juce::int64 start = 0;
    juce::int64 end = 0;

    juce::int64 getLength() const noexcept { return end - start; }
    bool isEmpty() const noexcept          { return end <= start; }

    bool operator== (const WaveRange64& other) const noexcept { return start == other.start && end == other.end; }
    bool operator!= (const WaveRange64& other) const noexcept { return ! operator== (other); }
};

/** A stretch of frames of one source, in the source's own positions. */
struct WaveCutListSegment
{
    WaveSourceFile::Ptr source;
    WaveRange64 range;

    juce::int64 getLength() const noexcept { return range.getLength(); }
};

/**
    What the editor plays and saves: an ordered list of segments of sources.
    Edits only rearrange segments; no samples change here. Copies share their
    sources. All segments of one list have the same rate and channel count.
*/
class WaveCutList
{
public:
    using Segments = std::list<WaveCutListSegment>;

    WaveCutList() = default;

    /** The list of one whole source: {source, [0, its length)}. */
    static WaveCutList ofWholeSource (WaveSourceFile::Ptr source);

    void append (const WaveCutListSegment& segment)  { segments.push_back (segment); }

    const Segments& getSegments() const noexcept      { return segments; }
    bool isEmpty() const noexcept                     { return segments.empty(); }

    /** The sum of the segments' lengths. */
    juce::int64 getTotalLength() const;

    /** The part of the list in the output range [start, end); may be empty. */
    WaveCutList extractRange (juce::int64 start, juce::int64 end) const;

    /** Inserts copies of other's segments at an output position, splitting the
        segment there; at the total length appends; beyond it does nothing.
    */
    void insertCutList (const WaveCutList& other, juce::int64 position);

    /** Removes the output range [start, end). */
    void removeRange (juce::int64 start, juce::int64 end);

    /** Joins neighbours of the same source object that continue each other. */
    void mergeAdjacentSegments();

    /** A copy whose every distinct source is replaced by one duplicate of it,
        for reading on another thread. A source that cannot be duplicated keeps
        its segments, with a null source (which reads as a failure).
    */
    WaveCutList duplicateSources (juce::AudioFormatManager& formats) const;

private:
    Segments segments;
};
