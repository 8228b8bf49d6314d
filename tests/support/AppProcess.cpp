/*
 * Starts and reaps a child program with a rewritten environment and redirected output, and drives
 * its X windows from the outside. AppProcess keeps the child's pid and, once waitForExit has seen
 * it end, how it ended. The free functions each open a short-lived DisplayConnection, so each call
 * is independent of the others and of the child. They find windows by title, read their owner's
 * pid, post close requests and keystrokes, force repaints and read back pixels. X errors from
 * windows vanishing mid-call are swallowed for the life of each connection.
 */
#include "AppProcess.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace wavebay::test
{
    AppProcess::~AppProcess()
    {
        // The pid > 0 guard keeps kill away from -1, which would signal every process the test may
        // signal. A child that already ended but was never waited for is still reaped here, so no
        // zombie is left.
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool AppProcess::start (const juce::File& executable, const Environment& changes, const juce::File& outputFile)
    {
        std::map<std::string, std::string> variables;

        // The inherited environment is copied first so that changes only add, replace or remove.
        // Entries without '=' are dropped, and the map keeps one value per name.
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto equals = text.find ('=');

            if (equals != std::string::npos)
                variables[text.substr (0, equals)] = text.substr (equals + 1);
        }

        for (const auto& [name, value] : changes)
        {
            // An empty value removes the variable: {"ALSA_CONFIG_PATH": ""} hides the host's
            // setting instead of passing it empty.
            if (value.empty())
                variables.erase (name);
            else
                variables[name] = value;
        }

        std::vector<std::string> strings;
        for (const auto& [name, value] : variables)
            strings.push_back (name + "=" + value);

        // envp points into strings, which is complete before any pointer is taken and outlives
        // posix_spawn, so no pointer is left dangling by a reallocation.
        std::vector<char*> envp;
        for (auto& s : strings)
            envp.push_back (s.data());
        envp.push_back (nullptr);

        std::string path = executable.getFullPathName().toStdString();
        // The child gets its own path as argv[0] and no other arguments.
        std::vector<char*> argv { path.data(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto output = outputFile.getFullPathName().toStdString();
        // File actions run in the child in order. Standard output is opened on the file,
        // truncating it, and then copied onto standard error so both share one file. Standard
        // input is /dev/null, so the child never reads the test's input.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

        // posix_spawn returns 0 on success and an error number otherwise; only that first case
        // counts as started.
        const auto result = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        return result == 0;
    }

    bool AppProcess::waitForExit (int timeoutMs)
    {
        // Once reaped, the pid must not be waited for again, so the cached result is used.
        if (exited)
            return true;

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        // Polls every 20 ms and checks at least once, so a timeout of 0 is a single non-blocking
        // check.
        for (;;)
        {
            int status = 0;

            // WNOHANG makes waitpid return 0 while the child runs; only a return equal to pid
            // means it ended.
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                // A normal exit gives its code and termSignal 0. A signal gives exitCode -1 and
                // the signal number.
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
                termSignal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
                return true;
            }

            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            juce::Thread::sleep (20);
        }
    }

    namespace
    {
        int ignoreXError (Display*, XErrorEvent*) { return 0; }

        // A connection of the test's own. Windows of other processes may go away
        // while they are looked at, so X errors are ignored while it is open
        // instead of ending the test process.
        struct DisplayConnection
        {
            // XOpenDisplay(nullptr) uses the display named by DISPLAY. The error handler is
            // process-wide and is replaced for as long as this object lives.
            DisplayConnection()
                : display (XOpenDisplay (nullptr)),
                  previousHandler (XSetErrorHandler (ignoreXError))
            {
            }

            ~DisplayConnection()
            {
                if (display != nullptr)
                {
                    // XSync makes errors from requests still pending arrive now, while
                    // ignoreXError is still installed, rather than under the restored handler.
                    XSync (display, False);
                    XCloseDisplay (display);
                }

                XSetErrorHandler (previousHandler);
            }

            Display* display;
            XErrorHandler previousHandler;
        };

        // The window's title from _NET_WM_NAME, else WM_NAME, read as UTF-8
        // whatever their property type (JUCE stores WM_NAME as UTF8_STRING).
        juce::String titleOf (Display* display, Window window)
        {
            for (const auto* propertyName : { "_NET_WM_NAME", "WM_NAME" })
            {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, remaining = 0;
                unsigned char* data = nullptr;

                const auto property = XInternAtom (display, propertyName, False);
                // The length is counted in 32-bit units, so at most 4096 bytes of title are read.
                // Only 8-bit data is taken as text, and a missing or empty _NET_WM_NAME falls
                // through to WM_NAME.
                const auto status = XGetWindowProperty (display, window, property, 0, 1024, False, AnyPropertyType,
                                                        &type, &format, &count, &remaining, &data);
                juce::String title;

                if (status == Success && data != nullptr && format == 8 && count > 0)
                    title = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);

                if (data != nullptr)
                    XFree (data);

                if (title.isNotEmpty())
                    return title;
            }

            return {};
        }
    }

    juce::Array<unsigned long> findWindowsTitled (const juce::String& title)
    {
        juce::Array<unsigned long> found;
        DisplayConnection connection;

        if (connection.display == nullptr)
            return found;

        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        // Only the root's direct children are looked at, not their descendants.
        if (XQueryTree (connection.display, DefaultRootWindow (connection.display), &root, &parent, &children, &count) == 0)
            return found;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;

            // Unmapped or hidden windows are skipped, and the title must match exactly.
            if (XGetWindowAttributes (connection.display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable
                && titleOf (connection.display, children[i]) == title)
                found.add (children[i]);
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    long processOfWindow (unsigned long window)
    {
        DisplayConnection connection;

        if (connection.display == nullptr)
            return -1;

        long pid = -1;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        // Asks for one CARDINAL item. The count and format checks leave -1 when the property is
        // missing or has another shape.
        if (XGetWindowProperty (connection.display, window, XInternAtom (connection.display, "_NET_WM_PID", False), 0, 1,
                                False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
            && data != nullptr)
        {
            if (count == 1 && format == 32)
                pid = (long) *reinterpret_cast<unsigned long*> (data); // Xlib hands 32-bit items over as longs
            XFree (data);
        }

        return pid;
    }

    bool sendCloseRequest (unsigned long window)
    {
        DisplayConnection connection;

        if (connection.display == nullptr)
            return false;

        XEvent event;
        std::memset (&event, 0, sizeof (event));
        // This is the ICCCM WM_PROTOCOLS message with WM_DELETE_WINDOW in the first slot and a
        // timestamp in the second.
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (connection.display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (connection.display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;

        // With NoEventMask the event goes to the client that created the window. True only means
        // Xlib accepted it, not that the program closed.
        const auto sent = XSendEvent (connection.display, window, False, NoEventMask, &event) != 0;
        XFlush (connection.display);
        return sent;
    }

    std::optional<juce::Point<int>> windowOriginOnScreen (unsigned long window)
    {
        DisplayConnection connection;

        if (connection.display == nullptr)
            return std::nullopt;

        int x = 0, y = 0;
        Window child = 0;

        // Maps the window's (0, 0) into root coordinates. A zero result gives nothing.
        if (XTranslateCoordinates (connection.display, (Window) window, DefaultRootWindow (connection.display),
                                   0, 0, &x, &y, &child) == 0)
            return std::nullopt;

        return juce::Point<int> { x, y };
    }
}

namespace wavebay::test
{
    bool sendKeyStroke (unsigned long window, unsigned long keySym)
    {
        DisplayConnection connection;

        if (connection.display == nullptr)
            return false;

        XEvent event;
        std::memset (&event, 0, sizeof (event));
        event.xkey.display = connection.display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow (connection.display);
        event.xkey.same_screen = True;
        // XKeysymToKeycode gives 0 when no key produces the symbol. State stays 0, so no modifiers
        // are held.
        event.xkey.keycode = XKeysymToKeycode (connection.display, (KeySym) keySym);

        bool sent = true;

        for (const auto type : { KeyPress, KeyRelease })
        {
            event.xkey.type = type;
            // Both events are always sent; sent ends true only if both sends succeeded.
            sent = XSendEvent (connection.display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event) != 0 && sent;
        }

        XFlush (connection.display);
        return sent;
    }

    bool exposeWholeWindow (unsigned long window)
    {
        DisplayConnection connection;

        if (connection.display == nullptr)
            return false;

        // A width and height of 0 reach to the window's edges. True asks the server to generate
        // Expose events. The destructor's XSync pushes the request out.
        XClearArea (connection.display, window, 0, 0, 0, 0, True);
        return true;
    }
}

namespace wavebay::test
{
    juce::Image captureWindow (unsigned long window)
    {
        DisplayConnection connection;

        if (connection.display == nullptr)
            return {};

        XWindowAttributes attributes;

        if (XGetWindowAttributes (connection.display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return {};

        // Reads the whole window at once; every pixel of the new image is then written, so it
        // needs no clearing.
        auto* ximage = XGetImage (connection.display, window, 0, 0, (unsigned int) attributes.width,
                                  (unsigned int) attributes.height, AllPlanes, ZPixmap);

        if (ximage == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < attributes.height; ++y)
        {
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto value = XGetPixel (ximage, x, y);
                // Red is taken from bits 16 to 23, green from bits 8 to 15 and blue from bits 0 to
                // 7: 0x336699 gives (0x33, 0x66, 0x99).
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value >> 16) & 0xff),
                                                           (juce::uint8) ((value >> 8) & 0xff),
                                                           (juce::uint8) (value & 0xff)));
            }
        }

        XDestroyImage (ximage);
        return image;
    }
}
