/*
 * Reads a file's times, size and type with one statx call, keeping only the fields the file system
 * reports filling and leaving the rest zero or false.
 */
#include "library/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
    juce::int64 millisecondsOf (const struct statx_timestamp& time) noexcept
    {
        // Nanoseconds are truncated: 2 s and 1,999,999 ns give 2001 ms.
        return (juce::int64) time.tv_sec * 1000 + (juce::int64) (time.tv_nsec / 1000000);
    }
}

FileTimes readFileTimes (const juce::File& file)
{
    FileTimes times;
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return times;

    struct statx st {};

    // With no AT_SYMLINK_NOFOLLOW flag, a link is followed and its target is described.
    if (statx (AT_FDCWD, path.toRawUTF8(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_BTIME | STATX_MTIME | STATX_SIZE, &st) != 0)
        return times;

    // The file system says which of the asked-for fields it filled in.
    if ((st.stx_mask & STATX_BTIME) != 0)
        times.creationTime = millisecondsOf (st.stx_btime);

    if ((st.stx_mask & STATX_MTIME) != 0)
        times.modificationTime = millisecondsOf (st.stx_mtime);

    if ((st.stx_mask & STATX_SIZE) != 0)
        times.size = (juce::int64) st.stx_size;

    if ((st.stx_mask & STATX_TYPE) != 0)
        times.regularFile = S_ISREG (st.stx_mode);

    return times;
}
