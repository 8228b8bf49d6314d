#include "app/AppNotificationCenter.h"

#include <juce_events/juce_events.h>

void AppNotificationCenter::addListener (NotificationListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.add (listener);
}

void AppNotificationCenter::removeListener (NotificationListener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.remove (listener);
}

template <typename Callback>
void AppNotificationCenter::dispatch (Callback&& callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Work from a snapshot taken before the first call, last registered first.
    // ListenerList's own iteration shifts when a listener removes another one
    // registered before it, and would then call someone twice.
    const auto snapshot = listeners.getListeners();

    for (int i = snapshot.size(); --i >= 0;)
    {
        auto* listener = snapshot.getUnchecked (i);

        if (listeners.contains (listener))
            callback (*listener);
    }
}

void AppNotificationCenter::notifyFilesDidCreate (const juce::Array<juce::File>& files)
{
    dispatch ([&] (NotificationListener& l) { l.notificationFilesDidCreate (files); });
}

void AppNotificationCenter::notifyFilesDidDelete (const juce::Array<juce::File>& files)
{
    dispatch ([&] (NotificationListener& l) { l.notificationFilesDidDelete (files); });
}

void AppNotificationCenter::notifyFilesDidRename (const juce::Array<FileRenamePair>& pairs)
{
    dispatch ([&] (NotificationListener& l) { l.notificationFilesDidRename (pairs); });
}

void AppNotificationCenter::notifyFilesDidChange (const juce::Array<juce::File>& files)
{
    dispatch ([&] (NotificationListener& l) { l.notificationFilesDidChange (files); });
}
