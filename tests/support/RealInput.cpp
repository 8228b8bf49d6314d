/*
 * Sends pointer and key input through the XTEST extension on an X connection separate from the
 * program's own, then syncs and runs the message loop briefly so JUCE can react. Every public call
 * goes through display(), which opens the connection once and yields null without a display or
 * without XTEST, so those calls then return false. click and rightClick map component points to
 * screen coordinates for clickAt. type maps characters to keysyms for pressKey, which wraps a key
 * in modifier presses. chooseFromMenus finds popup items by their accessibility titles.
 */
#include "RealInput.h"

#include "TestSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace wavebay::test::RealInput
{
    namespace
    {
        // A connection of its own, held for the life of the process.
        Display* display()
        {
            // Opened only on the first call; a null result is cached too, so a missing display is
            // never retried.
            static Display* const connection = []() -> Display*
            {
                auto* opened = XOpenDisplay (nullptr);

                if (opened == nullptr)
                    return nullptr;

                int eventBase = 0, errorBase = 0, major = 0, minor = 0;

                if (! XTestQueryExtension (opened, &eventBase, &errorBase, &major, &minor))
                {
                    XCloseDisplay (opened);
                    return nullptr;
                }

                return opened;
            }();

            return connection;
        }

        // Time for the program's own connection to read and handle what the server sent it.
        constexpr int settleMs = 30;

        // XSync returns once the server has processed every fake event sent so far; the pump then
        // lets the program read what the server passed on.
        bool flush()
        {
            auto* connection = display();

            if (connection == nullptr)
                return false;

            XSync (connection, False);
            pumpFor (settleMs);
            return true;
        }

        // A keycode of 0 means no key produces the keysym, and nothing is sent.
        bool sendKey (KeyCode code, bool down)
        {
            return code != 0 && XTestFakeKeyEvent (display(), code, down ? True : False, CurrentTime) != 0;
        }

        // Names are case-insensitive and unknown ones are skipped; order is kept, so "Ctrl+Shift"
        // gives Control_L's code, then Shift_L's.
        juce::Array<KeyCode> modifierCodes (const juce::String& modifiers)
        {
            juce::Array<KeyCode> codes;

            for (const auto& name : juce::StringArray::fromTokens (modifiers.toLowerCase(), "+", {}))
            {
                const auto keysym = name == "ctrl" ? XK_Control_L : name == "shift" ? XK_Shift_L : name == "alt" ? XK_Alt_L : NoSymbol;

                if (keysym != NoSymbol)
                    codes.add (XKeysymToKeycode (display(), (KeySym) keysym));
            }

            return codes;
        }
    }

    bool isAvailable()
    {
        return display() != nullptr;
    }

    bool moveTo (juce::Point<int> screenPosition)
    {
        if (! isAvailable())
            return false;

        // A screen of -1 moves the pointer on its current screen.
        XTestFakeMotionEvent (display(), -1, screenPosition.x, screenPosition.y, CurrentTime);
        return flush();
    }

    bool clickAt (juce::Point<int> screenPosition, int numClicks, int button)
    {
        if (! moveTo (screenPosition))
            return false;

        // Press, release and sync for each click; with numClicks 2 the presses follow closely
        // enough to count as a double click.
        for (int i = 0; i < numClicks; ++i)
        {
            XTestFakeButtonEvent (display(), (unsigned int) button, True, CurrentTime);
            XTestFakeButtonEvent (display(), (unsigned int) button, False, CurrentTime);
            XSync (display(), False);
        }

        return flush();
    }

    bool dragFromTo (juce::Point<int> from, juce::Point<int> to, int steps)
    {
        if (! moveTo (from))
            return false;

        // The press is flushed before any motion, so the program sees the button down at the start
        // point.
        XTestFakeButtonEvent (display(), 1, True, CurrentTime);
        flush();

        // Counting from 1 to steps lands the last move exactly on the end point: from (0,0) to
        // (80,0) in 8 steps moves by 10 each time. With 0 steps the button is released where it
        // was pressed.
        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);

        XTestFakeButtonEvent (display(), 1, False, CurrentTime);
        return flush();
    }

    bool click (juce::Component& component, std::optional<juce::Point<int>> position, int button, int numClicks)
    {
        const auto local = position.value_or (component.getLocalBounds().getCentre());
        return clickAt (component.localPointToGlobal (local), numClicks, button);
    }

    bool rightClick (juce::Component& component, std::optional<juce::Point<int>> position)
    {
        return click (component, position, 3);
    }

    bool pressKey (unsigned long keysym, const juce::String& modifiers)
    {
        if (! isAvailable())
            return false;

        const auto code = XKeysymToKeycode (display(), (KeySym) keysym);

        if (code == 0)
            return false;

        const auto held = modifierCodes (modifiers);

        // Modifiers go down in the given order and come up in reverse after the key.
        for (auto modifier : held)
            sendKey (modifier, true);

        sendKey (code, true);
        sendKey (code, false);

        for (int i = held.size(); --i >= 0;)
            sendKey (held.getUnchecked (i), false);

        return flush();
    }

    bool type (const juce::String& text)
    {
        for (auto character : text)
        {
            // Only printable ASCII, whose keysyms equal the character codes; the first other
            // character, a newline say, ends typing with false, and what was typed before stays
            // typed.
            if (character < 0x20 || character > 0x7e)
                return false;

            const auto keysym = (unsigned long) character;
            const auto code = XKeysymToKeycode (display(), (KeySym) keysym);

            if (code == 0)
                return false;

            // Upper-case letters and shifted symbols need Shift on the first level's key.
            const auto unshifted = XkbKeycodeToKeysym (display(), code, 0, 0);
            // 'A' maps to the key whose first-level keysym is 'a', so Shift is held; 'a' itself
            // needs none.
            const auto needsShift = unshifted != (KeySym) keysym;

            if (! pressKey (keysym, needsShift ? "shift" : ""))
                return false;
        }

        return true;
    }

    juce::Component* findOpenMenuItem (const juce::String& text)
    {
        auto& desktop = juce::Desktop::getInstance();

        // Searches top-level components from the last index down, taking only showing ones named
        // "menu", and matches items by accessibility title.
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* menu = desktop.getComponent (i); menu->getName() == "menu" && menu->isShowing())
                for (auto* item : menu->getChildren())
                    if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                        return item;

        return nullptr;
    }

    testing::AssertionResult chooseFromMenus (const juce::StringArray& path)
    {
        for (const auto& text : path)
        {
            // Each item gets up to 5 s to appear, since a sub-menu opens only after its parent's
            // item is clicked.
            if (! pumpUntil ([&text] { return findOpenMenuItem (text) != nullptr; }, 5000))
                return testing::AssertionFailure() << "no menu item " << text;

            // A menu follows the pointer on a timer: the item lights up before it takes a click.
            auto& item = *findOpenMenuItem (text);
            moveTo (item.getScreenBounds().getCentre());
            pumpFor (250);
            click (item);
        }

        // Each poll calls dismissAllActiveMenus, which also closes menus left open; the wait ends
        // once it returns false.
        if (! pumpUntil ([] { return juce::PopupMenu::dismissAllActiveMenus() == false; }, 5000))
            return testing::AssertionFailure() << "the menus stayed open";

        return testing::AssertionSuccess();
    }

    bool giveXInputFocusTo (juce::Component& component)
    {
        auto* peer = component.getPeer();

        if (peer == nullptr || ! isAvailable())
            return false;

        // On X11 the peer's native handle is the X window id.
        XSetInputFocus (display(), (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), RevertToParent, CurrentTime);
        return flush();
    }
}
