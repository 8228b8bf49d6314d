#pragma once

#include "app/AppServices.h"
#include "library/FileListModel.h"

class AppGlobals;

/**
    The file list model. Details of listed files are read on the "FilePopulate"
    thread, one file per time slice; finished files reach the rows on the
    message thread, one row each while the folder loads, and the rows are
    rebuilt once, with multi-mono sets joined, when loading has finished.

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

    void handleAsyncUpdate() override;
    void timerCallback() override;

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
    bool addEntry (const juce::File& file, bool inBackground);
    bool removeEntry (const juce::File& file);
    bool refreshEntry (const juce::File& file);
    int findEntry (const juce::File& file) const;
    int indexOfMemberEntry (const juce::File& file) const;   ///< findEntry, for files the listing may hold
    int firstEntryNotBefore (const juce::String& path) const;
    bool isMember (const juce::File& file) const;
    bool isInsideFolder (const juce::File& file) const;
    bool passesFilter (const juce::String& name) const;
    void addRowSorted (ListItem row);
    void removeAllClients();
    void storeFilterHistory();
    juce::Array<juce::File> filesOfRows (const juce::SparseSet<int>& rows, bool highestRowFirst) const;

    AppServices& services;
    juce::File folder;
    SortOrder sortOrder;
    juce::StringArray filterHistory;
    juce::String filterText;
    juce::StringArray filterWords;
    juce::OwnedArray<ItemEntry> entries;
    juce::TimeSliceThread populateThread { "FilePopulate" };
    juce::CriticalSection lock;
    juce::Array<FileItem*> finishedItems;
    juce::Array<ListItem> listItems;
    std::shared_ptr<RenameItemsContext> renameContext;   ///< the last rename, while it can be undone
    bool showUnsupportedFiles = false;
    bool recurseSubfolders = false;
    bool handleMultiMono = true;
    bool filterApplied = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileListModelImpl)
};
