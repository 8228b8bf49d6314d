#pragma once

#include <juce_events/juce_events.h>

/**
    Keeps X events from waiting unseen. JUCE reads X events when the display
    connection's socket becomes readable; but any Xlib call that waits for a
    reply (during painting, for one) reads every event that has arrived into
    Xlib's own queue, where the socket no longer shows it. Such an event (a
    close request, a key press) would then wait for the next event to arrive,
    which on a quiet desktop may take a long while.

    A timer looks at Xlib's queue a few times a second; when events wait there,
    it sends the program a harmless message of its own, which makes the socket
    readable, so that JUCE reads the whole queue. Message thread only.
*/
class XEventQueueWatcher final : private juce::Timer
{
public:
    XEventQueueWatcher();
    ~XEventQueueWatcher() override;

    /** How many times the watcher woke the event loop so far. */
    int getNumWakeUps() const noexcept { return numWakeUps; }

    /** Does once what the watcher does a few times a second: when X events
        wait in Xlib's queue, sends the harmless message that makes JUCE read
        them. True when it sent one.
    */
    static bool wakeEventLoopIfEventsWait();

private:
    void timerCallback() override;

    int numWakeUps = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XEventQueueWatcher)
};
