#include "library/FileListModelImpl.h"

#include "library/AudioFileComment.h"
#include "library/FileDetailsInputStream.h"
#include "library/FileOperations.h"
#include "library/FilePathOrder.h"
#include "library/FileRenamePlan.h"
#include "library/FileTimes.h"
#include "library/FileTrash.h"
#include "library/FolderScan.h"
#include "formats/MultiMonoNames.h"
#include "app/SettingsKeys.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <sys/stat.h>

namespace
{
    // True for a regular file, or a link to one.
    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    // True when the name is the file's name, as getFileName gives it (without making it).
    bool isFileNameOf (const juce::String& name, const juce::File& file)
    {
        const auto& path = file.getFullPathName();
        return path.endsWith (name) && path.length() - name.length() == path.lastIndexOfChar ('/') + 1;
    }

    // Announcements of this many files or more list the folder again instead.
    constexpr int maxFilesHandledOneByOne = 100;

    // While a folder loads, the files read so far join the rows this often,
    // at most this many at a time; the rest wait for the next time.
    constexpr int rowDeliveryIntervalMs = 10;
    constexpr int maxRowsPerDelivery = 1000;

    // A listing of this many files or more is put in path order on the
    // sorter's thread; fewer are sorted at once.
    constexpr int minEntriesSortedInBackground = 256;
}

//==============================================================================
class FileListModelImpl::ItemEntry final
{
public:
    /** Where an entry is on its way to the rows; guarded by the model's lock. */
    enum class Stage
    {
        queued,     ///< waiting for the reader
        reading,    ///< being read by the reader
        finished,   ///< read, in finishedEntries
        listed      ///< read, and free to be a row
    };

    ItemEntry (const juce::File& file, AppServices& appServices) : services (appServices)
    {
        item.file = file;
    }

    /** Reads the file's times, size and audio details. Called on the reader's
        thread while the entry is being read, otherwise on the message thread.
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
        memberName = false;
        setPrefix = {};

        // Only a regular file is read: a folder that took a listed file's name
        // sends some readers round in circles, and a pipe would block. (stat
        // asks again where statx said no, or could not be asked.)
        if (! times.regularFile && ! isRegularFile (item.file))
            return;

        // Every registered format is tried on the file's content, whatever its extension says.
        auto stream = std::make_unique<FileDetailsInputStream> (item.file);

        if (! stream->openedOk())
            return;

        std::unique_ptr<juce::AudioFormatReader> reader (services.formatManager.createReaderFor (std::move (stream)));

        if (reader == nullptr)
            return;

        item.sampleRate = reader->sampleRate;
        item.lengthInSeconds = reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
        item.bitsPerSample = (int) reader->bitsPerSample;
        item.numChannels = (int) reader->numChannels;
        item.usesFloatingPointData = reader->usesFloatingPointData;
        item.comment = readAudioFileComment (item.file, *reader);

        // Only mono files join sets; the name is looked at here, once, rather
        // than at every rebuild of the rows.
        if (item.numChannels == 1)
            memberName = matchMultiMonoName (item.file.getFileName(), &setPrefix, nullptr);
    }

    AppServices& services;
    FileItem item;

    // Set with the details: whether a mono file's name is a set member's, and the set's prefix.
    bool memberName = false;
    juce::String setPrefix;

    // Guarded by the model's lock.
    Stage stage = Stage::listed;
    int queueSlot = -1;   ///< the entry's place in the reader's queue, -1 when not queued
};

//==============================================================================
/**
    Reads the details of queued entries, one after another, on its own thread.
    The queue, the entries' stages and finishedEntries are guarded by the
    model's lock.
*/
class FileListModelImpl::DetailsReader final : private juce::Thread
{
public:
    explicit DetailsReader (FileListModelImpl& ownerModel)
        : juce::Thread ("FilePopulate"), model (ownerModel)
    {
        startThread();
    }

    ~DetailsReader() override
    {
        // Nothing is read once the queue is empty, so stopping cannot time out.
        removeAll();
        stopThread (1000);
    }

    /** Queues the entries, in this order. Message thread. */
    void add (const juce::Array<ItemEntry*>& toRead)
    {
        if (toRead.isEmpty())
            return;

        {
            const juce::ScopedLock sl (model.lock);

            for (auto* entry : toRead)
            {
                entry->stage = ItemEntry::Stage::queued;
                entry->queueSlot = (int) queue.size();
                queue.push_back (entry);
            }

            numQueued += toRead.size();
        }

        notify();
    }

    /** Takes the entry out of the queue; when it is being read, waits until
        it is read. Message thread.
    */
    void remove (ItemEntry* entry)
    {
        {
            const juce::ScopedLock sl (model.lock);

            if (entry->queueSlot >= 0)
            {
                queue[(size_t) entry->queueSlot] = nullptr;
                entry->queueSlot = -1;
                entry->stage = ItemEntry::Stage::listed;
                --numQueued;
                return;
            }
        }

        waitUntilNotReading (entry);
    }

    /** Empties the queue and waits for the read in progress. Message thread. */
    void removeAll()
    {
        {
            const juce::ScopedLock sl (model.lock);

            for (auto* entry : queue)
            {
                if (entry != nullptr)
                {
                    entry->queueSlot = -1;
                    entry->stage = ItemEntry::Stage::listed;
                }
            }

            queue.clear();
            next = 0;
            numQueued = 0;
        }

        waitUntilNotReading (nullptr);
    }

    /** True while the entry waits in the queue or is being read. */
    bool contains (const ItemEntry* entry) const
    {
        const juce::ScopedLock sl (model.lock);
        return entry->queueSlot >= 0 || current == entry;
    }

    /** True while anything waits in the queue or is being read; the caller holds the model's lock. */
    bool isBusyLocked() const noexcept
    {
        return numQueued > 0 || current != nullptr;
    }

private:
    /** Waits until the entry (any entry, for null) is no longer being read. */
    void waitUntilNotReading (const ItemEntry* entry)
    {
        for (;;)
        {
            {
                const juce::ScopedLock sl (model.lock);

                if (current == nullptr || (entry != nullptr && current != entry))
                    return;

                someoneWaits = true;
            }

            readDone.wait (-1);
        }
    }

    void run() override
    {
        while (! threadShouldExit())
            if (! readNext())
                wait (-1);
    }

    /** Reads the next queued entry; false when there was none. */
    bool readNext()
    {
        ItemEntry* entry = nullptr;

        {
            const juce::ScopedLock sl (model.lock);

            while (next < queue.size() && queue[next] == nullptr)
                ++next;

            if (next == queue.size())
            {
                queue.clear();
                next = 0;
                return false;
            }

            entry = queue[next++];
            entry->queueSlot = -1;
            entry->stage = ItemEntry::Stage::reading;
            --numQueued;
            current = entry;
        }

        entry->readDetails();
        bool wakeWaiter = false;

        {
            const juce::ScopedLock sl (model.lock);
            entry->stage = ItemEntry::Stage::finished;
            model.finishedEntries.add (entry);

            // The rows take what was read with the model's timer; the last
            // file read finishes the loading at once. Triggered before the
            // read counts as done, so that a model that empties the queue and
            // then cancels its update never gets this one.
            if (numQueued == 0)
                model.triggerAsyncUpdate();

            current = nullptr;
            std::swap (wakeWaiter, someoneWaits);
        }

        if (wakeWaiter)
            readDone.signal();

        return true;
    }

    FileListModelImpl& model;
    std::vector<ItemEntry*> queue;   ///< null where an entry was taken out
    size_t next = 0;                 ///< the first place of the queue not yet read
    int numQueued = 0;
    ItemEntry* current = nullptr;
    bool someoneWaits = false;
    juce::WaitableEvent readDone;

    JUCE_DECLARE_NON_COPYABLE (DetailsReader)
};

//==============================================================================
/**
    Puts the paths of a listing in order on its own thread, so that a large
    folder's entries are sorted while its details are read rather than while
    the message thread waits. A new sort replaces one not yet finished.
*/
class FileListModelImpl::PathSorter final : private juce::Thread
{
public:
    PathSorter() : juce::Thread ("FileListOrder")
    {
        startThread();
    }

    ~PathSorter() override
    {
        // A sort stops within a few thousand comparisons once asked to.
        stopThread (-1);
    }

    /** Sorts the paths of the folder's listing for the generation, instead
        of any sort not yet taken. Message thread.
    */
    void sort (juce::uint32 generation, std::vector<juce::String> paths, const juce::File& listedFolder)
    {
        {
            const juce::ScopedLock sl (jobLock);
            jobGeneration = generation;
            jobPaths = std::move (paths);
            jobFolder = listedFolder;
            hasResult = false;
            result.clear();
            newJob = true;
        }

        notify();
    }

    /** The order of the keys of the generation, once sorted: the indices of
        the keys in path order. False while they are not. Message thread.
    */
    bool takeOrder (juce::uint32 generation, std::vector<int>& order)
    {
        const juce::ScopedLock sl (jobLock);

        if (! hasResult || resultGeneration != generation)
            return false;

        order = std::move (result);
        result.clear();
        hasResult = false;
        return true;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            if (! newJob.exchange (false))
            {
                wait (-1);
                continue;
            }

            std::vector<juce::String> paths;
            juce::File listedFolder;
            juce::uint32 generation = 0;

            {
                const juce::ScopedLock sl (jobLock);
                paths = std::move (jobPaths);
                jobPaths.clear();
                listedFolder = jobFolder;
                generation = jobGeneration;
            }

            std::vector<int> order;

            if (! sortPathKeys (pathSortKeys (std::move (paths), listedFolder), order, [this] { return threadShouldExit() || newJob.load(); }))
                continue;

            const juce::ScopedLock sl (jobLock);

            if (! newJob.load())
            {
                result = std::move (order);
                resultGeneration = generation;
                hasResult = true;
            }
        }
    }

    juce::CriticalSection jobLock;
    std::atomic<bool> newJob { false };
    juce::uint32 jobGeneration = 0, resultGeneration = 0;
    std::vector<juce::String> jobPaths;
    juce::File jobFolder;
    std::vector<int> result;
    bool hasResult = false;

    JUCE_DECLARE_NON_COPYABLE (PathSorter)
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
    reader = std::make_unique<DetailsReader> (*this);
    pathSorter = std::make_unique<PathSorter>();
}

FileListModelImpl::~FileListModelImpl()
{
    reader.reset();
    pathSorter.reset();
    services.notificationCenter.removeListener (this);
    cancelPendingUpdate();
    stopTimer();
    entries.clear();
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

    reader->removeAll();

    {
        const juce::ScopedLock sl (lock);
        finishedEntries.clearQuick();
    }

    cancelPendingUpdate();
    stopTimer();
    loading = false;
    listItems.clearQuick();
    rowKeysMayHaveChanged = false;
    entries.clear();
    entriesInPathOrder = true;
    ++orderGeneration;   // a sort still under way is for nothing

    // The last rename can be undone only while its folder stays listed.
    if (newFolder != folder)
        renameContext.reset();

    folder = newFolder;

    if (folder != juce::File() && folder.isDirectory())
        addEntriesInBackground (findFilesToList (folder, recurseSubfolders));

    listItems.ensureStorageAllocated (entries.size());
    sendChangeMessage();
}

void FileListModelImpl::refresh()
{
    setFolder (folder);
}

bool FileListModelImpl::isLoading() const
{
    return loading;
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

    rowKeysMayHaveChanged = false;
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
void FileListModelImpl::addRowsSorted (std::vector<ListItem> rows)
{
    if (rows.empty())
        return;

    const auto order = sortOrder;
    const auto before = [order] (const ListItem& a, const ListItem& b) { return compareItems (a, b, order) < 0; };

    std::stable_sort (rows.begin(), rows.end(), before);

    juce::Array<ListItem> merged;
    merged.ensureStorageAllocated (listItems.size() + (int) rows.size());
    auto* from = listItems.begin();

    for (auto& row : rows)
    {
        // After any rows that compare equal, as a sorted insert should be.
        auto* place = std::upper_bound (from, listItems.end(), row, before);

        for (; from != place; ++from)
            merged.add (std::move (*from));

        merged.add (std::move (row));
    }

    for (; from != listItems.end(); ++from)
        merged.add (std::move (*from));

    listItems.swapWith (merged);
}

void FileListModelImpl::handleAsyncUpdate()
{
    deliverDetails();
}

void FileListModelImpl::timerCallback()
{
    deliverDetails();
}

void FileListModelImpl::startLoading()
{
    loading = true;

    if (! isTimerRunning())
        startTimer (rowDeliveryIntervalMs);
}

void FileListModelImpl::deliverDetails()
{
    if (! loading)
    {
        stopTimer();
        return;
    }

    // Meanwhile the entries may have been put in path order on the sorter's thread.
    putEntriesInPathOrder (false);

    juce::Array<ItemEntry*> finished;
    bool allRead = false;

    {
        const juce::ScopedLock sl (lock);
        allRead = ! reader->isBusyLocked();
        const auto count = juce::jmin (maxRowsPerDelivery, finishedEntries.size());

        for (int i = 0; i < count; ++i)
            finishedEntries.getUnchecked (i)->stage = ItemEntry::Stage::listed;

        finished.addArray (finishedEntries, 0, count);
        finishedEntries.removeRange (0, count);
    }

    // Once every file is read and has its row, the rows are rebuilt, on the
    // next callback: the last rows and the rebuild are two shorter waits
    // for the message thread than both at once. A rebuild needs the entries
    // in path order; while the sorter is not done, the timer comes back.
    if (finished.isEmpty())
    {
        if (allRead && entriesInPathOrder)
            finishLoading();

        return;
    }

    if (allRead)
        triggerAsyncUpdate();

    std::vector<ListItem> rows;
    rows.reserve ((size_t) finished.size());

    for (auto* entry : finished)
    {
        auto* item = &entry->item;
        auto name = item->file.getFileName();

        if (passesFilter (name))
            rows.push_back ({ { item }, std::move (name), item->fileSize, item->numChannels });
    }

    addRowsSorted (std::move (rows));
    sendChangeMessage();
}

void FileListModelImpl::finishLoading()
{
    cancelPendingUpdate();
    stopTimer();
    loading = false;
    refillDisplayList();
    sendChangeMessage();
}

void FileListModelImpl::refillDisplayList()
{
    // Members of a set are neighbours in path order.
    putEntriesInPathOrder (true);

    // Files whose details are still being read join the rows when they are done.
    std::vector<bool> listed ((size_t) entries.size(), false);

    {
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < entries.size(); ++i)
            listed[(size_t) i] = entries.getUnchecked (i)->stage == ItemEntry::Stage::listed;
    }

    // A row that is as it was keeps its place among the others that stay, and
    // only new and changed rows are sorted in. Sorted rows are in the one
    // order the sort gives (no two rows compare equal), so this is the order
    // that sorting all of them gives. A row is known by its first file.
    std::vector<std::pair<const FileItem*, int>> placeOfFirstFile;
    placeOfFirstFile.reserve ((size_t) listItems.size());

    for (int i = 0; i < listItems.size(); ++i)
        placeOfFirstFile.emplace_back (listItems.getReference (i).files.getFirst(), i);

    const auto byFile = [] (const std::pair<const FileItem*, int>& a, const std::pair<const FileItem*, int>& b)
    {
        return std::less<const FileItem*>() (a.first, b.first);
    };

    std::sort (placeOfFirstFile.begin(), placeOfFirstFile.end(), byFile);

    const auto placeOf = [&placeOfFirstFile, &byFile] (const FileItem* item)
    {
        const auto found = std::lower_bound (placeOfFirstFile.begin(), placeOfFirstFile.end(), std::make_pair (item, 0), byFile);
        return found != placeOfFirstFile.end() && found->first == item ? found->second : -1;
    };

    std::vector<bool> keep ((size_t) listItems.size(), false);
    std::vector<ListItem> changed;
    juce::Array<FileItem*> groupFiles;
    juce::String groupPrefix;

    const auto closeGroup = [&]
    {
        if (groupFiles.isEmpty())
            return;

        const auto place = placeOf (groupFiles.getFirst());
        const auto* old = place >= 0 ? &listItems.getReference (place) : nullptr;

        if (groupFiles.size() == 1)
        {
            auto* item = groupFiles.getFirst();

            if (old != nullptr && old->files.size() == 1 && old->totalSize == item->fileSize
                && old->totalChannels == item->numChannels && isFileNameOf (old->name, item->file))
            {
                if (passesFilter (old->name))
                    keep[(size_t) place] = true;
            }
            else if (auto name = item->file.getFileName(); passesFilter (name))
            {
                changed.push_back ({ { item }, std::move (name), item->fileSize, item->numChannels });
            }
        }
        else
        {
            ListItem row;
            row.files = groupFiles;
            row.name = multiMonoSetName (groupPrefix);

            for (auto* file : groupFiles)
            {
                row.totalSize += file->fileSize;
                row.totalChannels += file->numChannels;
            }

            if (passesFilter (row.name))
            {
                if (old != nullptr && old->files == row.files && old->name == row.name
                    && old->totalSize == row.totalSize && old->totalChannels == row.totalChannels)
                    keep[(size_t) place] = true;
                else
                    changed.push_back (std::move (row));
            }
        }

        groupFiles.clearQuick();
        groupPrefix = {};
    };

    for (int i = 0; i < entries.size(); ++i)
    {
        if (! listed[(size_t) i])
            continue;

        auto* entry = entries.getUnchecked (i);
        auto* item = &entry->item;

        const bool candidate = handleMultiMono && item->numChannels == 1 && entry->memberName;
        const auto prefix = candidate ? entry->setPrefix : juce::String();

        if (candidate && ! groupFiles.isEmpty())
        {
            const auto* first = groupFiles.getFirst();

            if (item->file.getParentDirectory() == first->file.getParentDirectory()
                && prefix == groupPrefix
                && item->sampleRate == first->sampleRate
                && item->lengthInSeconds == first->lengthInSeconds)
            {
                groupFiles.add (item);
                continue;
            }
        }

        closeGroup();
        groupFiles.add (item);
        groupPrefix = prefix;

        if (! candidate)
            closeGroup();
    }

    closeGroup();

    juce::Array<ListItem> kept;
    kept.ensureStorageAllocated (listItems.size() + (int) changed.size());

    for (int i = 0; i < listItems.size(); ++i)
        if (keep[(size_t) i])
            kept.add (std::move (listItems.getReference (i)));

    const auto isSorted = [this] (const juce::Array<ListItem>& rows)
    {
        for (int i = 1; i < rows.size(); ++i)
            if (compareItems (rows.getReference (i - 1), rows.getReference (i), sortOrder) >= 0)
                return false;

        return true;
    };

    // Details read again in place may have moved a row that looks the same:
    // then every row is sorted.
    if (rowKeysMayHaveChanged && ! isSorted (kept))
    {
        for (auto& row : kept)
            changed.push_back (std::move (row));

        kept.clearQuick();
    }

    jassert (isSorted (kept));
    rowKeysMayHaveChanged = false;
    listItems.swapWith (kept);
    addRowsSorted (std::move (changed));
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

void FileListModelImpl::putEntriesInPathOrder (bool waitForSorter)
{
    if (entriesInPathOrder)
        return;

    std::vector<int> order;
    const auto sorted = pathSorter->takeOrder (orderGeneration, order) && (int) order.size() == entries.size();

    if (! sorted)
    {
        if (! waitForSorter)
            return;

        // Not sorted yet: sorted here, and whatever the sorter still finishes is for nothing.
        std::vector<juce::String> paths;
        paths.reserve ((size_t) entries.size());

        for (const auto* entry : entries)
            paths.push_back (entry->item.file.getFullPathName());

        sortPathKeys (pathSortKeys (std::move (paths), folder), order, nullptr);
    }

    ++orderGeneration;

    juce::OwnedArray<ItemEntry> inPathOrder;
    inPathOrder.ensureStorageAllocated (entries.size());

    for (const auto index : order)
        inPathOrder.add (entries.getUnchecked (index));

    entries.clear (false);
    entries.swapWith (inPathOrder);
    entriesInPathOrder = true;
}

void FileListModelImpl::sortEntriesByPathInBackground()
{
    entriesInPathOrder = false;

    if (entries.size() < minEntriesSortedInBackground)
    {
        putEntriesInPathOrder (true);
        return;
    }

    std::vector<juce::String> paths;
    paths.reserve ((size_t) entries.size());

    for (const auto* entry : entries)
        paths.push_back (entry->item.file.getFullPathName());

    pathSorter->sort (++orderGeneration, std::move (paths), folder);
}

int FileListModelImpl::firstEntryNotBefore (const juce::String& path)
{
    putEntriesInPathOrder (true);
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

int FileListModelImpl::findEntry (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto index = firstEntryNotBefore (path);

    return index < entries.size() && comparePaths (entries.getUnchecked (index)->item.file.getFullPathName(), path) == 0
               ? index : -1;
}

bool FileListModelImpl::addEntry (const juce::File& file)
{
    if (! isMember (file) || findEntry (file) >= 0)
        return false;

    if (! showUnsupportedFiles && services.formatManager.findFormatForFileExtension (file.getFileExtension()) == nullptr)
        return false;

    // No entry has this path (findEntry said so), so its place is unambiguous.
    auto* entry = entries.insert (firstEntryNotBefore (file.getFullPathName()), new ItemEntry (file, services));
    entry->readDetails();
    return true;
}

bool FileListModelImpl::addEntriesInBackground (const juce::Array<juce::File>& files)
{
    // Whether the program reads files of an extension, asked once for each.
    std::map<juce::String, bool> extensionIsSupported;

    const auto isSupported = [this, &extensionIsSupported] (const juce::File& file)
    {
        const auto extension = file.getFileExtension();
        auto known = extensionIsSupported.find (extension);

        if (known == extensionIsSupported.end())
            known = extensionIsSupported.emplace (extension, services.formatManager.findFormatForFileExtension (extension) != nullptr).first;

        return known->second;
    };

    const auto wasEmpty = entries.isEmpty();
    juce::Array<ItemEntry*> toRead;
    toRead.ensureStorageAllocated (files.size());

    if (wasEmpty)
        entries.ensureStorageAllocated (files.size());

    for (const auto& file : files)
    {
        // Files found in the listed folder (or below it, when recursing) all belong to the listing.
        jassert (isMember (file));

        if (! showUnsupportedFiles && ! isSupported (file))
            continue;

        if (wasEmpty)
        {
            // A folder lists each path once; the entries are put in path order below.
            toRead.add (entries.add (new ItemEntry (file, services)));
        }
        else if (findEntry (file) < 0)
        {
            // No entry has this path (findEntry said so), so its place is unambiguous.
            toRead.add (entries.insert (firstEntryNotBefore (file.getFullPathName()), new ItemEntry (file, services)));
        }
    }

    if (toRead.isEmpty())
        return false;

    if (wasEmpty)
        sortEntriesByPathInBackground();

    reader->add (toRead);
    startLoading();
    return true;
}

int FileListModelImpl::indexOfMemberEntry (const juce::File& file)
{
    return isMember (file) ? findEntry (file) : -1;
}

bool FileListModelImpl::removeEntry (const juce::File& file)
{
    const auto index = indexOfMemberEntry (file);

    if (index < 0)
        return false;

    auto* entry = entries.getUnchecked (index);
    reader->remove (entry);

    {
        const juce::ScopedLock sl (lock);
        finishedEntries.removeFirstMatchingValue (entry);
    }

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
    if (reader->contains (entry))
        return false;

    entry->readDetails();
    rowKeysMayHaveChanged = true;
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
    return addEntry (file) || refreshEntry (file);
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

    // Read in the background, as when listing: a folder may bring many.
    return addEntriesInBackground (findFilesToList (directory, true));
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
