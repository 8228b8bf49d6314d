/*
 * Helpers shared by the tests: pumping the message loop, scoped environment variables, temporary
 * folders and a temporary home, repeatable byte patterns and running external programs.
 * TemporaryHome is built from a TemporaryFolder and two ScopedEnvironmentVariable members, and
 * their order of declaration decides when the folder exists and when the variables are put back.
 */
#include "TestSupport.h"

#include <cstdlib>

namespace wavebay::test
{
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        // The loop runs in slices of 5 ms, so a condition that becomes true is noticed within
        // about that time. Once the deadline has passed, the condition is asked once more, so one
        // that became true during the last slice still counts.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return condition();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    void pumpFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // The system's alsa.conf is included first so that standard devices such as "null" stay
    // defined. "pcm.!default" replaces the default device instead of merging with it, and the file
    // plugin writes the stream to the capture file while passing it on to "null".
    juce::File writeFileCaptureAlsaConfig (const juce::File& configFile, const juce::File& captureFile)
    {
        // 48 kHz and 16-bit as the file's format, so that ALSA converts nothing
        // that the program plays in that format.
        configFile.replaceWithText ("</usr/share/alsa/alsa.conf>\n"
                                    "pcm.!default {\n"
                                    "    type plug\n"
                                    "    slave.pcm \"capture_file\"\n"
                                    "    slave.format S16_LE\n"
                                    "    slave.rate 48000\n"
                                    "}\n"
                                    "pcm.capture_file {\n"
                                    "    type file\n"
                                    "    slave.pcm \"null\"\n"
                                    "    file \"" + captureFile.getFullPathName() + "\"\n"
                                    "    format \"wav\"\n"
                                    "}\n");
        return configFile;
    }

    juce::File sharedFolder()
    {
        const auto* fromEnvironment = std::getenv ("WAVEBAY_SHARED_DIR");
        // When the environment variable is set, it wins over the folder fixed at build time.
        const juce::File folder (juce::String::fromUTF8 (fromEnvironment != nullptr ? fromEnvironment : WAVEBAY_DEFAULT_SHARED_DIR));

        return folder.isDirectory() ? folder : juce::File();
    }

    // The name is kept as a pointer, so the string passed in must outlive the object;
    // TemporaryHome passes literals.
    ScopedEnvironmentVariable::ScopedEnvironmentVariable (const char* variableName, const juce::String& value)
        : name (variableName)
    {
        if (const auto* existing = std::getenv (name))
        {
            hadValue = true;
            // The value is copied into a std::string because the pointer that getenv returns may
            // not survive the setenv below.
            previous = existing;
        }

        ::setenv (name, value.toRawUTF8(), 1);
    }

    ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
    {
        if (hadValue)
            ::setenv (name, previous.c_str(), 1);
        else
            ::unsetenv (name);
    }

    juce::MemoryBlock patternBytes (size_t size, int seed)
    {
        juce::MemoryBlock bytes (size);
        // The same seed and size give the same bytes on every run, so a test can rebuild the data
        // it expects.
        juce::Random random (seed);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) random.nextInt (256);

        return bytes;
    }

    juce::File makeFolder (const juce::File& folder)
    {
        // EXPECT is used rather than ASSERT: a failure is reported with the path, but the test
        // goes on with the returned folder.
        EXPECT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName();
        return folder;
    }

    // The folder member is declared before the two variables. It therefore exists when they are
    // set, and it is deleted only after both have been put back.
    TemporaryHome::TemporaryHome()
        : home ("HOME", folder.get().getFullPathName()),
          dataHomeVariable ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName())
    {
    }

    TemporaryFolder::TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("wavebay-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    TemporaryFolder::~TemporaryFolder()
    {
        folder.deleteRecursively();
    }

    bool toolAvailable (const juce::String& name)
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");

        for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
            if (folder.isNotEmpty() && juce::File (folder).getChildFile (name).existsAsFile())
                return true;

        return false;
    }

    ToolResult runTool (const juce::StringArray& arguments, int timeoutMs)
    {
        ToolResult result;
        juce::ChildProcess process;

        if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;

        result.started = true;
        // All output is read before the wait. When start fails, started and finished both stay
        // false.
        result.output = process.readAllProcessOutput();
        result.finished = process.waitForProcessToFinish (timeoutMs);
        result.exitCode = process.getExitCode();
        return result;
    }
}
