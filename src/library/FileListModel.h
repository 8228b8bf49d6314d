#pragma once

#include <juce_events/juce_events.h>

/**
    The model behind the file list: the audio files of one folder (optionally
    with its subfolders), their audio details read in the background, multi-mono
    sets joined into one row, filtered by words and sorted by one column. It
    follows the changes that the program announces through the notification
    centre and sends a change message whenever its rows change; listeners
    re-read the rows. Message thread only.
*/
class FileListModel : public juce::ChangeBroadcaster
{
public:
    /** One file and its details. Times are ms since 1970-01-01 UTC, 0 when unknown. */
    struct FileItem
    {
        juce::File file;
        juce::int64 creationTime = 0;
        juce::int64 modificationTime = 0;
        juce::int64 fileSize = 0;
        double lengthInSeconds = 0.0;
        double sampleRate = 0.0;
        int bitsPerSample = 0;
        int numChannels = 0;
        juce::String comment;
        bool usesFloatingPointData = false;

        /** True when the file was read as audio. */
        bool hasAudioDetails() const noexcept { return sampleRate > 0.0 && numChannels > 0; }
    };

    /** One row: a file, or the files of a multi-mono set in channel order. The
        pointers stay valid until the model's next change message.
    */
    struct ListItem
    {
        juce::Array<FileItem*> files;
        juce::String name;
        juce::int64 totalSize = 0;
        int totalChannels = 0;
    };

    /** The column a list is sorted by (the file list's column ids) and its direction. */
    struct SortOrder
    {
        int columnId = 1;
        bool forwards = true;

        bool operator== (const SortOrder& other) const noexcept { return columnId == other.columnId && forwards == other.forwards; }
    };

    /** Column ids of the file list. */
    enum ColumnId
    {
        nameColumn = 1, waveformColumn, durationColumn, sampleRateColumn, sampleTypeColumn,
        channelsColumn, commentColumn, dateCreatedColumn, dateModifiedColumn, sizeColumn
    };

    /** How many earlier filter texts are kept. */
    static constexpr int maxFilterHistory = 10;

    ~FileListModel() override = default;

    virtual bool getShowUnsupportedFiles() const = 0;
    virtual void setShowUnsupportedFiles (bool show) = 0;
    virtual bool getRecurseSubfolders() const = 0;
    virtual void setRecurseSubfolders (bool recurse) = 0;
    virtual bool getHandleMultiMono() const = 0;
    virtual void setHandleMultiMono (bool handle) = 0;

    /** The listed folder; an invalid file before the first setFolder. */
    virtual juce::File getFolder() const = 0;

    /** Lists the folder: its files at once, their details as they are read. */
    virtual void setFolder (const juce::File& folder) = 0;

    /** Lists the same folder again. */
    virtual void refresh() = 0;

    virtual int getNumListItems() const = 0;

    /** The row, or null outside 0 .. rows - 1. */
    virtual const ListItem* getListItem (int index) const = 0;

    /** The number of files found, before grouping and filtering. */
    virtual int getNumFiles() const = 0;

    virtual SortOrder getSortOrder() const = 0;
    virtual void setSortOrder (const SortOrder& order) = 0;

    virtual juce::String getFilterText() const = 0;

    /** Filters the rows by the words of the text (all must be in a row's name,
        ignoring case) and keeps the text in the history.
    */
    virtual void setFilterText (const juce::String& text) = 0;

    /** Earlier filter texts, most recent first. */
    virtual const juce::StringArray& getFilterHistory() const = 0;

    /** -1, 0 or 1 for the two rows by the order's key, negated when not forwards. */
    static int compareItems (const ListItem& a, const ListItem& b, const SortOrder& order);
};
