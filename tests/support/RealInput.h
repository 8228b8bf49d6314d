#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <optional>

namespace wavebay::test
{
    /**
        Mouse and keyboard input sent through the X server (the XTEST
        extension), as a user's hardware sends it: the server decides which
        window gets each event, moves its keyboard focus and tells JUCE, so
        focus and popup-menu behaviour is tested for real. Each call waits
        until the server has taken the input and runs the message loop a
        little; the caller still waits for what it checks. False when no
        display or no XTEST extension is available.
    */
    namespace RealInput
    {
        /** True when input can be sent (a display with the XTEST extension). */
        bool isAvailable();

        /** Moves the pointer to a point in screen coordinates. */
        bool moveTo (juce::Point<int> screenPosition);

        /** Moves to a point in screen coordinates and clicks the button there
            (1 left, 2 middle, 3 right) as often as asked: 2 is a double click.
            For windows of other processes too.
        */
        bool clickAt (juce::Point<int> screenPosition, int numClicks = 1, int button = 1);

        /** Presses the left button at one point in screen coordinates, moves to
            the other in steps with the button held, and lets it go there.
        */
        bool dragFromTo (juce::Point<int> from, juce::Point<int> to, int steps = 8);

        /** Moves to the point (relative to the component; its centre when
            omitted) and clicks the button: 1 left, 2 middle, 3 right.
        */
        bool click (juce::Component& component, std::optional<juce::Point<int>> position = std::nullopt,
                    int button = 1, int numClicks = 1);

        /** A right click, which opens context menus. */
        bool rightClick (juce::Component& component, std::optional<juce::Point<int>> position = std::nullopt);

        /** Presses and releases a key (an X keysym such as XK_F2, XK_BackSpace,
            XK_Return, or a character's keysym), holding the modifiers down:
            any of "ctrl", "shift", "alt" separated by '+', or empty.
        */
        bool pressKey (unsigned long keysym, const juce::String& modifiers = {});

        /** Types printable ASCII text key by key. */
        bool type (const juce::String& text);

        /** The item with this text in an open popup menu, or null. */
        juce::Component* findOpenMenuItem (const juce::String& text);

        /** Clicks the menu items one after the other as each shows (a sub-menu's
            name opens it), as a user does with the mouse, then waits for the
            menus to close.
        */
        testing::AssertionResult chooseFromMenus (const juce::StringArray& path);

        /** Gives the X server's input focus to the window that shows the
            component (a popup menu, say), as a window manager may do when it is
            clicked, behind the program's back. False without a display or a window.
        */
        bool giveXInputFocusTo (juce::Component& component);
    }
}
