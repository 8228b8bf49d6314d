#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>
#include <sys/types.h>

namespace wavebay::test
{
    /** Runs a program as a child process with its own environment, its output
        going to a file. The child is killed if still running at destruction.
    */
    class AppProcess
    {
    public:
        /** Variables to set; a variable set to an empty string is removed. */
        using Environment = std::map<std::string, std::string>;

        AppProcess() = default;
        ~AppProcess();

        bool start (const juce::File& executable, const Environment& changes, const juce::File& outputFile);

        /** Waits up to the timeout for the child to end; true when it did. */
        bool waitForExit (int timeoutMs);

        bool hasExited() const noexcept { return exited; }

        /** The exit code, or -1 when the child ended by a signal. */
        int getExitCode() const noexcept { return exitCode; }

        /** The signal that ended the child, or 0. */
        int getTermSignal() const noexcept { return termSignal; }

        pid_t getPid() const noexcept { return pid; }

    private:
        pid_t pid = -1;
        bool exited = false;
        int exitCode = -1;
        int termSignal = 0;

        JUCE_DECLARE_NON_COPYABLE (AppProcess)
    };

    /** The top-level X windows whose title is the given text. */
    juce::Array<unsigned long> findWindowsTitled (const juce::String& title);

    /** The process id a window gives in its _NET_WM_PID property, or -1. */
    long processOfWindow (unsigned long window);

    /** Asks a window to close the way a window manager does (WM_DELETE_WINDOW). */
    bool sendCloseRequest (unsigned long window);

    /** The top-left corner of a top-level window on the screen, or nothing when it is gone. */
    std::optional<juce::Point<int>> windowOriginOnScreen (unsigned long window);

    /** What the window shows now (24-bit visuals), or an invalid image. */
    juce::Image captureWindow (unsigned long window);

    /** Makes the X server tell the window that all of it must be drawn again
        (as when it is uncovered), so that its program repaints it whole.
    */
    bool exposeWholeWindow (unsigned long window);

    /** Sends a key press and release of the key symbol (an X KeySym) to the window. */
    bool sendKeyStroke (unsigned long window, unsigned long keySym);
}
