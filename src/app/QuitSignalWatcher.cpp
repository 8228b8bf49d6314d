/*
 * Construction clears the file-scope flag, installs one handler for all three signals and starts
 * polling; destruction stops polling before restoring each signal's default action.
 */
#include "app/QuitSignalWatcher.h"

#include <csignal>

namespace
{
    volatile std::sig_atomic_t quitSignalled = 0;

    constexpr int watchedSignals[] { SIGTERM, SIGINT, SIGHUP };
    constexpr int pollIntervalMs = 100;

    extern "C" void noteQuitSignal (int)
    {
        quitSignalled = 1;
    }

    void setHandlers (void (*handler) (int))
    {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset (&action.sa_mask);
        // With SA_RESTART, a system call interrupted by one of these signals resumes instead of
        // failing with EINTR.
        action.sa_flags = SA_RESTART;

        for (auto signalNumber : watchedSignals)
            sigaction (signalNumber, &action, nullptr);
    }
}

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> callback)
    : onQuitRequested (std::move (callback))
{
    quitSignalled = 0;
    setHandlers (noteQuitSignal);
    startTimer (pollIntervalMs);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    stopTimer();
    setHandlers (SIG_DFL);
}

void QuitSignalWatcher::timerCallback()
{
    if (quitSignalled == 0)
        return;

    // The flag is cleared before the callback, so several signals within one 100 ms tick give a
    // single call.
    quitSignalled = 0;

    if (onQuitRequested != nullptr)
        onQuitRequested();
}
