#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/**
    Starts other programs for the user (a file opener, a web browser) and
    reaps every child process of the program, so that none is left behind as
    a zombie.

    A program is found on PATH and started without a shell (so no character
    of its arguments is interpreted), in a session of its own with the
    default signal handling, so that it may outlive the program. A watcher on
    the message thread reaps it when it ends, and tells the caller when it
    failed soon after its start. The watcher also reaps children that others
    started and then forgot (JUCE's file chooser kills its helper program
    without waiting for it when the chooser closes), once they have ended a
    while ago. Message thread only.
*/
namespace ChildProcesses
{
    /** How long after its start a program's failure is still reported. */
    inline constexpr int failureReportWindowMs = 10000;

    /** How long a child that somebody else started may stay ended and unreaped
        before the watcher reaps it.
    */
    inline constexpr int forgottenChildGraceMs = 5000;

    /** Told that a started program failed: its exit code, or minus the
        number of the signal that ended it.
    */
    using FailureCallback = std::function<void (int exitStatus)>;

    /** Starts the program arguments[0] with the other arguments and watches it.
        Returns the reason when it could not be started (not installed, not
        executable); otherwise onFailure (when set) is called if the program
        ends unsuccessfully within failureReportWindowMs.
    */
    juce::Result start (const juce::StringArray& arguments, FailureCallback onFailure = nullptr);

    /** The programs tried, in order, to open a file or URL for the user. */
    juce::StringArray getDesktopOpeners();

    /** Opens a file or URL the way the desktop does: with xdg-open, else with
        the first web browser that is installed (see getDesktopOpeners()).
        onFailure (when set) gets a sentence for the user when none of them is
        installed, or when the one started failed.
    */
    void openWithDesktop (const juce::String& fileOrUrl, std::function<void (const juce::String& reason)> onFailure);

    /** Starts watching for children that others forgot, rather than at the first start(). */
    void watchForgottenChildren();

    /** The started programs that have not been seen to end yet. */
    int getNumWatched();
}
