#pragma once

#include "app/AppNotificationCenter.h"

#include <juce_events/juce_events.h>

#include <memory>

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

        /** True once the file's details were read, as audio or not. */
        bool detailsRead = false;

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

    /** A prepared rename of the files of some rows: createRenameItemsContext
        fills pendingRenames and errors, renameItems fills doneRenames.
    */
    struct RenameItemsContext
    {
        /** Bit flags found while preparing. */
        enum Error
        {
            emptyName = 1,          ///< a new name is empty
            invalidCharacter = 2,   ///< a new name holds one of the invalid characters
            nameExists = 4          ///< a new name is taken, on disk or twice in this rename
        };

        juce::Array<FileRenamePair> pendingRenames;
        juce::Array<FileRenamePair> doneRenames;
        int errors = 0;

        /** Set by renameItems when a rename on disk failed: the one that failed.
            Every rename done before it was then put back.
        */
        juce::Array<FileRenamePair> failedRenames;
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

    /** Whether the filter text filters the rows (true at first). While it
        does not, every row is listed and the text and its history are kept,
        as when the filter bar is hidden.
    */
    virtual bool isFilterApplied() const = 0;
    virtual void setFilterApplied (bool applied) = 0;

    /** Prepares renaming the files of the rows: each new name is prefix, then
        the old stem with the first occurrence of target replaced (a set keeps
        its members' track digits). Never null; touches nothing on disk.

        Names are case-sensitive: a file keeps its name only when the new name
        is the very same, so a change of letter case alone is a rename. A new
        name that exists sets nameExists, unless it is the same file (a file
        system that ignores case); so does a new name that two files of the
        rename would get, or that another file of it has now (no chains or
        swaps).
    */
    virtual std::shared_ptr<RenameItemsContext> createRenameItemsContext (const juce::SparseSet<int>& rows,
                                                                          const juce::String& prefix,
                                                                          const juce::String& target,
                                                                          const juce::String& replacement) const = 0;

    /** Carries out a prepared rename, all or nothing: false, with nothing
        renamed, when the context holds an error, was carried out before, or a
        rename fails on disk (the ones done are then put back, see
        failedRenames; any that could not be put back stay in doneRenames and
        are announced). No rename ever replaces an existing file. On success
        announces the renames and keeps the context for undoRenameItems.
    */
    virtual bool renameItems (std::shared_ptr<RenameItemsContext> context) = 0;

    /** True while the last rename can be undone. */
    virtual bool canUndoRenameItems() const = 0;

    /** Renames the files of the last rename back and announces those that went
        back, then forgets the rename; false when there was nothing to undo.
        The rename is forgotten also when another folder is listed and when a
        rename or delete of fewer than 100 files is announced.
    */
    virtual bool undoRenameItems() = 0;

    /** Moves the files of the rows to the trash (or deletes them) and
        announces those that went. False when any could not be removed; they
        are then listed in notRemoved (when not null) and stay listed. A
        folder found where a listed file was is never removed.
    */
    virtual bool deleteItems (const juce::SparseSet<int>& rows, bool moveToTrash,
                              juce::Array<juce::File>* notRemoved = nullptr) = 0;

    /** -1, 0 or 1 for the two rows by the order's key, negated when not
        forwards. Rows with equal keys are ordered by name as the Name column
        orders them (ascending whatever the direction), then by letter case,
        then by the first file's path, so that no two rows compare equal and
        every sort gives the same order.
    */
    static int compareItems (const ListItem& a, const ListItem& b, const SortOrder& order);
};
