#include "AppRun.h"

#include <iostream>

namespace wavebay::test
{
    juce::File settingsFolderIn (const juce::File& home)
    {
        return home.getChildFile (".config/Olmo/Varnix Wavebay");
    }

    AppRun::AppRun (const Program& programToRun, const juce::File& homeFolder)
        : program (programToRun),
          home (homeFolder)
    {
    }

    bool AppRun::start (AppProcess::Environment extra)
    {
        extra["HOME"] = home.getFullPathName().toStdString();
        // The program clears its temporary folder at start: never another test's.
        extra["TMPDIR"] = tmp.getFullPathName().toStdString();
        tmp.createDirectory();
        extra["LD_PRELOAD"] = program.preload.toStdString();
        // No device of the host may leak in: with no ALSA configuration of
        // its own the program must find no sound device at all.
        if (extra.count ("ALSA_CONFIG_PATH") == 0)
            extra["ALSA_CONFIG_PATH"] = "";
        return process.start (program.executable, extra, output);
    }

    double AppRun::waitForWindow()
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();

        while (windowsOfThisRun().isEmpty())
        {
            if (process.waitForExit (0) || juce::Time::getMillisecondCounterHiRes() - started > startTimeoutMs)
                return -1.0;

            juce::Thread::sleep (50);
        }

        return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    }

    unsigned long AppRun::waitForOneWindow()
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + startTimeoutMs;

        while (juce::Time::getMillisecondCounterHiRes() < deadline && ! process.waitForExit (0))
        {
            if (const auto windows = windowsOfThisRun(); windows.size() == 1)
                return windows[0];

            juce::Thread::sleep (50);
        }

        return 0;
    }

    juce::Array<unsigned long> AppRun::windowsOfThisRun() const
    {
        juce::Array<unsigned long> mine;

        for (auto window : findWindowsTitled (windowTitle))
            if (processOfWindow (window) == process.getPid())
                mine.add (window);

        return mine;
    }

    bool AppRun::closeWindowAndWait()
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        requests = 0;

        while (juce::Time::getMillisecondCounterHiRes() - started < quitTimeoutMs)
        {
            // The window can be briefly out of view (or not yet found) while the program settles.
            const auto windows = windowsOfThisRun();

            if (windows.size() != 1 || ! sendCloseRequest (windows[0]))
            {
                // Gone after a request: it quit, however slowly.
                if (process.waitForExit (200))
                    return requests > 0;

                continue;
            }

            ++requests;

            if (process.waitForExit (closeRetryMs))
            {
                if (requests > 1)
                    std::cout << "[ note     ] the program quit after " << requests << " close requests" << std::endl;

                return true;
            }
        }

        return false;
    }

    juce::String AppRun::outputText() const
    {
        return output.loadFileAsString();
    }
}
