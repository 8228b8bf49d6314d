#pragma once

#include <juce_core/juce_core.h>

/** A file or folder before and after a rename. */
struct FileRenamePair
{
    juce::File oldFile;
    juce::File newFile;
};

//==============================================================================
/**
    Tells the long-lived models about changes that another part of the program
    made on disk: files created, deleted, renamed or rewritten in place.

    Whoever changes the file system announces the change here, once per
    operation with the whole array. Message thread only; no locks are taken.
*/
class AppNotificationCenter final
{
public:
    /** Receives announcements. Every operation must accept an empty array. */
    class NotificationListener
    {
    public:
        virtual ~NotificationListener() = default;

        virtual void notificationFilesDidCreate (const juce::Array<juce::File>& files) = 0;
        virtual void notificationFilesDidDelete (const juce::Array<juce::File>& files) = 0;
        virtual void notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs) = 0;
        virtual void notificationFilesDidChange (const juce::Array<juce::File>& files) = 0;
    };

    AppNotificationCenter() = default;

    /** Adds a listener unless it is already registered. Message thread only. */
    void addListener (NotificationListener* listener);

    /** Removes a listener; safe during an announcement. Message thread only. */
    void removeListener (NotificationListener* listener);

    /** Each of these calls its listener operation on every registered listener,
        the last registered first, and returns when all have returned.
        A listener removed during the announcement is not called any more, a
        listener added during it is not called for it, and no listener is called
        twice. Message thread only.
    */
    void notifyFilesDidCreate (const juce::Array<juce::File>& files);
    void notifyFilesDidDelete (const juce::Array<juce::File>& files);
    void notifyFilesDidRename (const juce::Array<FileRenamePair>& pairs);
    void notifyFilesDidChange (const juce::Array<juce::File>& files);

    /** The number of registered listeners. */
    int getNumListeners() const noexcept { return listeners.size(); }

private:
    template <typename Callback>
    void dispatch (Callback&& callback);

    juce::ListenerList<NotificationListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppNotificationCenter)
};
