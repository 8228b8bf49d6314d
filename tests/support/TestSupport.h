#pragma once

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace wavebay::test
{
    /** Random bytes from the seed, so that a misplaced block of them shows. */
    juce::MemoryBlock patternBytes (size_t size, int seed);

    /** Runs the message loop until the condition holds or the time is up.
        Returns the condition's last value.
    */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000);

    /** Runs the message loop for the given time. */
    void pumpFor (int milliseconds);

    /** Runs every test of the program with the message thread set up, then
        lets JUCE's shutdown objects go. The test programs' main.
    */
    int runAllTests (int argc, char** argv);

    /** Writes an ALSA configuration (for ALSA_CONFIG_PATH) whose default output,
        and the output named "capture_file", write what is played into a WAV
        file without sound hardware. Returns the configuration file.
    */
    juce::File writeFileCaptureAlsaConfig (const juce::File& configFile, const juce::File& captureFile);

    /** The folder beside the project that holds the shared test corpus (or the
        one WAVEBAY_SHARED_DIR names), or an invalid file when it is absent (a
        user's clone).
    */
    juce::File sharedFolder();

    /** True when a program of this name is in one of the PATH's folders. */
    bool toolAvailable (const juce::String& name);

    /** How a program run by runTool ended. */
    struct ToolResult
    {
        bool started = false;           ///< it could be started
        bool finished = false;          ///< it ended within the time
        juce::uint32 exitCode = 0;
        juce::String output;            ///< what it printed, stdout and stderr together

        bool succeeded() const noexcept { return started && finished && exitCode == 0; }
    };

    /** Runs a program without a shell and waits for it (at most the time). */
    ToolResult runTool (const juce::StringArray& arguments, int timeoutMs = 120000);

    /** Sets an environment variable for the object's lifetime, then puts back
        what was there before (or removes it).
    */
    class ScopedEnvironmentVariable
    {
    public:
        ScopedEnvironmentVariable (const char* variableName, const juce::String& value);
        ~ScopedEnvironmentVariable();

    private:
        const char* name;
        bool hadValue = false;
        std::string previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
    };

    /** Counts the change messages that reach it. */
    struct ChangeCounter final : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };

    /** Creates the folder (with its parents), expecting success; returns it. */
    juce::File makeFolder (const juce::File& folder);

    /** A fresh folder under the system's temporary folder, deleted with its
        contents when the object goes.
    */
    class TemporaryFolder
    {
    public:
        TemporaryFolder();
        ~TemporaryFolder();

        const juce::File& get() const noexcept { return folder; }
        juce::File getChildFile (const juce::String& relativePath) const { return folder.getChildFile (relativePath); }

    private:
        juce::File folder;

        JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
    };

    /** A temporary home folder that HOME and XDG_DATA_HOME point at for the
        object's lifetime, so that the desktop's trash (and anything else kept
        there) is never the real user's. GLib reads both once per process, so
        create it before the first use of GIO.
    */
    class TemporaryHome
    {
    public:
        TemporaryHome();

        const juce::File& get() const noexcept { return folder.get(); }

        /** $XDG_DATA_HOME, where the trash lives. */
        juce::File dataHome() const { return folder.getChildFile (".local/share"); }

    private:
        TemporaryFolder folder;
        ScopedEnvironmentVariable home, dataHomeVariable;

        JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
    };
}

/** Skips the test, saying why, when a program it needs is not on the PATH. */
#define WAVEBAY_SKIP_WITHOUT_TOOL(name)                                                    \
    if (! wavebay::test::toolAvailable (name))                                             \
        GTEST_SKIP() << "needs the tool '" << (name) << "' on the PATH (the README's test " \
                        "command installs it)"
