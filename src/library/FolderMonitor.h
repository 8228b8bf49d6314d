#pragma once

#include "app/AppNotificationCenter.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>

class FileListModel;
class LibraryRepository;

/**
    Follows what other programs do on disk below the folders that the program
    shows, and announces it through the notification centre as the program's
    own operations do: files and folders created, deleted, renamed or
    rewritten by a file manager, a copy from a card, a restore from the trash.

    Watched are the library's folders with every visible subfolder (the
    folder tree shows them all), and the file list's folder, with its visible
    subfolders while the list takes them in. It follows the repository and
    the file list model as they broadcast changes.

    GIO's directory monitors run on a thread of their own with their own GLib
    main context. Events are gathered until none has come for a quiet period
    (or the first of them has waited the longest delay, so that a long copy
    shows progress), then announced on the message thread, each kind at most
    once per batch: deleted, then renamed, created and rewritten (so that a
    file replaced under the same name goes and comes back with its new
    details).
    What came and went within a batch is not announced; a file still being
    written is announced again as changed once its writer has closed it.
    Files and folders whose names start with a dot are never announced as
    new or changed, as the listings leave them out.

    What the program itself announced a moment before is not announced again
    when it shows up on disk: the models hear of each change once.

    Folders that cannot be watched (GIO has no monitor for the file system,
    or more folders than maxWatchedFolders) are simply not followed: they
    show what the disk holds when they are listed again. Message thread only,
    except where a function says otherwise.
*/
class FolderMonitor final : private juce::ChangeListener,
                            private juce::AsyncUpdater,
                            private AppNotificationCenter::NotificationListener
{
public:
    struct Options
    {
        int quietPeriodMs = 300;        ///< a batch ends when no event has come for this long
        int maximumDelayMs = 1000;      ///< ... or when its first event has waited this long
        int maxWatchedFolders = 4096;   ///< folders beyond this many are not watched
    };

    /** Starts watching what the repository and the model show. Both must
        outlive the monitor.
    */
    FolderMonitor (AppNotificationCenter& notificationCenter, LibraryRepository& repository,
                   FileListModel& fileListModel, Options options);

    FolderMonitor (AppNotificationCenter& notificationCenter, LibraryRepository& repository,
                   FileListModel& fileListModel);

    /** Stops the watching thread; nothing is announced after this. */
    ~FolderMonitor() override;

    /** True when a monitor on the folder is in place. Any thread. */
    bool isWatching (const juce::File& folder) const;

    /** The number of folders with a monitor in place. Any thread. */
    int getNumWatchedFolders() const;

    /** True once the watching thread has taken in the folders shown at the
        last change of the repository or the model, and set up their monitors.
        Any thread.
    */
    bool isUpToDate() const;

private:
    class Worker;
    struct Batch;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

    void notificationFilesDidCreate (const juce::Array<juce::File>& files) override;
    void notificationFilesDidDelete (const juce::Array<juce::File>& files) override;
    void notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs) override;
    void notificationFilesDidChange (const juce::Array<juce::File>& files) override;

    /** Hands the folders now shown to the watching thread. */
    void updateRoots();

    /** Works out what a batch did and announces it. */
    void announce (const Batch& batch);

    /** What the program announced itself, for a short while. */
    struct Announced
    {
        juce::uint32 time = 0;              ///< Time::getMillisecondCounter() when announced
        bool exists = false;                ///< the path was announced as there (created, renamed to, changed)
        juce::int64 modificationTime = 0;   ///< its times then, when it was there
        juce::int64 size = 0;
    };

    void rememberAnnounced (const juce::File& file, bool exists);
    bool wasAnnounced (const juce::String& path, bool exists) const;
    void forgetOldAnnouncements();

    AppNotificationCenter& notificationCenter;
    LibraryRepository& repository;
    FileListModel& fileListModel;
    juce::File listedFolder;
    bool listedRecursively = false;
    bool announcing = false;
    std::map<juce::String, Announced> announcedByProgram;
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderMonitor)
};
