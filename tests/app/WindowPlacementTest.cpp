// Restored windows are kept where a display shows them.

#include "app/WindowPlacement.h"

#include "support/TestSupport.h"
#include "support/UiSupport.h"

namespace
{
    using Rect = juce::Rectangle<int>;
}

// A window most of which, title bar included, one display shows stays; any
// other is moved, and shrunk where larger, onto the display that shows most of
// it, or onto the main display when none shows any of it.
TEST (WindowPlacement, KeepsWindowsMostlyOnADisplay)
{
    // The main display with a panel at the bottom, and a smaller one to its right.
    const juce::Array<Rect> areas { Rect (0, 0, 1920, 1160), Rect (1920, 0, 1280, 1024) };

    const struct
    {
        const char* name;
        Rect stored, expected;
    } cases[] {
        { "inside the main display", { 100, 100, 800, 600 }, { 100, 100, 800, 600 } },
        { "inside the second display", { 2000, 50, 800, 600 }, { 2000, 50, 800, 600 } },
        { "three quarters shown", { 1320, 100, 800, 600 }, { 1320, 100, 800, 600 } },
        { "across both displays, more on the first", { 1500, 100, 800, 600 }, { 1120, 100, 800, 600 } },
        { "across both displays, 85% on the second", { 1800, 100, 800, 600 }, { 1800, 100, 800, 600 } },
        { "only 250 by 200 shown", { 1670, 960, 800, 600 }, { 1120, 560, 800, 600 } },
        { "title bar above the screen", { 100, -60, 800, 600 }, { 100, 0, 800, 600 } },
        { "beyond the second display's bottom", { 2000, 900, 800, 600 }, { 2000, 424, 800, 600 } },
        { "on a display no longer connected", { -3000, 200, 800, 600 }, { 0, 200, 800, 600 } },
        { "far off", { 50000, 40000, 640, 480 }, { 1280, 680, 640, 480 } },
        { "larger than any display", { -100, -100, 4000, 3000 }, { 0, 0, 1920, 1160 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WindowPlacement::placeOnDisplays (c.stored, areas).toString(), c.expected.toString()) << c.name;

    // Without displays nothing is known, and nothing changes.
    EXPECT_EQ (WindowPlacement::placeOnDisplays ({ 50000, 0, 10, 10 }, {}), Rect (50000, 0, 10, 10));
}

// A real window restored from states far off and partly off the screen ends up
// on it; a state that cannot be read leaves the window alone.
TEST (WindowPlacement, RestoredWindowComesBackOnScreen)
{
    WAVEBAY_SKIP_WITHOUT_DISPLAY();

    const auto screen = WindowPlacement::getUserAreas().getFirst();
    ASSERT_FALSE (screen.isEmpty());

    juce::DocumentWindow window ("placed", juce::Colours::black, juce::DocumentWindow::closeButton, true);
    window.setUsingNativeTitleBar (true);
    window.setResizable (true, false);
    window.setSize (640, 480);
    window.setVisible (true);

    const juce::String states[] {
        juce::String (screen.getRight() + 5000) + " " + juce::String (screen.getBottom() + 4000) + " 640 480",
        juce::String (screen.getRight() - 250) + " " + juce::String (screen.getBottom() - 200) + " 640 480",
    };

    for (const auto& state : states)
    {
        ASSERT_TRUE (WindowPlacement::restoreWindowState (window, state)) << state;
        EXPECT_TRUE (screen.contains (window.getBounds())) << state << " -> " << window.getBounds().toString();
        EXPECT_EQ (window.getBounds().getWidth(), 640) << state;
        EXPECT_EQ (window.getBounds().getHeight(), 480) << state;
    }

    window.setBounds (screen.getX() + 20, screen.getY() + 30, 640, 480);
    EXPECT_FALSE (WindowPlacement::restoreWindowState (window, {}));
    EXPECT_FALSE (WindowPlacement::restoreWindowState (window, "not a state"));
    EXPECT_EQ (window.getBounds(), Rect (screen.getX() + 20, screen.getY() + 30, 640, 480));
}
