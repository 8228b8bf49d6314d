#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/**
    Turns the signals by which a desktop session or a terminal asks a program
    to end (SIGTERM, SIGINT, SIGHUP) into a call on the message thread, so that
    they take the same quit path as closing the window: settings and the
    thumbnail cache are saved, and unsaved edits are asked about.

    The signal handler only sets a flag; a timer on the message thread polls it.
    One watcher at a time. Message thread only.
*/
class QuitSignalWatcher final : private juce::Timer
{
public:
    explicit QuitSignalWatcher (std::function<void()> onQuitRequested);
    ~QuitSignalWatcher() override;

private:
    void timerCallback() override;

    std::function<void()> onQuitRequested;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignalWatcher)
};
