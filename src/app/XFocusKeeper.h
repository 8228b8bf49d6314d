#pragma once

#include <juce_core/juce_core.h>

/**
    Keeps the X server's input focus, and with it the typed keys, in the
    program's window where the user works.

    JUCE hands the X input focus to every window of ours that is clicked,
    popup menus included, although they take no keys. And when a window that
    has the focus goes (a menu, a message box, a dialog), the X server gives
    the focus to the root window rather than to the window below, unless a
    window manager steps in. Either way the main window no longer has the focus: keys are
    lost or reach the wrong component, and when the window does get the focus
    again JUCE gives the keyboard focus back to the component that had it
    before, over the one the user has clicked since.

    While a keeper exists:
    - a window that ignores key presses (popup menus, tooltips) is never given
      the focus, so choosing a menu item leaves the focus where it was;
    - when a window of ours that has the focus is hidden or destroyed, the
      focus goes back to the window of ours that had it before, and within
      that window to the component that had the keyboard focus.

    The keeper does this by standing in for the Xlib calls through which JUCE
    sets the focus and hides and destroys windows. Any number of keepers may
    exist at once (the main window holds one); the first puts the stand-ins in
    place and the last takes them away. Does nothing without an X display.
    Message thread only.
*/
class XFocusKeeper final
{
public:
    XFocusKeeper();
    ~XFocusKeeper();

private:
    JUCE_DECLARE_NON_COPYABLE (XFocusKeeper)
};
