#pragma once

#include "AppProcess.h"

namespace wavebay::test
{
    /** The program's settings folder for a user with this home folder. */
    juce::File settingsFolderIn (const juce::File& home);

    /**
        One run of the real program as a separate process under the test's X
        display, in its own home folder, driven as a window manager would drive
        it. Its temporary folder and its output file lie beside the home folder.
    */
    struct AppRun
    {
        /** The program to run, and what to preload into it (LD_PRELOAD; empty for nothing). */
        struct Program
        {
            juce::File executable;
            juce::String preload;
        };

        AppRun (const Program& programToRun, const juce::File& homeFolder);

        /** Starts the program with HOME, TMPDIR and LD_PRELOAD set, and the
            extra variables. Without an ALSA_CONFIG_PATH among them, none is
            given: no sound device of the host may leak in.
        */
        bool start (AppProcess::Environment extra = {});

        /** Waits until the program's window is on screen; returns the seconds
            it took, or -1 when the program ended or none came in time.
        */
        double waitForWindow();

        /** Waits until exactly one window of this run is on screen and returns
            it; 0 when the program ended or none came in time.
        */
        unsigned long waitForOneWindow();

        /** The program's windows (by title) that belong to this run's process. */
        juce::Array<unsigned long> windowsOfThisRun() const;

        /** Sends the window manager's close request and waits for the program
            to end; repeats it every few seconds, as a user would click again,
            and counts the requests. The window is looked up for every request,
            as it can be briefly out of view while the program settles. False
            when the program did not end in time, or ended before any request.
        */
        bool closeWindowAndWait();

        /** What the program wrote to its standard output and error. */
        juce::String outputText() const;

        static constexpr const char* windowTitle = "Varnix Wavebay";
        static constexpr int startTimeoutMs = 30000;
        static constexpr int quitTimeoutMs = 30000;
        static constexpr int closeRetryMs = 5000;

        Program program;

        /** The close requests the last closeWindowAndWait sent. */
        int requests = 0;

        juce::File home;
        juce::File tmp { home.getSiblingFile (home.getFileName() + "-tmp") };
        juce::File output { home.getSiblingFile (home.getFileName() + "-output.txt") };
        AppProcess process;

        JUCE_DECLARE_NON_COPYABLE (AppRun)
    };
}
