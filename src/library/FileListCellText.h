#pragma once

#include "library/FileListModel.h"

/**
    What the file list shows in its cells and tooltips, as text. Kept apart from
    the table so that every format can be checked without a window. Any thread.
*/
namespace FileListCellText
{
    /** What the Sample Type column shows for a file that was read but not as audio. */
    inline constexpr const char* unreadableText = "unreadable";

    /** The text of a column for a row; empty for the waveform column and for
        an unknown column. A row without audio details shows unreadableText in
        its Sample Type column once its file was read, and nothing in its other
        audio columns.
    */
    juce::String forCell (const FileListModel::ListItem& row, int columnId);

    /** A size in bytes: "1023 bytes", "1.50 KB", "10.0 MB", "1023 KB", ... */
    juce::String formatSize (juce::int64 bytes);

    /** A sample rate in kHz with up to six significant digits: "44.1 kHz", "48 kHz". */
    juce::String formatSampleRate (double sampleRate);

    /** A time of the file system (ms since 1970, UTC) in local time, "%Y-%m-%d %H:%M:%S". */
    juce::String formatDate (juce::int64 millisSinceEpoch);

    /** One line per file of the row: its path relative to the listed folder,
        with "./" before a file directly in it.
    */
    juce::String tooltipFor (const FileListModel::ListItem& row, const juce::File& folder);
}
