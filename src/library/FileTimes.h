#pragma once

#include <juce_core/juce_core.h>

/** What the file system says of a file's times and size. */
struct FileTimes
{
    juce::int64 creationTime = 0;      ///< birth time, ms since 1970-01-01 UTC; 0 when the file system keeps none
    juce::int64 modificationTime = 0;  ///< ms since 1970-01-01 UTC; 0 when unknown
    juce::int64 size = 0;              ///< bytes; 0 when unknown
    bool regularFile = false;          ///< a regular file, or a link to one
};

/**
    Reads a file's birth time (statx with STATX_BTIME, not the change time that
    JUCE reports as creation time), its modification time and size, to the
    millisecond, and whether it is a regular file, all with one call. Zeros
    when the path is empty or cannot be queried. Any thread.
*/
FileTimes readFileTimes (const juce::File& file);
