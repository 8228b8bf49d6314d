#include "library/FolderMonitor.h"

#include "library/FileListModel.h"
#include "library/FileTimes.h"
#include "library/LibraryRepository.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
    // What happened to a path first within a batch; later events only decide
    // together with what the disk holds when the batch is announced.
    enum class PathEvent
    {
        appeared,
        disappeared,
        changed
    };

    // How long the program's own announcements are remembered, to recognise
    // them when the monitors report the same changes.
    constexpr juce::uint32 announcedMemoryMs = 10000;

    juce::String pathOf (GFile* file)
    {
        if (file == nullptr)
            return {};

        char* path = g_file_get_path (file);

        if (path == nullptr)
            return {};

        const auto result = juce::String::fromUTF8 (path);
        g_free (path);
        return result;
    }

    bool hasHiddenName (const juce::String& path)
    {
        return juce::File (path).getFileName().startsWithChar ('.');
    }

    bool isSameOrInside (const juce::String& path, const juce::String& folder)
    {
        return path == folder || path.startsWith (juce::File::addTrailingSeparator (folder));
    }

    // The folder's path with every symbolic link resolved, or its own path
    // when it cannot be resolved.
    juce::String canonicalPath (const juce::String& path)
    {
        if (char* resolved = ::realpath (path.toRawUTF8(), nullptr))
        {
            const auto canonical = juce::String::fromUTF8 (resolved);
            std::free (resolved);
            return canonical;
        }

        return path;
    }
}

//==============================================================================
/** The events of a batch, by path in the order they first came. */
struct FolderMonitor::Batch
{
    struct Record
    {
        PathEvent first = PathEvent::changed;
        bool changed = false;   ///< written or given new attributes at some point
    };

    juce::StringArray order;
    std::unordered_map<juce::String, Record> records;
    std::vector<std::pair<juce::String, juce::String>> renames;
    std::set<std::pair<juce::String, juce::String>> renameSet;

    bool isEmpty() const noexcept { return order.isEmpty() && renames.empty(); }

    void note (const juce::String& path, PathEvent event)
    {
        auto [position, inserted] = records.try_emplace (path, Record { event, false });

        if (inserted)
            order.add (path);

        if (event == PathEvent::changed)
            position->second.changed = true;
    }

    void noteRename (const juce::String& from, const juce::String& to)
    {
        if (renameSet.emplace (from, to).second)
            renames.emplace_back (from, to);
    }

    const Record* find (const juce::String& path) const
    {
        const auto position = records.find (path);
        return position != records.end() ? &position->second : nullptr;
    }

    /** Adds a later batch's events after this one's. */
    void append (const Batch& later)
    {
        for (const auto& path : later.order)
        {
            const auto& record = later.records.at (path);
            auto [position, inserted] = records.try_emplace (path, record);

            if (inserted)
                order.add (path);
            else
                position->second.changed = position->second.changed || record.changed;
        }

        for (const auto& [from, to] : later.renames)
            noteRename (from, to);
    }
};

//==============================================================================
/**
    The watching thread: a GLib main loop on a context of its own, with one
    GIO directory monitor per watched folder. Monitors are created, used and
    destroyed on this thread only; the message thread hands it the folders to
    watch and takes finished batches.
*/
class FolderMonitor::Worker final : private juce::Thread
{
public:
    /** A folder that the program shows; recursive ones bring every visible subfolder. */
    struct Root
    {
        juce::String path;
        bool recursive = false;
    };

    Worker (juce::AsyncUpdater& batchReceiver, const Options& monitorOptions)
        : juce::Thread ("FolderMonitor"),
          receiver (batchReceiver),
          options (monitorOptions),
          context (g_main_context_new()),
          loop (g_main_loop_new (context, FALSE))
    {
        startThread();
    }

    ~Worker() override
    {
        signalThreadShouldExit();

        // Quitting through the loop's own context also works when the thread
        // has not reached g_main_loop_run yet.
        attachIdle (&Worker::quitLoop, loop);
        waitForThreadToExit (-1);

        g_main_loop_unref (loop);
        g_main_context_unref (context);
    }

    /** Replaces the folders to watch. Any thread. */
    void setRoots (std::vector<Root> newRoots)
    {
        {
            const juce::ScopedLock sl (lock);
            pendingRoots = std::move (newRoots);
            ++requestedGeneration;
        }

        attachIdle (&Worker::applyRootsCallback, this);
    }

    /** Moves the finished events into batch; false when there were none. Any thread. */
    bool takeBatch (Batch& taken)
    {
        const juce::ScopedLock sl (lock);

        if (ready.isEmpty())
            return false;

        taken = std::move (ready);
        ready = {};
        return true;
    }

    bool isWatching (const juce::String& path) const
    {
        const juce::ScopedLock sl (lock);
        return watchedPaths.count (path) > 0;
    }

    int getNumWatched() const
    {
        const juce::ScopedLock sl (lock);
        return (int) watchedPaths.size();
    }

    bool isUpToDate() const
    {
        const juce::ScopedLock sl (lock);
        return appliedGeneration == requestedGeneration;
    }

private:
    struct Watch
    {
        Worker* worker = nullptr;
        juce::String path;
        GFileMonitor* monitor = nullptr;
        gulong handler = 0;
    };

    using WatchMap = std::map<juce::String, std::unique_ptr<Watch>>;

    //==============================================================================
    void run() override
    {
        g_main_context_push_thread_default (context);
        applyRoots();

        if (! threadShouldExit())
            g_main_loop_run (loop);

        while (! watches.empty())
            removeWatch (watches.begin());

        g_main_context_pop_thread_default (context);
    }

    void attachIdle (GSourceFunc function, gpointer data)
    {
        GSource* source = g_idle_source_new();
        g_source_set_callback (source, function, data, nullptr);
        g_source_attach (source, context);
        g_source_unref (source);
    }

    static gboolean quitLoop (gpointer data)
    {
        g_main_loop_quit (static_cast<GMainLoop*> (data));
        return G_SOURCE_REMOVE;
    }

    static gboolean applyRootsCallback (gpointer data)
    {
        static_cast<Worker*> (data)->applyRoots();
        return G_SOURCE_REMOVE;
    }

    static gboolean timerCallback (gpointer data)
    {
        auto& worker = *static_cast<Worker*> (data);
        worker.timerArmed = false;
        worker.checkBatch();
        return G_SOURCE_REMOVE;
    }

    static void changedCallback (GFileMonitor*, GFile* file, GFile* otherFile, GFileMonitorEvent event, gpointer data)
    {
        auto& watch = *static_cast<Watch*> (data);

        // Handling the event may remove this very watch: only copies go on.
        auto* worker = watch.worker;
        const auto watchPath = watch.path;
        worker->handleEvent (watchPath, pathOf (file), pathOf (otherFile), event);
    }

    //==============================================================================
    void applyRoots()
    {
        int generation = 0;

        {
            const juce::ScopedLock sl (lock);

            if (appliedGeneration == requestedGeneration)
                return;

            roots = pendingRoots;
            generation = requestedGeneration;
        }

        // Watches outside every root go first, so that they do not count
        // against the limit while the roots are walked.
        for (auto position = watches.begin(); position != watches.end();)
        {
            const auto& path = position->first;
            const auto kept = std::any_of (roots.begin(), roots.end(), [&path] (const Root& root)
            {
                return root.recursive ? isSameOrInside (path, root.path) : path == root.path;
            });

            position = kept ? std::next (position) : removeWatch (position);
        }

        std::set<juce::String> reached;

        for (const auto& root : roots)
        {
            if (root.recursive)
            {
                juce::StringArray branch { canonicalPath (root.path) };
                walk (root.path, branch, &reached);
            }
            else if (addWatch (root.path))
            {
                reached.insert (root.path);
            }
        }

        // Folders that went while nothing was watching them.
        for (auto position = watches.begin(); position != watches.end();)
            position = reached.count (position->first) > 0 ? std::next (position) : removeWatch (position);

        const juce::ScopedLock sl (lock);
        appliedGeneration = generation;
    }

    /** Watches the folder and, below it, every visible folder that does not
        lead back onto the branch (the canonical paths of the folder and the
        ones above it). A folder already in reached is not walked again.
    */
    void walk (const juce::String& folder, juce::StringArray& branch, std::set<juce::String>* reached)
    {
        if (threadShouldExit() || (reached != nullptr && ! reached->insert (folder).second))
            return;

        // The monitor first: whatever comes after it is reported, whatever
        // came before it is in the listing below.
        if (! addWatch (folder))
            return;

        for (const auto& child : juce::File (folder).findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles,
                                                                     false, "*"))
        {
            const auto path = child.getFullPathName();
            const auto canonical = canonicalPath (path);

            if (branch.contains (canonical))
                continue;

            branch.add (canonical);
            walk (path, branch, reached);
            branch.remove (branch.size() - 1);
        }
    }

    bool addWatch (const juce::String& folder)
    {
        if (watches.count (folder) > 0)
            return true;

        if ((int) watches.size() >= options.maxWatchedFolders)
        {
            if (! reportedLimit)
            {
                DBG ("FolderMonitor: more than " << options.maxWatchedFolders << " folders, the rest is not watched");
                reportedLimit = true;
            }

            return false;
        }

        GFile* file = g_file_new_for_path (folder.toRawUTF8());
        GError* error = nullptr;
        GFileMonitor* monitor = g_file_monitor_directory (file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
        g_object_unref (file);

        if (error != nullptr)
            g_error_free (error);

        if (monitor == nullptr)
            return false;

        // A monitor that only polls now and then is no monitor for this purpose:
        // such a folder shows the disk as of its last listing, as before.
        if (juce::String (G_OBJECT_TYPE_NAME (monitor)).containsIgnoreCase ("Poll"))
        {
            g_file_monitor_cancel (monitor);
            g_object_unref (monitor);
            return false;
        }

        auto watch = std::make_unique<Watch>();
        watch->worker = this;
        watch->path = folder;
        watch->monitor = monitor;
        watch->handler = g_signal_connect_data (monitor, "changed", reinterpret_cast<GCallback> (&Worker::changedCallback),
                                                watch.get(), nullptr, static_cast<GConnectFlags> (0));

        {
            const juce::ScopedLock sl (lock);
            watchedPaths.insert (folder);
        }

        watches.emplace (folder, std::move (watch));
        return true;
    }

    WatchMap::iterator removeWatch (WatchMap::iterator position)
    {
        auto& watch = *position->second;
        g_signal_handler_disconnect (watch.monitor, watch.handler);
        g_file_monitor_cancel (watch.monitor);
        g_object_unref (watch.monitor);

        {
            const juce::ScopedLock sl (lock);
            watchedPaths.erase (position->first);
        }

        return watches.erase (position);
    }

    /** Forgets the monitors of a folder that went and of everything below it.
        A root keeps its monitor: GIO reports it when it comes back.
    */
    void removeWatchesBelow (const juce::String& folder)
    {
        const auto isRoot = [this] (const juce::String& path)
        {
            return std::any_of (roots.begin(), roots.end(), [&path] (const Root& root) { return root.path == path; });
        };

        if (const auto own = watches.find (folder); own != watches.end() && ! isRoot (folder))
            removeWatch (own);

        // The paths below the folder follow one another in the map's order.
        const auto prefix = juce::File::addTrailingSeparator (folder);

        for (auto position = watches.lower_bound (prefix); position != watches.end() && position->first.startsWith (prefix);)
            position = isRoot (position->first) ? std::next (position) : removeWatch (position);
    }

    /** A folder appeared (created, moved in, a root back): watches it with its
        subfolders when a root takes it in.
    */
    void folderAppeared (const juce::String& path)
    {
        const Root* owner = nullptr;

        for (const auto& root : roots)
            if (path == root.path || (root.recursive && isSameOrInside (path, root.path)))
                if (owner == nullptr || root.recursive)
                    owner = &root;

        if (owner == nullptr || (path != owner->path && hasHiddenName (path)) || ! juce::File (path).isDirectory())
            return;

        if (! owner->recursive)
        {
            addWatch (path);
            return;
        }

        // The canonical paths of the folders from the root down to the new
        // one's parent: a new link back onto them is not followed.
        juce::StringArray branch;

        for (auto above = juce::File (path).getParentDirectory(); isSameOrInside (above.getFullPathName(), owner->path);
             above = above.getParentDirectory())
        {
            branch.add (canonicalPath (above.getFullPathName()));

            if (above.getFullPathName() == owner->path)
                break;
        }

        const auto canonical = canonicalPath (path);

        if (branch.contains (canonical))
            return;

        branch.add (canonical);
        walk (path, branch, nullptr);
    }

    //==============================================================================
    void handleEvent (const juce::String& watchPath, const juce::String& path, const juce::String& otherPath, GFileMonitorEvent event)
    {
        if (path.isEmpty())
            return;

        const bool wasEmpty = batch.isEmpty();

        switch (event)
        {
            case G_FILE_MONITOR_EVENT_CREATED:
            case G_FILE_MONITOR_EVENT_MOVED_IN:
                batch.note (path, PathEvent::appeared);

                if (event == G_FILE_MONITOR_EVENT_MOVED_IN && otherPath.isNotEmpty())
                    batch.noteRename (otherPath, path);

                folderAppeared (path);
                break;

            case G_FILE_MONITOR_EVENT_DELETED:
            case G_FILE_MONITOR_EVENT_MOVED_OUT:
            case G_FILE_MONITOR_EVENT_UNMOUNTED:
                batch.note (path, PathEvent::disappeared);

                if (event == G_FILE_MONITOR_EVENT_MOVED_OUT && otherPath.isNotEmpty())
                    batch.noteRename (path, otherPath);

                removeWatchesBelow (path);
                break;

            case G_FILE_MONITOR_EVENT_RENAMED:
                batch.note (path, PathEvent::disappeared);
                removeWatchesBelow (path);

                if (otherPath.isNotEmpty())
                {
                    batch.note (otherPath, PathEvent::appeared);
                    batch.noteRename (path, otherPath);
                    folderAppeared (otherPath);
                }

                break;

            case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
            case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
                // A watched folder's own attributes change nothing that is shown.
                if (path == watchPath)
                    return;

                batch.note (path, PathEvent::changed);
                break;

            // Writes still going on show once their writer is done (CHANGES_DONE_HINT).
            case G_FILE_MONITOR_EVENT_CHANGED:
            case G_FILE_MONITOR_EVENT_PRE_UNMOUNT:
            default:
                return;
        }

        const auto now = g_get_monotonic_time();

        if (wasEmpty)
            batchStart = now;

        lastEvent = now;

        if (! timerArmed)
            armTimer (options.quietPeriodMs);
    }

    void armTimer (int milliseconds)
    {
        GSource* source = g_timeout_source_new ((guint) juce::jmax (1, milliseconds));
        g_source_set_callback (source, &Worker::timerCallback, this, nullptr);
        g_source_attach (source, context);
        g_source_unref (source);
        timerArmed = true;
    }

    /** Hands the batch over once it has been quiet long enough, or has waited the longest. */
    void checkBatch()
    {
        if (batch.isEmpty())
            return;

        const auto now = g_get_monotonic_time();
        const auto due = juce::jmin (lastEvent + (gint64) options.quietPeriodMs * 1000,
                                     batchStart + (gint64) options.maximumDelayMs * 1000);

        if (now < due)
        {
            armTimer ((int) ((due - now + 999) / 1000));
            return;
        }

        {
            const juce::ScopedLock sl (lock);
            ready.append (batch);
        }

        batch = {};
        receiver.triggerAsyncUpdate();
    }

    //==============================================================================
    juce::AsyncUpdater& receiver;
    const Options options;
    GMainContext* const context;
    GMainLoop* const loop;

    // The watching thread's own.
    WatchMap watches;
    std::vector<Root> roots;
    Batch batch;
    gint64 batchStart = 0, lastEvent = 0;
    bool timerArmed = false;
    bool reportedLimit = false;

    // Shared, under the lock.
    juce::CriticalSection lock;
    std::vector<Root> pendingRoots;
    int requestedGeneration = 0, appliedGeneration = 0;
    Batch ready;
    std::set<juce::String> watchedPaths;

    JUCE_DECLARE_NON_COPYABLE (Worker)
};

//==============================================================================
FolderMonitor::FolderMonitor (AppNotificationCenter& centre, LibraryRepository& libraryRepository,
                              FileListModel& model, Options options)
    : notificationCenter (centre),
      repository (libraryRepository),
      fileListModel (model),
      worker (std::make_unique<Worker> (static_cast<juce::AsyncUpdater&> (*this), options))
{
    JUCE_ASSERT_MESSAGE_THREAD

    notificationCenter.addListener (this);
    repository.addChangeListener (this);
    fileListModel.addChangeListener (this);
    updateRoots();
}

FolderMonitor::FolderMonitor (AppNotificationCenter& centre, LibraryRepository& libraryRepository, FileListModel& model)
    : FolderMonitor (centre, libraryRepository, model, Options {})
{
}

FolderMonitor::~FolderMonitor()
{
    JUCE_ASSERT_MESSAGE_THREAD

    fileListModel.removeChangeListener (this);
    repository.removeChangeListener (this);
    notificationCenter.removeListener (this);

    // Once the thread has gone nothing new arrives; what is pending is dropped.
    worker.reset();
    cancelPendingUpdate();
}

bool FolderMonitor::isWatching (const juce::File& folder) const
{
    return worker->isWatching (folder.getFullPathName());
}

int FolderMonitor::getNumWatchedFolders() const
{
    return worker->getNumWatched();
}

bool FolderMonitor::isUpToDate() const
{
    return worker->isUpToDate();
}

//==============================================================================
void FolderMonitor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The model sends a change for every row it reads: only another folder,
    // or another depth, matters here. A repository change may be a rescan
    // that found folders the monitors missed, so it always walks again.
    if (source == &fileListModel
        && fileListModel.getFolder() == listedFolder
        && fileListModel.getRecurseSubfolders() == listedRecursively)
        return;

    updateRoots();
}

void FolderMonitor::updateRoots()
{
    std::vector<Worker::Root> roots;

    for (const auto* node : repository.getLibraryFolders())
        roots.push_back ({ node->folder.getFullPathName(), true });

    listedFolder = fileListModel.getFolder();
    listedRecursively = fileListModel.getRecurseSubfolders();

    if (listedFolder != juce::File())
        roots.push_back ({ listedFolder.getFullPathName(), listedRecursively });

    worker->setRoots (std::move (roots));
}

//==============================================================================
void FolderMonitor::handleAsyncUpdate()
{
    Batch batch;

    if (worker->takeBatch (batch))
        announce (batch);
}

void FolderMonitor::announce (const Batch& batch)
{
    forgetOldAnnouncements();

    juce::Array<juce::File> created, deleted, changed;
    juce::Array<FileRenamePair> renamed;
    std::set<juce::String> claimed;

    // A rename stands as one when it is the whole story of both names: the
    // old one was there and is gone, the new one came with it and is there.
    for (const auto& [from, to] : batch.renames)
    {
        if (claimed.count (from) > 0 || claimed.count (to) > 0)
            continue;

        const auto* oldRecord = batch.find (from);
        const auto* newRecord = batch.find (to);
        const juce::File oldFile (from), newFile (to);

        if (oldRecord == nullptr || newRecord == nullptr
            || oldRecord->first != PathEvent::disappeared || newRecord->first != PathEvent::appeared
            || oldFile.exists() || ! newFile.exists())
            continue;

        claimed.insert (from);
        claimed.insert (to);

        // Hidden now: the listings lose it.
        if (hasHiddenName (to))
        {
            deleted.add (oldFile);
            continue;
        }

        renamed.add ({ oldFile, newFile });

        if (newRecord->changed && ! newFile.isDirectory())
            changed.add (newFile);
    }

    for (const auto& path : batch.order)
    {
        if (claimed.count (path) > 0)
            continue;

        const juce::File file (path);
        const auto exists = file.exists();

        switch (batch.records.at (path).first)
        {
            case PathEvent::appeared:
                if (exists)
                    created.add (file);

                break;

            case PathEvent::disappeared:
                // There again: replaced, maybe by a folder, so it goes and comes anew.
                deleted.add (file);

                if (exists)
                    created.add (file);

                break;

            case PathEvent::changed:
                if (! exists)
                    deleted.add (file);
                else if (! file.isDirectory())
                    changed.add (file);

                break;
        }
    }

    // The listings leave hidden names out: they never come in this way.
    const auto isHidden = [] (const juce::File& file) { return file.getFileName().startsWithChar ('.'); };
    created.removeIf (isHidden);
    changed.removeIf (isHidden);

    // What went with a folder that went is said by the folder.
    std::set<juce::String> deletedPaths;

    for (const auto& file : deleted)
        deletedPaths.insert (file.getFullPathName());

    const auto goesWithAFolder = [&deletedPaths] (const juce::File& file)
    {
        for (auto above = file.getParentDirectory(); above != above.getParentDirectory(); above = above.getParentDirectory())
            if (deletedPaths.count (above.getFullPathName()) > 0)
                return true;

        return false;
    };

    deleted.removeIf (goesWithAFolder);

    // What the program has just said itself is not said again.
    deleted.removeIf ([this] (const juce::File& file)
    {
        for (auto gone = file; gone != gone.getParentDirectory(); gone = gone.getParentDirectory())
            if (wasAnnounced (gone.getFullPathName(), false))
                return true;

        return false;
    });

    renamed.removeIf ([this] (const FileRenamePair& pair)
    {
        return wasAnnounced (pair.oldFile.getFullPathName(), false) && wasAnnounced (pair.newFile.getFullPathName(), true);
    });

    created.removeIf ([this] (const juce::File& file) { return wasAnnounced (file.getFullPathName(), true); });
    changed.removeIf ([this] (const juce::File& file) { return wasAnnounced (file.getFullPathName(), true); });

    const juce::ScopedValueSetter<bool> ownAnnouncements (announcing, true);

    if (! deleted.isEmpty())
        notificationCenter.notifyFilesDidDelete (deleted);

    if (! renamed.isEmpty())
        notificationCenter.notifyFilesDidRename (renamed);

    if (! created.isEmpty())
        notificationCenter.notifyFilesDidCreate (created);

    if (! changed.isEmpty())
        notificationCenter.notifyFilesDidChange (changed);
}

//==============================================================================
void FolderMonitor::notificationFilesDidCreate (const juce::Array<juce::File>& files)
{
    for (const auto& file : files)
        rememberAnnounced (file, true);
}

void FolderMonitor::notificationFilesDidDelete (const juce::Array<juce::File>& files)
{
    for (const auto& file : files)
        rememberAnnounced (file, false);
}

void FolderMonitor::notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs)
{
    for (const auto& pair : pairs)
    {
        rememberAnnounced (pair.oldFile, false);
        rememberAnnounced (pair.newFile, true);
    }
}

void FolderMonitor::notificationFilesDidChange (const juce::Array<juce::File>& files)
{
    for (const auto& file : files)
        rememberAnnounced (file, true);
}

void FolderMonitor::rememberAnnounced (const juce::File& file, bool exists)
{
    if (announcing || file == juce::File())
        return;

    Announced announced;
    announced.time = juce::Time::getMillisecondCounter();
    announced.exists = exists;

    if (exists)
    {
        const auto times = readFileTimes (file);
        announced.modificationTime = times.modificationTime;
        announced.size = times.size;
    }

    announcedByProgram[file.getFullPathName()] = announced;
}

bool FolderMonitor::wasAnnounced (const juce::String& path, bool exists) const
{
    const auto position = announcedByProgram.find (path);

    if (position == announcedByProgram.end() || position->second.exists != exists)
        return false;

    if (! exists)
        return true;

    // Written again since the program said so: that is news. A folder's own
    // times change with its contents and say nothing.
    const juce::File file (path);

    if (file.isDirectory())
        return true;

    const auto times = readFileTimes (file);
    return times.modificationTime == position->second.modificationTime && times.size == position->second.size;
}

void FolderMonitor::forgetOldAnnouncements()
{
    const auto now = juce::Time::getMillisecondCounter();

    for (auto position = announcedByProgram.begin(); position != announcedByProgram.end();)
        position = now - position->second.time > announcedMemoryMs ? announcedByProgram.erase (position) : std::next (position);
}
