// JUCE declares its X11 window system only for code that asks for it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/XFocusKeeper.h"

#include "app/XEventQueueWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
    using Symbols = juce::X11Symbols;

    /** A window of ours that had the X input focus, and the component that had
        the keyboard focus in it when it lost the focus to another window of ours.
    */
    struct FocusEntry
    {
        ::Window window = 0;
        juce::WeakReference<juce::Component> focusedComponent;
    };

    struct Rules
    {
        int numKeepers = 0;
        Symbols* patchedSymbols = nullptr;
        Symbols::XSetInputFocus setInputFocus = nullptr;
        Symbols::XUnmapWindow unmapWindow = nullptr;
        Symbols::XDestroyWindow destroyWindow = nullptr;

        /** The windows that had the focus, the latest last. */
        std::vector<FocusEntry> history;
    };

    Rules& rules()
    {
        static Rules instance;
        return instance;
    }

    constexpr size_t maxHistory = 16;

    juce::ComponentPeer* findPeer (::Window window)
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i); (::Window) peer->getNativeHandle() == window)
                return peer;

        return nullptr;
    }

    bool takesKeys (const juce::ComponentPeer& peer)
    {
        return (peer.getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses) == 0;
    }

    FocusEntry* findEntry (::Window window)
    {
        for (auto& entry : rules().history)
            if (entry.window == window)
                return &entry;

        return nullptr;
    }

    void forget (::Window window)
    {
        auto& history = rules().history;
        history.erase (std::remove_if (history.begin(), history.end(), [window] (const FocusEntry& e) { return e.window == window; }),
                       history.end());
    }

    /** Puts the window last in the history: it has the focus now. */
    void remember (::Window window)
    {
        forget (window);
        auto& history = rules().history;
        history.push_back ({ window, nullptr });

        if (history.size() > maxHistory)
            history.erase (history.begin());
    }

    /** The peer of ours whose window is, or holds, this X window; null for others. */
    juce::ComponentPeer* findPeerContaining (::Display* display, ::Window window)
    {
        auto* x11 = Symbols::getInstance();

        for (int depth = 0; depth < 64 && window != None && window != PointerRoot; ++depth)
        {
            if (auto* peer = findPeer (window))
                return peer;

            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int numChildren = 0;

            if (x11->xQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
                return nullptr;

            if (children != nullptr)
                x11->xFree (children);

            if (window == root)
                return nullptr;

            window = parent;
        }

        return nullptr;
    }

    /** The peer of ours that has the X input focus, or null. */
    juce::ComponentPeer* findPeerWithFocus (::Display* display)
    {
        ::Window focus = 0;
        int revertTo = 0;
        Symbols::getInstance()->xGetInputFocus (display, &focus, &revertTo);
        return findPeerContaining (display, focus);
    }

    /** Before the focus moves to another window of ours: notes the window that
        has it now, with the component that has the keyboard focus there, and
        tells that window's peer of the loss at once. JUCE would hear of it
        only when the X server's event comes, and by then the keyboard focus
        may already be in the new window, so that JUCE would no longer know
        where it was.
    */
    void leaveWindowFor (::Display* display, ::Window target)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        auto* focusedPeer = focused != nullptr ? focused->getPeer() : nullptr;
        auto* leaving = findPeerWithFocus (display);

        if (leaving == nullptr)
            leaving = focusedPeer;

        if (leaving == nullptr || (::Window) leaving->getNativeHandle() == target)
            return;

        const auto window = (::Window) leaving->getNativeHandle();
        remember (window);

        if (focusedPeer == leaving)
        {
            findEntry (window)->focusedComponent = focused;
            leaving->handleFocusLoss();
        }
    }

    void standInSetInputFocus (::Display* display, ::Window window, int revertTo, ::Time time)
    {
        auto* peer = findPeer (window);

        // Popup menus and tooltips: the focus stays where the user types.
        if (peer != nullptr && ! takesKeys (*peer))
            return;

        if (peer != nullptr)
            leaveWindowFor (display, window);

        rules().setInputFocus (display, window, revertTo, time);

        if (peer != nullptr)
            remember (window);
    }

    bool holdsFocus (::Display* display, ::Window window)
    {
        auto* peer = findPeerWithFocus (display);
        return peer != nullptr && (::Window) peer->getNativeHandle() == window;
    }

    bool canTakeFocusBack (::Display* display, juce::ComponentPeer& peer)
    {
        if (! takesKeys (peer) || peer.isMinimised() || ! peer.getComponent().isShowing())
            return false;

        XWindowAttributes attributes {};
        return Symbols::getInstance()->xGetWindowAttributes (display, (::Window) peer.getNativeHandle(), &attributes) != 0
            && attributes.map_state == IsViewable;
    }

    /** The window of ours that should have the focus once `leaving` has gone:
        the latest one in the history that still can, else the frontmost one.
    */
    juce::ComponentPeer* findWindowToFocus (::Display* display, ::Window leaving)
    {
        const auto& history = rules().history;

        for (auto entry = history.rbegin(); entry != history.rend(); ++entry)
            if (entry->window != leaving)
                if (auto* peer = findPeer (entry->window); peer != nullptr && canTakeFocusBack (display, *peer))
                    return peer;

        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* peer = desktop.getComponent (i)->getPeer())
                if ((::Window) peer->getNativeHandle() != leaving && canTakeFocusBack (display, *peer))
                    return peer;

        return nullptr;
    }

    void giveFocusBack (::Display* display, ::Window leaving)
    {
        auto* peer = findWindowToFocus (display, leaving);

        if (peer == nullptr)
            return;

        const auto window = (::Window) peer->getNativeHandle();
        juce::WeakReference<juce::Component> component;

        if (const auto* entry = findEntry (window))
            component = entry->focusedComponent;

        rules().setInputFocus (display, window, RevertToParent, CurrentTime);
        remember (window);

        juce::MessageManager::callAsync ([component]
        {
            // The X server's focus events may wait in Xlib's queue.
            XEventQueueWatcher::wakeEventLoopIfEventsWait();

            auto* toFocus = component.get();
            auto* focused = juce::Component::getCurrentlyFocusedComponent();

            if (toFocus != nullptr && toFocus->isShowing() && ! toFocus->isCurrentlyBlockedByAnotherModalComponent()
                && (focused == nullptr || ! focused->isShowing()))
                toFocus->grabKeyboardFocus();
        });
    }

    void hideOrDestroy (::Display* display, ::Window window, bool destroy)
    {
        auto& r = rules();
        auto* peer = findPeer (window);
        const auto hadFocus = peer != nullptr && holdsFocus (display, window);

        if (destroy)
        {
            r.destroyWindow (display, window);
            forget (window);
        }
        else
        {
            r.unmapWindow (display, window);
        }

        if (hadFocus)
            giveFocusBack (display, window);
    }

    void standInUnmapWindow (::Display* display, ::Window window)
    {
        hideOrDestroy (display, window, false);
    }

    void standInDestroyWindow (::Display* display, ::Window window)
    {
        hideOrDestroy (display, window, true);
    }
}

XFocusKeeper::XFocusKeeper()
{
    auto& r = rules();

    if (r.numKeepers++ > 0)
        return;

    // The window system loads the Xlib functions; they are replaced after that.
    auto* windowSystem = juce::XWindowSystem::getInstance();

    if (windowSystem == nullptr || ! windowSystem->isX11Available() || windowSystem->getDisplay() == nullptr)
        return;

    auto* x11 = Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    r.patchedSymbols = x11;
    r.setInputFocus = std::exchange (x11->xSetInputFocus, standInSetInputFocus);
    r.unmapWindow = std::exchange (x11->xUnmapWindow, standInUnmapWindow);
    r.destroyWindow = std::exchange (x11->xDestroyWindow, standInDestroyWindow);
}

XFocusKeeper::~XFocusKeeper()
{
    auto& r = rules();

    if (--r.numKeepers > 0 || r.patchedSymbols == nullptr)
        return;

    if (Symbols::getInstanceWithoutCreating() == r.patchedSymbols)
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        r.patchedSymbols->xSetInputFocus = r.setInputFocus;
        r.patchedSymbols->xUnmapWindow = r.unmapWindow;
        r.patchedSymbols->xDestroyWindow = r.destroyWindow;
    }

    r.patchedSymbols = nullptr;
    r.history.clear();
}
