#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace wavebay::test
{
    /** Gives the X server's input focus to the window that shows the component
        (a popup menu, say), as a window manager may do when it is clicked,
        behind the program's back. False without a display or a window.
    */
    bool giveXInputFocusTo (juce::Component& component);
}
