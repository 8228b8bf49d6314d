// JUCE declares its X11 window system only for code that asks for it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/XEventQueueWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    constexpr int checkIntervalMs = 100;
}

XEventQueueWatcher::XEventQueueWatcher()
{
    // From construction on, timerCallback checks Xlib's queue every 100 ms until the destructor
    // stops the timer.
    startTimer (checkIntervalMs);
}

XEventQueueWatcher::~XEventQueueWatcher()
{
    stopTimer();
}

void XEventQueueWatcher::timerCallback()
{
    if (wakeEventLoopIfEventsWait())
        ++numWakeUps;
}

bool XEventQueueWatcher::wakeEventLoopIfEventsWait()
{
    // getInstanceWithoutCreating never creates the window system, so without one, or without a
    // display, nothing is sent.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    // QueuedAlready counts only the events Xlib has already read into its queue, without reading
    // the socket.
    if (x11->xEventsQueued (display, QueuedAlready) == 0)
        return false;

    // A message to one of our own windows comes back through the socket.
    auto* peer = juce::ComponentPeer::getNumPeers() > 0 ? juce::ComponentPeer::getPeer (0) : nullptr;

    if (peer == nullptr)
        return false;

    // The client message goes to the first peer's window; the server delivers it back through the
    // socket, which makes the socket readable.
    XEvent wakeUp {};
    wakeUp.xclient.type = ClientMessage;
    wakeUp.xclient.window = (::Window) peer->getNativeHandle();
    // With only_if_exists set to False, the atom is created when it does not exist yet.
    wakeUp.xclient.message_type = x11->xInternAtom (display, "VARNIX_WAVEBAY_WAKE_UP", False);
    wakeUp.xclient.format = 32;
    x11->xSendEvent (display, wakeUp.xclient.window, False, NoEventMask, &wakeUp);
    x11->xFlush (display);
    return true;
}
