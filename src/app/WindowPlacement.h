#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Keeps restored windows where the user can see and grab them. A window
    whose stored position lies on a display that is no longer connected, or
    mostly beyond a screen's edge, is moved, and shrunk where it is larger,
    onto a display. Every window that remembers its position (the main
    window, the setup window, any window to come) restores it through here.
    Message thread only.
*/
namespace WindowPlacement
{
    /** The share of a window's area that one display must show for the window to stay where it is. */
    inline constexpr double minimumShownShare = 0.75;

    /**
        Where a window with these outer bounds (its frame included) belongs.
        Unchanged when one display's user area shows at least
        minimumShownShare of it and its top edge (where the title bar is);
        otherwise moved, and shrunk where needed, into the user area of the
        display that shows most of it, or of the main display when none shows
        any of it. userAreas are the displays' user areas, the main display
        first; with none, the bounds stay as they are.
    */
    juce::Rectangle<int> placeOnDisplays (juce::Rectangle<int> bounds, const juce::Array<juce::Rectangle<int>>& userAreas);

    /** The user areas of the connected displays, the main display first. */
    juce::Array<juce::Rectangle<int>> getUserAreas();

    /** Applies placeOnDisplays to a window on the desktop (frame included;
        not while it is full screen or minimised). True when it moved it.
    */
    bool keepOnDisplays (juce::ResizableWindow& window);

    /** Restores a state that ResizableWindow::getWindowStateAsString() gave,
        then keeps the window on the displays. False (leaving the window as
        it was) when the state is empty or cannot be read.
    */
    bool restoreWindowState (juce::ResizableWindow& window, const juce::String& state);
}
