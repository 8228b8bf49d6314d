/*
 * Turns a list row into the strings of its table cells and tooltip. Name, size and channel count
 * come from the row's totals. Dates, duration, rate, sample type and comment come from its first
 * file. The tooltip lists every file of the row.
 */
#include "library/FileListCellText.h"

#include "app/TimeText.h"

namespace FileListCellText
{
    juce::String formatSize (juce::int64 bytes)
    {
        // Below 1024 the exact count is shown, for example "512 bytes".
        if (bytes < 1024)
            return juce::String (bytes) + " bytes";

        struct Unit { int shift; const char* name; };
        constexpr Unit units[] { { 10, " KB" }, { 20, " MB" }, { 30, " GB" }, { 40, " TB" } };

        auto unit = units[0];

        // Picks the largest unit the size reaches, so 1536 bytes uses KB and 1048576 uses MB.
        for (const auto& candidate : units)
            if (bytes >= ((juce::int64) 1 << candidate.shift))
                unit = candidate;

        // Four characters of "%.3f": three significant digits, or four without a fraction.
        auto text = juce::String::formatted ("%.3f", (double) bytes / (double) ((juce::int64) 1 << unit.shift)).substring (0, 4);

        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);

        return text + unit.name;
    }

    juce::String formatSampleRate (double sampleRate)
    {
        // %g keeps six significant digits and drops trailing zeros: 44100 gives "44.1" and 96000
        // gives "96".
        return juce::String::formatted ("%g", sampleRate / 1000.0) + " kHz";
    }

    juce::String formatDate (juce::int64 millisSinceEpoch)
    {
        // juce::Time formats in the local time zone.
        return juce::Time (millisSinceEpoch).formatted ("%Y-%m-%d %H:%M:%S");
    }

    juce::String forCell (const FileListModel::ListItem& row, int columnId)
    {
        // A row without files gives empty text for every column that needs one.
        const auto* first = row.files.isEmpty() ? nullptr : row.files.getFirst();

        switch (columnId)
        {
            case FileListModel::nameColumn:         return row.name;
            case FileListModel::dateCreatedColumn:  return first != nullptr ? formatDate (first->creationTime) : juce::String();
            case FileListModel::dateModifiedColumn: return first != nullptr ? formatDate (first->modificationTime) : juce::String();
            case FileListModel::sizeColumn:         return formatSize (row.totalSize);
            default: break;
        }

        if (first == nullptr)
            return {};

        if (! first->hasAudioDetails())
        {
            // Read, but not as audio: said once, so that the row does not look
            // like one whose details are still being read.
            return columnId == FileListModel::sampleTypeColumn && first->detailsRead ? unreadableText : juce::String();
        }

        switch (columnId)
        {
            case FileListModel::durationColumn:    return formatTimeText (first->lengthInSeconds, true);
            case FileListModel::sampleRateColumn:  return formatSampleRate (first->sampleRate);
            case FileListModel::sampleTypeColumn:
                // Decoders of lossy formats (Ogg Vorbis) give 32-bit floats but report 16 bits.
                return first->usesFloatingPointData ? "Float" + juce::String (juce::jmax (32, first->bitsPerSample))
                                                    : "Int" + juce::String (first->bitsPerSample);
            case FileListModel::channelsColumn:    return juce::String (row.totalChannels);
            case FileListModel::commentColumn:     return first->comment;
            default:                               return {};
        }
    }

    juce::String tooltipFor (const FileListModel::ListItem& row, const juce::File& folder)
    {
        juce::StringArray lines;

        for (const auto* item : row.files)
        {
            const auto path = item->file.getRelativePathFrom (folder);
            // For example, "a.wav" becomes "./a.wav", while "sub/a.wav" stays as it is.
            lines.add (path.containsChar ('/') ? path : "./" + path);
        }

        return lines.joinIntoString ("\n");
    }
}
