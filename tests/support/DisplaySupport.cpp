/*
 * Checks whether an X display can be reached. It also interns a fixed set of window-manager atoms
 * on a connection kept open for the whole process, so a bare X server already has them when the
 * program under test looks them up. hasDisplay opens and closes one probe connection and caches
 * the answer. prepareDisplayLikeADesktop opens its own connection once, and does nothing when that
 * fails.
 */
#include "UiSupport.h"

#include <X11/Xlib.h>

namespace wavebay::test
{
    bool hasDisplay()
    {
        // The probe runs only on the first call; later calls return the cached answer even if the
        // display has since come or gone.
        static const bool reachable = []
        {
            if (auto* display = XOpenDisplay (nullptr))
            {
                XCloseDisplay (display);
                return true;
            }

            return false;
        }();

        return reachable;
    }

    void prepareDisplayLikeADesktop()
    {
        // Held open for the life of the process: a bare X server resets, and
        // forgets its atoms, when its last client disconnects.
        static Display* const display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        // With False as the last argument, XInternAtom creates each name the server lacks; the
        // returned atoms are not kept, since only their presence on the server matters.
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE",
                                  "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                  "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_FULLSCREEN",
                                  "_NET_WM_PID", "_NET_WM_NAME", "UTF8_STRING" })
            XInternAtom (display, name, False);

        // Sends any request still buffered, so nothing is left queued on the held connection.
        XFlush (display);
    }
}
