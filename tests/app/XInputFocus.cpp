/*
 * Hands the X server's input focus to a component's native window over a separate Xlib connection.
 */
#include "XInputFocus.h"

#include <X11/Xlib.h>

namespace wavebay::test
{
    bool giveXInputFocusTo (juce::Component& component)
    {
        auto* peer = component.getPeer();

        if (peer == nullptr)
            return false;

        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        XSetInputFocus (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), RevertToParent, CurrentTime);
        // Makes the server handle the request before the connection closes.
        XSync (display, False);
        XCloseDisplay (display);
        return true;
    }
}
