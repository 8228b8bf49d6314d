/*
 * Declares the concrete cut-list reader. It keeps its own copy of the list and a cursor made of
 * the current segment and the output frame where that segment begins, so reads continue without
 * searching.
 */
#pragma once

#include "edit/WaveCutListReader.h"

#include <vector>

/** The cut-list reader; see WaveCutListReader. */
class WaveCutListReaderImpl final : public WaveCutListReader
{
public:
    WaveCutListReaderImpl() = default;

    const WaveCutList& getCutList() const override  { return cutList; }
    void setCutList (const WaveCutList& list) override;
    juce::int64 getTotalLength() const override      { return totalLength; }
    juce::int64 getPosition() const override         { return position; }
    void setPosition (juce::int64 newPosition) override;
    bool read (float* const* destChannels, int numChannels, int numSamples) override;
    bool readIntegers (int* const* destChannels, int numChannels, int numSamples) override;

private:
    /** The reading loop; sourceRead reads one stretch of one source. */
    template <typename SourceRead>
    bool readFrames (float* const* destChannels, int numDestChannels, int numSamples, SourceRead&& sourceRead);

    WaveCutList cutList;
    int numChannels = 0;
    /* This is initialised from cutList, so cutList must stay declared before it. */
    WaveCutList::Segments::const_iterator currentSegment = cutList.getSegments().end();
    juce::int64 currentStart = 0;
    juce::int64 totalLength = 0;
    juce::int64 position = 0;
    /* setCutList sizes this to the channel count; during a read it is copied from the caller's
       pointers and advanced segment by segment. */
    std::vector<float*> channelPointers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCutListReaderImpl)
};
