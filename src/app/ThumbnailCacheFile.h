#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/**
    Reads and writes the waveform thumbnail cache file ("thumbnails.dat",
    JUCE's thumbnail cache stream format).

    The file is checked entry by entry before the cache sees it: a truncated or
    damaged file would otherwise hand JUCE thumbnails whose sizes come from
    garbage. A file that fails the check is ignored as a whole and the cache
    stays empty. Message thread only.
*/
namespace ThumbnailCacheFile
{
    /** Loads the file into the cache. Returns false, leaving the cache empty,
        when the file is missing, unreadable or damaged.
    */
    bool load (juce::AudioThumbnailCache& cache, const juce::File& file);

    /** Rewrites the file from the start with the cache's contents and truncates
        it. Returns false when the file cannot be opened or written.
    */
    bool save (juce::AudioThumbnailCache& cache, const juce::File& file);

    /** True when the stream, from its position to its end, is a well-formed
        cache stream. Reads headers only and skips the thumbnail data.
    */
    bool isWellFormed (juce::InputStream& in);
}
