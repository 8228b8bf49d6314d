/*
 * Orders two file-list rows for sorting by the chosen column's key. Each key comes from the row's
 * first file or from the row's own name, size or channel total. Equal keys are then broken by
 * fixed tie-breaks that do not depend on direction, so only two rows with the same name and the
 * same first path compare equal.
 */
#include "library/FileListModel.h"

namespace
{
    template <typename Value>
    int compareValues (Value a, Value b) noexcept
    {
        return a < b ? -1 : (b < a ? 1 : 0);
    }

    int sampleTypeKey (const FileListModel::FileItem& item) noexcept
    {
        // 32-bit float sorts just below 32-bit integer.
        return item.bitsPerSample - (item.usesFloatingPointData ? 1 : 0);
    }
}

int FileListModel::compareItems (const ListItem& a, const ListItem& b, const SortOrder& order)
{
    // A row with no files compares equal to every row and skips the tie-breaks.
    if (a.files.isEmpty() || b.files.isEmpty())
        return 0;

    const auto& x = *a.files.getFirst();
    const auto& y = *b.files.getFirst();
    int result = 0;

    switch (order.columnId)
    {
        // Clamped so the result stays within -1..1.
        case nameColumn:          result = juce::jlimit (-1, 1, a.name.compareNatural (b.name, false)); break;
        case durationColumn:      result = compareValues (x.lengthInSeconds, y.lengthInSeconds); break;
        case sampleRateColumn:    result = compareValues (x.sampleRate, y.sampleRate); break;
        case sampleTypeColumn:    result = compareValues (sampleTypeKey (x), sampleTypeKey (y)); break;
        case channelsColumn:      result = compareValues (a.totalChannels, b.totalChannels); break;
        case commentColumn:       result = juce::jlimit (-1, 1, x.comment.compareNatural (y.comment, false)); break;
        case dateCreatedColumn:   result = compareValues (x.creationTime, y.creationTime); break;
        case dateModifiedColumn:  result = compareValues (x.modificationTime, y.modificationTime); break;
        case sizeColumn:          result = compareValues (a.totalSize, b.totalSize); break;
        default:                  break; // the waveform and unknown columns sort nothing
    }

    // Only the column's result is negated for a backward sort; the tie-breaks below always ascend.
    if (result != 0)
        return order.forwards ? result : -result;

    // Ties: by name, then letter case, then path, whatever the direction.
    if (const auto byName = a.name.compareNatural (b.name, false); byName != 0)
        return juce::jlimit (-1, 1, byName);

    // The natural comparison ignores case, so "a.wav" and "A.wav" tie there; this case-sensitive
    // compare separates them.
    if (const auto byCase = a.name.compare (b.name); byCase != 0)
        return juce::jlimit (-1, 1, byCase);

    return juce::jlimit (-1, 1, x.file.getFullPathName().compare (y.file.getFullPathName()));
}
