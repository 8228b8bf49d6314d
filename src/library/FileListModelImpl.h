#pragma once

#include "app/AppServices.h"
#include "library/FileListModel.h"

#include <memory>
#include <vector>

class AppGlobals;

/**
    The file list model. Details of listed files are read on the "FilePopulate"
    thread, in the order the files were found; finished files reach the rows on
    the message thread in batches while the folder loads, one row each, merged
    into the sorted rows, and the rows are rebuilt once, with multi-mono sets
    joined, when loading has finished. A rebuild keeps the order of the rows
    that stay as they were and sorts only the others into it, so that neither
    a batch nor a rebuild sorts all the rows again.

    Entries are kept sorted by path (natural order ignoring case, then case, so
    that "Take.wav" and "take.wav" are two files, as they are on this system).
*/
class FileListModelImpl final : public FileListModel,
                                private juce::AsyncUpdater,
                                private juce::Timer,
                                private AppNotificationCenter::NotificationListener
{
public:
    explicit FileListModelImpl (AppServices& services);

    /** The program's way in: the services of the application's globals.
        Defined on the GUI side, with the globals.
    */
    explicit FileListModelImpl (AppGlobals& globals);
    ~FileListModelImpl() override;

    bool getShowUnsupportedFiles() const override   { return showUnsupportedFiles; }
    void setShowUnsupportedFiles (bool show) override;
    bool getRecurseSubfolders() const override      { return recurseSubfolders; }
    void setRecurseSubfolders (bool recurse) override;
    bool getHandleMultiMono() const override        { return handleMultiMono; }
    void setHandleMultiMono (bool handle) override;

    juce::File getFolder() const override           { return folder; }
    void setFolder (const juce::File& newFolder) override;
    void refresh() override;

    int getNumListItems() const override            { return listItems.size(); }
    const ListItem* getListItem (int index) const override;
    int getNumFiles() const override                { return entries.size(); }

    SortOrder getSortOrder() const override         { return sortOrder; }
    void setSortOrder (const SortOrder& order) override;

    juce::String getFilterText() const override     { return filterText; }
    void setFilterText (const juce::String& text) override;
    const juce::StringArray& getFilterHistory() const override { return filterHistory; }
    bool isFilterApplied() const override           { return filterApplied; }
    void setFilterApplied (bool applied) override;

    std::shared_ptr<RenameItemsContext> createRenameItemsContext (const juce::SparseSet<int>& rows,
                                                                  const juce::String& prefix,
                                                                  const juce::String& target,
                                                                  const juce::String& replacement) const override;
    bool renameItems (std::shared_ptr<RenameItemsContext> context) override;
    bool canUndoRenameItems() const override;
    bool undoRenameItems() override;
    bool deleteItems (const juce::SparseSet<int>& rows, bool moveToTrash, juce::Array<juce::File>* notRemoved) override;

    /** True while details of listed files are still being read. */
    bool isLoading() const;

private:
    class ItemEntry;
    class DetailsReader;
    class PathSorter;

    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** Takes the files whose details were read into the rows, or finishes
        loading once every file is read.
    */
    void deliverDetails();
    void startLoading();
    void finishLoading();

    void notificationFilesDidCreate (const juce::Array<juce::File>& files) override;
    void notificationFilesDidDelete (const juce::Array<juce::File>& files) override;
    void notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs) override;
    void notificationFilesDidChange (const juce::Array<juce::File>& files) override;

    /** Applies an announcement element by element, or lists the folder again
        when it holds too many elements to follow one by one.
    */
    template <typename Announced, typename Apply>
    void followAnnouncement (const juce::Array<Announced>& announced, Apply&& apply);

    bool followCreated (const juce::File& file);        ///< an announced new file or folder; true when the rows change
    bool followRemoved (const juce::File& file);        ///< an announced file or folder gone; true when the rows change
    bool holdsListedFolder (const juce::File& file) const;
    bool addEntriesBelow (const juce::File& directory);
    bool removeEntriesBelow (const juce::File& directory);

    void refillDisplayList();

    /** Adds an entry for the file, when it belongs to the listing and is not
        listed yet, and reads its details at once; true when it was added.
    */
    bool addEntry (const juce::File& file);

    /** Adds entries for files found in the listed folder (or below it, when
        recursing) that are to be listed and are not yet, and queues them for
        their details in the order given; true when any was added.
    */
    bool addEntriesInBackground (const juce::Array<juce::File>& files);

    bool removeEntry (const juce::File& file);
    bool refreshEntry (const juce::File& file);
    int findEntry (const juce::File& file);
    int indexOfMemberEntry (const juce::File& file);   ///< findEntry, for files the listing may hold
    int firstEntryNotBefore (const juce::String& path);

    /** Puts the entries of a new listing in path order: with the sorter's
        order once it is there, or else, when asked to wait, sorted here.
    */
    void putEntriesInPathOrder (bool waitForSorter);

    /** Has the entries, which were added in the order found, put in path
        order on the sorter's thread (or here, when they are few). Until then
        putEntriesInPathOrder must come before any use of their order.
    */
    void sortEntriesByPathInBackground();

    bool isMember (const juce::File& file) const;
    bool isInsideFolder (const juce::File& file) const;
    bool passesFilter (const juce::String& name) const;

    /** Sorts the rows and merges them into the sorted rows of the list. */
    void addRowsSorted (std::vector<ListItem> rows);

    void storeFilterHistory();
    juce::Array<juce::File> filesOfRows (const juce::SparseSet<int>& rows, bool highestRowFirst) const;

    AppServices& services;
    juce::File folder;
    SortOrder sortOrder;
    juce::StringArray filterHistory;
    juce::String filterText;
    juce::StringArray filterWords;
    juce::OwnedArray<ItemEntry> entries;      ///< in path order, while entriesInPathOrder
    bool entriesInPathOrder = true;
    juce::uint32 orderGeneration = 0;         ///< the sort of the entries that the sorter's order is for
    std::unique_ptr<PathSorter> pathSorter;
    juce::CriticalSection lock;               ///< guards finishedEntries and the reader's queue
    juce::Array<ItemEntry*> finishedEntries;  ///< read, waiting for their rows
    std::unique_ptr<DetailsReader> reader;
    juce::Array<ListItem> listItems;          ///< sorted by sortOrder
    bool rowKeysMayHaveChanged = false;       ///< details of listed files were read again since the rows were sorted
    bool loading = false;
    std::shared_ptr<RenameItemsContext> renameContext;   ///< the last rename, while it can be undone
    bool showUnsupportedFiles = false;
    bool recurseSubfolders = false;
    bool handleMultiMono = true;
    bool filterApplied = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileListModelImpl)
};
