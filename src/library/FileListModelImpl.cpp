#include "library/FileListModelImpl.h"

#include "library/AudioFileComment.h"
#include "library/FileOperations.h"
#include "library/FileRenamePlan.h"
#include "library/FileTimes.h"
#include "library/FileTrash.h"
#include "formats/MultiMonoNames.h"
#include "app/SettingsKeys.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace
{
    // Natural order ignoring case; paths that differ only in case are still
    // different files on this system, so case breaks the tie.
    int comparePaths (const juce::String& a, const juce::String& b)
    {
        const auto natural = a.compareNatural (b, false);
        return natural != 0 ? natural : a.compare (b);
    }

    // Announcements of this many files or more list the folder again instead.
    constexpr int maxFilesHandledOneByOne = 100;

    constexpr int loadingPollIntervalMs = 100;
    constexpr int finishedItemsReserved = 100;

    // True for a regular file, or a link to one.
    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }
}

//==============================================================================
class FileListModelImpl::ItemEntry final : public juce::TimeSliceClient
{
public:
    ItemEntry (FileListModelImpl& model, const juce::File& file) : owner (model)
    {
        item.file = file;
    }

    int useTimeSlice() override
    {
        readDetails();

        {
            const juce::ScopedLock sl (owner.lock);
            owner.finishedItems.add (&item);
        }

        owner.triggerAsyncUpdate();
        return -1; // read once
    }

    /** Reads the file's times, size and audio details. Called on the populate
        thread, or on the message thread holding the model's lock.
    */
    void readDetails()
    {
        const auto times = readFileTimes (item.file);
        item.creationTime = times.creationTime;
        item.modificationTime = times.modificationTime;
        item.fileSize = times.size;

        item.lengthInSeconds = 0.0;
        item.sampleRate = 0.0;
        item.bitsPerSample = 0;
        item.numChannels = 0;
        item.comment = {};
        item.usesFloatingPointData = false;
        item.detailsRead = true;

        // Only a regular file is read: a folder that took a listed file's name
        // sends some readers round in circles, and a pipe would block.
        if (! isRegularFile (item.file))
            return;

        // Every registered format is tried on the file's content, whatever its extension says.
        auto stream = item.file.createInputStream();

        if (stream == nullptr)
            return;

        std::unique_ptr<juce::AudioFormatReader> reader (owner.services.formatManager.createReaderFor (std::move (stream)));

        if (reader == nullptr)
            return;

        item.sampleRate = reader->sampleRate;
        item.lengthInSeconds = reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
        item.bitsPerSample = (int) reader->bitsPerSample;
        item.numChannels = (int) reader->numChannels;
        item.usesFloatingPointData = reader->usesFloatingPointData;
        item.comment = readAudioFileComment (item.file, *reader);
    }

    FileListModelImpl& owner;
    FileItem item;
};

//==============================================================================
FileListModelImpl::FileListModelImpl (AppServices& appServices)
    : services (appServices)
{
    auto& settings = services.settings;

    juce::StringArray order;
    order.addTokens (settings.getValue (SettingsKeys::fileListSortOrder, {}), ",", {});

    if (! order.isEmpty())
    {
        sortOrder.columnId = order[0].getIntValue();
        sortOrder.forwards = order.size() == 1 || order[1].getIntValue() != 0;
    }

    const auto history = settings.getValue (SettingsKeys::fileListFilterHistory, {});

    if (history.isNotEmpty())
    {
        filterHistory.addTokens (history, "\n", {});
        filterText = filterHistory[0];
        filterHistory.remove (0);

        while (filterHistory.size() > maxFilterHistory)
            filterHistory.remove (filterHistory.size() - 1);
    }

    filterWords = juce::StringArray::fromTokens (filterText, " ", {});

    showUnsupportedFiles = settings.getBoolValue (SettingsKeys::fileListShowUnsupportedFiles, false);
    recurseSubfolders = settings.getBoolValue (SettingsKeys::fileListRecurseSubfolders, false);
    handleMultiMono = settings.getBoolValue (SettingsKeys::fileListHandleMultiMono, true);

    services.notificationCenter.addListener (this);
    finishedItems.ensureStorageAllocated (finishedItemsReserved);
    populateThread.startThread();
}

FileListModelImpl::~FileListModelImpl()
{
    // No slice can run once every client is gone, so stopping cannot time out.
    removeAllClients();
    populateThread.stopThread (1000);
    services.notificationCenter.removeListener (this);
    cancelPendingUpdate();
    stopTimer();
    entries.clear();
}

void FileListModelImpl::removeAllClients()
{
    while (populateThread.getNumClients() > 0)
        populateThread.removeTimeSliceClient (populateThread.getClient (0));
}

//==============================================================================
void FileListModelImpl::setShowUnsupportedFiles (bool show)
{
    showUnsupportedFiles = show;
    services.settings.setValue (SettingsKeys::fileListShowUnsupportedFiles, show);
    refresh();
}

void FileListModelImpl::setRecurseSubfolders (bool recurse)
{
    recurseSubfolders = recurse;
    services.settings.setValue (SettingsKeys::fileListRecurseSubfolders, recurse);
    refresh();
}

void FileListModelImpl::setHandleMultiMono (bool handle)
{
    handleMultiMono = handle;
    services.settings.setValue (SettingsKeys::fileListHandleMultiMono, handle);
    refresh();
}

void FileListModelImpl::setFolder (const juce::File& newFolder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    removeAllClients();

    {
        const juce::ScopedLock sl (lock);
        finishedItems.clearQuick();
    }

    cancelPendingUpdate();
    stopTimer();
    listItems.clearQuick();
    entries.clear();

    // The last rename can be undone only while its folder stays listed.
    if (newFolder != folder)
        renameContext.reset();

    folder = newFolder;

    if (folder != juce::File() && folder.isDirectory())
    {
        for (const auto& found : juce::RangedDirectoryIterator (folder, recurseSubfolders, "*",
                                                                juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::yes))
            addEntry (found.getFile(), true);
    }

    listItems.ensureStorageAllocated (entries.size());

    if (! entries.isEmpty())
        startTimer (loadingPollIntervalMs);

    sendChangeMessage();
}

void FileListModelImpl::refresh()
{
    setFolder (folder);
}

bool FileListModelImpl::isLoading() const
{
    return populateThread.getNumClients() > 0 || isTimerRunning();
}

const FileListModel::ListItem* FileListModelImpl::getListItem (int index) const
{
    return juce::isPositiveAndBelow (index, listItems.size()) ? &listItems.getReference (index) : nullptr;
}

//==============================================================================
void FileListModelImpl::setSortOrder (const SortOrder& order)
{
    JUCE_ASSERT_MESSAGE_THREAD

    sortOrder = order;
    services.settings.setValue (SettingsKeys::fileListSortOrder,
                               juce::String (order.columnId) + "," + (order.forwards ? "1" : "0"));

    if (listItems.size() > 1)
    {
        struct Comparator
        {
            SortOrder order;
            int compareElements (const ListItem& a, const ListItem& b) const { return compareItems (a, b, order); }
        };

        Comparator comparator { sortOrder };
        listItems.sort (comparator);
    }

    sendChangeMessage();
}

void FileListModelImpl::setFilterText (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (text != filterText)
    {
        filterText = text;

        if (text.isNotEmpty())
        {
            filterHistory.removeString (text, true);
            filterHistory.insert (0, text);

            while (filterHistory.size() > maxFilterHistory)
                filterHistory.remove (filterHistory.size() - 1);
        }
    }

    storeFilterHistory();
    filterWords = juce::StringArray::fromTokens (filterText, " ", {});
    refillDisplayList();
    sendChangeMessage();
}

void FileListModelImpl::storeFilterHistory()
{
    auto lines = filterHistory;
    lines.insert (0, filterText);
    services.settings.setValue (SettingsKeys::fileListFilterHistory, lines.joinIntoString ("\n"));
}

void FileListModelImpl::setFilterApplied (bool applied)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (applied == filterApplied)
        return;

    filterApplied = applied;
    refillDisplayList();
    sendChangeMessage();
}

bool FileListModelImpl::passesFilter (const juce::String& name) const
{
    if (! filterApplied)
        return true;

    for (const auto& word : filterWords)
        if (! name.containsIgnoreCase (word))
            return false;

    return true;
}

//==============================================================================
void FileListModelImpl::addRowSorted (ListItem row)
{
    // After any rows that compare equal, as a sorted insert should be.
    int low = 0, high = listItems.size();

    while (low < high)
    {
        const auto middle = (low + high) / 2;

        if (compareItems (row, listItems.getReference (middle), sortOrder) < 0)
            high = middle;
        else
            low = middle + 1;
    }

    listItems.insert (low, std::move (row));
}

void FileListModelImpl::handleAsyncUpdate()
{
    juce::Array<FileItem*> finished;

    {
        const juce::ScopedLock sl (lock);
        finished.swapWith (finishedItems);
    }

    for (auto* item : finished)
    {
        const auto name = item->file.getFileName();

        if (passesFilter (name))
            addRowSorted ({ { item }, name, item->fileSize, item->numChannels });
    }

    sendChangeMessage();

    if (! isTimerRunning())
        startTimer (loadingPollIntervalMs);
}

void FileListModelImpl::timerCallback()
{
    if (populateThread.getNumClients() > 0)
        return;

    {
        // Rows of files still waiting in finishedItems come with the rebuild.
        const juce::ScopedLock sl (lock);
        finishedItems.clearQuick();
    }

    cancelPendingUpdate();
    stopTimer();
    refillDisplayList();
    sendChangeMessage();
}

void FileListModelImpl::refillDisplayList()
{
    listItems.clearQuick();
    listItems.ensureStorageAllocated (entries.size());

    // Files whose details are still being read join the rows when they are done.
    juce::Array<FileItem*> pending;

    {
        const juce::ScopedLock sl (lock);
        pending = finishedItems;
    }

    struct Group
    {
        juce::Array<FileItem*> files;
        juce::String prefix;
    };

    Group group;

    const auto closeGroup = [this, &group]
    {
        if (group.files.isEmpty())
            return;

        ListItem row;
        row.files = group.files;
        row.name = group.files.size() == 1 ? group.files.getFirst()->file.getFileName() : multiMonoSetName (group.prefix);

        for (auto* file : group.files)
        {
            row.totalSize += file->fileSize;
            row.totalChannels += file->numChannels;
        }

        if (passesFilter (row.name))
            addRowSorted (std::move (row));

        group = {};
    };

    const auto loading = populateThread.getNumClients() > 0;

    for (auto* entry : entries)
    {
        auto* item = &entry->item;

        if (pending.contains (item) || (loading && populateThread.contains (entry)))
            continue;

        juce::String prefix;
        const bool candidate = handleMultiMono && item->numChannels == 1
                            && matchMultiMonoName (item->file.getFileName(), &prefix, nullptr);

        if (candidate && ! group.files.isEmpty())
        {
            const auto* first = group.files.getFirst();

            if (item->file.getParentDirectory() == first->file.getParentDirectory()
                && prefix == group.prefix
                && item->sampleRate == first->sampleRate
                && item->lengthInSeconds == first->lengthInSeconds)
            {
                group.files.add (item);
                continue;
            }
        }

        closeGroup();
        group.files.add (item);
        group.prefix = prefix;

        if (! candidate)
            closeGroup();
    }

    closeGroup();
}

//==============================================================================
bool FileListModelImpl::isMember (const juce::File& file) const
{
    if (folder == juce::File())
        return false;

    return recurseSubfolders ? file.isAChildOf (folder) : file.getParentDirectory() == folder;
}

bool FileListModelImpl::isInsideFolder (const juce::File& file) const
{
    return folder != juce::File() && file.isAChildOf (folder);
}

int FileListModelImpl::firstEntryNotBefore (const juce::String& path) const
{
    int low = 0, high = entries.size();

    while (low < high)
    {
        const auto middle = (low + high) / 2;

        if (comparePaths (entries.getUnchecked (middle)->item.file.getFullPathName(), path) < 0)
            low = middle + 1;
        else
            high = middle;
    }

    return low;
}

int FileListModelImpl::findEntry (const juce::File& file) const
{
    const auto path = file.getFullPathName();
    const auto index = firstEntryNotBefore (path);

    return index < entries.size() && comparePaths (entries.getUnchecked (index)->item.file.getFullPathName(), path) == 0
               ? index : -1;
}

bool FileListModelImpl::addEntry (const juce::File& file, bool inBackground)
{
    if (! isMember (file) || findEntry (file) >= 0)
        return false;

    if (! showUnsupportedFiles && services.formatManager.findFormatForFileExtension (file.getFileExtension()) == nullptr)
        return false;

    // No entry has this path (findEntry said so), so its place is unambiguous.
    auto* entry = entries.insert (firstEntryNotBefore (file.getFullPathName()), new ItemEntry (*this, file));

    if (inBackground)
    {
        populateThread.addTimeSliceClient (entry);
    }
    else
    {
        const juce::ScopedLock sl (lock);
        entry->readDetails();
    }

    return true;
}

int FileListModelImpl::indexOfMemberEntry (const juce::File& file) const
{
    return isMember (file) ? findEntry (file) : -1;
}

bool FileListModelImpl::removeEntry (const juce::File& file)
{
    const auto index = indexOfMemberEntry (file);

    if (index < 0)
        return false;

    auto* entry = entries.getUnchecked (index);
    populateThread.removeTimeSliceClient (entry);

    const juce::ScopedLock sl (lock);
    finishedItems.removeFirstMatchingValue (&entry->item);

    for (int i = listItems.size(); --i >= 0;)
        if (listItems.getReference (i).files.contains (&entry->item))
            listItems.remove (i);

    entries.remove (index);
    return true;
}

bool FileListModelImpl::refreshEntry (const juce::File& file)
{
    const auto index = indexOfMemberEntry (file);

    if (index < 0)
        return false;

    auto* entry = entries.getUnchecked (index);

    // A file still queued for the background is read there; reading it here
    // as well would race with that read.
    if (populateThread.contains (entry))
        return false;

    const juce::ScopedLock sl (lock);
    entry->readDetails();
    return true;
}

//==============================================================================
template <typename Announced, typename Apply>
void FileListModelImpl::followAnnouncement (const juce::Array<Announced>& announced, Apply&& apply)
{
    if (announced.size() >= maxFilesHandledOneByOne)
    {
        refresh();
        sendChangeMessage();
        return;
    }

    bool changed = false;

    for (const auto& element : announced)
        changed = apply (element) || changed;

    if (changed)
    {
        refillDisplayList();
        sendChangeMessage();
    }
}

bool FileListModelImpl::followCreated (const juce::File& file)
{
    if (! isInsideFolder (file))
        return false;

    if (file.isDirectory())
        return addEntriesBelow (file);

    // Files announced as new are read at once, not in the background; a
    // listed file announced as new again was replaced, and is read again.
    return addEntry (file, false) || refreshEntry (file);
}

bool FileListModelImpl::followRemoved (const juce::File& file)
{
    return isInsideFolder (file) && (removeEntry (file) || removeEntriesBelow (file));
}

bool FileListModelImpl::holdsListedFolder (const juce::File& file) const
{
    return folder != juce::File() && (file == folder || folder.isAChildOf (file));
}

bool FileListModelImpl::addEntriesBelow (const juce::File& directory)
{
    // Only a listing of subfolders takes in what a folder brings, and, as
    // when listing, nothing below a hidden folder.
    if (! recurseSubfolders)
        return false;

    for (auto above = directory; above.isAChildOf (folder); above = above.getParentDirectory())
        if (above.isHidden())
            return false;

    bool added = false;

    // Read in the background, as when listing: a folder may bring many.
    for (const auto& found : juce::RangedDirectoryIterator (directory, true, "*",
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                            juce::File::FollowSymlinks::yes))
        added = addEntry (found.getFile(), true) || added;

    return added;
}

bool FileListModelImpl::removeEntriesBelow (const juce::File& directory)
{
    if (! recurseSubfolders)
        return false;

    juce::Array<juce::File> below;

    for (const auto* entry : entries)
        if (entry->item.file.isAChildOf (directory))
            below.add (entry->item.file);

    for (const auto& file : below)
        removeEntry (file);

    return ! below.isEmpty();
}

void FileListModelImpl::notificationFilesDidCreate (const juce::Array<juce::File>& files)
{
    followAnnouncement (files, [this] (const juce::File& file) { return followCreated (file); });
}

void FileListModelImpl::notificationFilesDidDelete (const juce::Array<juce::File>& files)
{
    // The listed folder gone, or one above it: the list shows what is left.
    if (std::any_of (files.begin(), files.end(), [this] (const juce::File& file) { return holdsListedFolder (file); }))
        refresh();
    else
        followAnnouncement (files, [this] (const juce::File& file) { return followRemoved (file); });

    // Files went away since the last rename: undoing it might no longer fit.
    if (files.size() < maxFilesHandledOneByOne)
        renameContext.reset();
}

void FileListModelImpl::notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs)
{
    if (std::any_of (pairs.begin(), pairs.end(), [this] (const FileRenamePair& pair) { return holdsListedFolder (pair.oldFile); }))
    {
        refresh();
    }
    else
    {
        followAnnouncement (pairs, [this] (const FileRenamePair& pair)
        {
            const bool removed = followRemoved (pair.oldFile);
            const bool added = followCreated (pair.newFile);
            return removed || added;
        });
    }

    // Another rename came after the last one (renameItems keeps its own
    // context again once its announcement is through).
    if (pairs.size() < maxFilesHandledOneByOne)
        renameContext.reset();
}

void FileListModelImpl::notificationFilesDidChange (const juce::Array<juce::File>& files)
{
    followAnnouncement (files, [this] (const juce::File& file) { return isInsideFolder (file) && refreshEntry (file); });
}

//==============================================================================
namespace
{
    // True when the name is taken, also by a link that points nowhere, or
    // when that cannot be told (a folder on the way that may not be read).
    bool nameIsTaken (const juce::File& file)
    {
        struct stat info {};

        if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0)
            return true;

        return errno != ENOENT && errno != ENOTDIR;
    }
}

juce::Array<juce::File> FileListModelImpl::filesOfRows (const juce::SparseSet<int>& rows, bool highestRowFirst) const
{
    juce::Array<juce::File> files;

    const auto addRow = [this, &files] (int index)
    {
        if (const auto* row = getListItem (index))
            for (const auto* item : row->files)
                files.add (item->file);
    };

    if (highestRowFirst)
    {
        for (int r = rows.getNumRanges(); --r >= 0;)
            for (int index = rows.getRange (r).getEnd(); --index >= rows.getRange (r).getStart();)
                addRow (index);
    }
    else
    {
        for (int r = 0; r < rows.getNumRanges(); ++r)
            for (int index = rows.getRange (r).getStart(); index < rows.getRange (r).getEnd(); ++index)
                addRow (index);
    }

    return files;
}

std::shared_ptr<FileListModel::RenameItemsContext> FileListModelImpl::createRenameItemsContext (const juce::SparseSet<int>& rows,
                                                                                               const juce::String& prefix,
                                                                                               const juce::String& target,
                                                                                               const juce::String& replacement) const
{
    FileRenamePlan plan (prefix, target, replacement);

    for (int r = 0; r < rows.getNumRanges(); ++r)
    {
        for (int index = rows.getRange (r).getStart(); index < rows.getRange (r).getEnd(); ++index)
        {
            if (const auto* row = getListItem (index))
            {
                juce::Array<juce::File> files;

                for (const auto* item : row->files)
                    files.add (item->file);

                plan.addRow (files);
            }
        }
    }

    return plan.finish();
}

bool FileListModelImpl::renameItems (std::shared_ptr<RenameItemsContext> context)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A context that has errors, or that was carried out already, renames nothing.
    if (context == nullptr || context->errors != 0
        || ! context->doneRenames.isEmpty() || ! context->failedRenames.isEmpty())
        return false;

    juce::Array<FileRenamePair> done;

    for (const auto& pair : context->pendingRenames)
    {
        if (FileOperations::renameWithoutReplacing (pair.oldFile, pair.newFile).wasOk())
        {
            done.add (pair);
            continue;
        }

        // All or nothing: put back what was renamed so far, the last first.
        context->failedRenames.add (pair);
        juce::Array<FileRenamePair> notPutBack;

        for (int i = done.size(); --i >= 0;)
        {
            const auto& renamed = done.getReference (i);

            if (FileOperations::renameWithoutReplacing (renamed.newFile, renamed.oldFile).failed())
                notPutBack.insert (0, renamed);
        }

        // What could not be put back keeps its new name: the list must show it.
        context->doneRenames = notPutBack;

        if (! notPutBack.isEmpty())
            services.notificationCenter.notifyFilesDidRename (notPutBack);

        return false;
    }

    context->doneRenames = done;
    services.notificationCenter.notifyFilesDidRename (done);

    // After the announcement, whose handler forgets the previous rename.
    renameContext = std::move (context);
    return true;
}

bool FileListModelImpl::canUndoRenameItems() const
{
    return renameContext != nullptr;
}

bool FileListModelImpl::undoRenameItems()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto context = std::move (renameContext);
    renameContext.reset();

    if (context == nullptr)
        return false;

    juce::Array<FileRenamePair> reversed;

    for (const auto& pair : context->doneRenames)
        if (FileOperations::renameWithoutReplacing (pair.newFile, pair.oldFile).wasOk())
            reversed.add ({ pair.newFile, pair.oldFile });

    services.notificationCenter.notifyFilesDidRename (reversed);
    return true;
}

bool FileListModelImpl::deleteItems (const juce::SparseSet<int>& rows, bool moveToTrash, juce::Array<juce::File>* notRemoved)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::Array<juce::File> gone, stayed;

    for (const auto& file : filesOfRows (rows, true))
    {
        // A folder that took the place of a listed file is not what the row
        // showed: it is left alone.
        if (file.isDirectory())
        {
            stayed.add (file);
            continue;
        }

        if (moveToTrash)
            moveFileToTrash (file);
        else
            file.deleteFile();

        // Whatever the call said, only what is really gone is announced.
        (nameIsTaken (file) ? stayed : gone).add (file);
    }

    if (! gone.isEmpty())
        services.notificationCenter.notifyFilesDidDelete (gone);

    if (notRemoved != nullptr)
        *notRemoved = stayed;

    return stayed.isEmpty();
}
