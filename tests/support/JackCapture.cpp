/*
 * Runs a private JACK server with the dummy driver as a child process and writes an ALSA
 * configuration whose default PCM records every played frame to a WAV file, then reads that WAV
 * back. start writes the configuration, forks and execs jackd with JACK_DEFAULT_SERVER set to this
 * object's server name, and waits for it with jack_wait. stop terminates and reaps that child, and
 * the destructor calls stop. serverPid is the shared state: positive while a child is running, -1
 * otherwise. readCaptureFile walks the RIFF chunks and needs a fmt chunk before the data chunk.
 */
#include "JackCapture.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Read in start to copy the test process's variables into the environment handed to jackd.
extern char** environ;

namespace wavebay::test
{
    namespace
    {
        // The dummy driver's period: the program's 512-frame blocks then match it.
        constexpr int periodFrames = 512;
        // How long stop polls after SIGTERM before it sends SIGKILL.
        constexpr int stopTimeoutMs = 5000;

        // The two fixed folders are tried first, then each multiarch folder in the order
        // findChildFiles returns them; an empty File means none holds the plugin, which is what
        // whatIsMissing tests for.
        juce::File findAlsaJackPlugin()
        {
            juce::Array<juce::File> folders { juce::File ("/usr/lib/alsa-lib"), juce::File ("/usr/lib64/alsa-lib") };

            // Debian keeps the plugins under the multiarch folder, /usr/lib/<triplet>/alsa-lib.
            for (const auto& child : juce::File ("/usr/lib").findChildFiles (juce::File::findDirectories, false, "*-linux-*"))
                folders.add (child.getChildFile ("alsa-lib"));

            for (const auto& folder : folders)
                if (const auto plugin = folder.getChildFile ("libasound_module_pcm_jack.so"); plugin.existsAsFile())
                    return plugin;

            return {};
        }

        // Escapes backslashes before quotes, so the backslashes added for quotes are not doubled;
        // a path such as /tmp/a "b" becomes "/tmp/a \"b\"" and stays one string in the ALSA
        // configuration.
        std::string quoted (const juce::File& file)
        {
            return "\"" + file.getFullPathName().replace ("\\", "\\\\").replace ("\"", "\\\"").toStdString() + "\"";
        }

        // No bounds check here: every caller has already made sure four bytes exist at the offset.
        juce::uint32 readLittleEndian32 (const juce::MemoryBlock& bytes, size_t offset)
        {
            return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + offset);
        }

        juce::uint16 readLittleEndian16 (const juce::MemoryBlock& bytes, size_t offset)
        {
            return juce::ByteOrder::littleEndianShort (static_cast<const char*> (bytes.getData()) + offset);
        }

        // The bounds test comes first, so a tag that would run past the end counts as absent
        // instead of being read out of range.
        bool hasTag (const juce::MemoryBlock& bytes, size_t offset, const char* tag)
        {
            return offset + 4 <= bytes.getSize() && std::memcmp (static_cast<const char*> (bytes.getData()) + offset, tag, 4) == 0;
        }

        CapturedAudio failure (const juce::String& reason)
        {
            CapturedAudio result;
            result.error = reason;
            return result;
        }
    }

    // The process id plus eight characters of a fresh UUID keep two captures apart, whether they
    // are in one process or in parallel test processes.
    JackCapture::JackCapture (const juce::File& captureFolder)
        : folder (captureFolder),
          serverName ("wavebay-test-" + juce::String ((int) getpid()) + "-" + juce::Uuid().toString().substring (0, 8))
    {
    }

    JackCapture::~JackCapture()
    {
        stop();
    }

    bool JackCapture::isAvailable()
    {
        return whatIsMissing().isEmpty();
    }

    // Each absent piece adds one phrase, and an empty result means nothing is missing, which is
    // what isAvailable checks.
    juce::String JackCapture::whatIsMissing()
    {
        juce::StringArray missing;

        for (const auto* tool : { "jackd", "jack_wait" })
            if (! toolAvailable (tool))
                missing.add (juce::String ("the tool '") + tool + "'");

        if (findAlsaJackPlugin() == juce::File())
            missing.add ("ALSA's jack plugin (libasound_module_pcm_jack.so)");

        return missing.joinIntoString (", ");
    }

    juce::Result JackCapture::start (int timeoutMs)
    {
        // A second start neither rewrites the configuration nor restarts the server.
        if (isRunning())
            return juce::Result::ok();

        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return juce::Result::fail ("cannot create " + folder.getFullPathName());

        // The file PCM takes 16-bit stereo at the server's rate, so that what a
        // program plays in that format lands in the file unchanged; the jack PCM
        // takes only floats, so a second plug converts after the file.
        const auto config = "</usr/share/alsa/alsa.conf>\n"
                            "pcm.!default {\n"
                            "    type plug\n"
                            "    slave { pcm \"capture_file\" format S16_LE rate " + std::to_string (sampleRate) + " channels 2 }\n"
                            "}\n"
                            "pcm.capture_file {\n"
                            "    type file\n"
                            "    slave.pcm \"to_jack\"\n"
                            "    file " + quoted (getCaptureFile()) + "\n"
                            "    format \"wav\"\n"
                            "}\n"
                            "pcm.to_jack {\n"
                            "    type plug\n"
                            "    slave.pcm \"jack_server\"\n"
                            "}\n"
                            "pcm.jack_server {\n"
                            "    type jack\n"
                            "    playback_ports { 0 system:playback_1 1 system:playback_2 }\n"
                            "}\n";

        // getEnvironment points ALSA_CONFIG_PATH at this file; the configuration includes the
        // system alsa.conf first, and its pcm.!default then replaces the default PCM defined
        // there.
        if (! getAlsaConfigFile().replaceWithText (config))
            return juce::Result::fail ("cannot write " + getAlsaConfigFile().getFullPathName());

        // Removes an earlier run's capture, so readCapture never sees stale audio and reports that
        // the device was never opened when the program plays nothing.
        getCaptureFile().deleteFile();

        // Everything the child needs is made before the fork: between fork and
        // exec only async-signal-safe calls are allowed.
        std::vector<std::string> arguments { "jackd", "-n", serverName.toStdString(), "--no-realtime",
                                             "-d", "dummy", "-r", std::to_string (sampleRate),
                                             "-p", std::to_string (periodFrames) };
        // The parent's variables minus any JACK_DEFAULT_SERVER, then this server's name, so the
        // child sees exactly one such variable.
        std::vector<std::string> variables;

        // 20 is the length of "JACK_DEFAULT_SERVER=", so only that exact variable is dropped.
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::strncmp (*entry, "JACK_DEFAULT_SERVER=", 20) != 0)
                variables.emplace_back (*entry);

        variables.push_back ("JACK_DEFAULT_SERVER=" + serverName.toStdString());

        // These pointers point into the strings of arguments and variables, which must not change
        // size after this or the pointers dangle.
        std::vector<char*> argv, envp;

        for (auto& argument : arguments)
            argv.push_back (argument.data());

        for (auto& variable : variables)
            envp.push_back (variable.data());

        // execvpe needs both arrays ended by a null pointer.
        argv.push_back (nullptr);
        envp.push_back (nullptr);

        // Converted before the fork, so the child needs no allocation to open the file.
        const auto outputPath = getServerOutputFile().getFullPathName().toStdString();
        // Kept so the child can tell whether its parent is still the test process.
        const auto parent = getpid();
        const auto child = fork();

        // No child exists here, so serverPid stays as it was.
        if (child < 0)
            return juce::Result::fail ("cannot start jackd: fork failed");

        if (child == 0)
        {
            // Killed with the test process should that die without stopping it.
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);

            // If the parent died before prctl took effect, the child has already been reparented
            // and the death signal would never come, so it exits instead.
            if (getppid() != parent)
                _exit (127);

            // jackd's output goes to the file that a failed start quotes; if the open fails, the
            // child keeps the test process's streams.
            const auto output = ::open (outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

            if (output >= 0)
            {
                ::dup2 (output, STDOUT_FILENO);
                ::dup2 (output, STDERR_FILENO);
                ::close (output);
            }

            // jackd reads from /dev/null instead of the test process's input.
            const auto input = ::open ("/dev/null", O_RDONLY);

            if (input >= 0)
            {
                ::dup2 (input, STDIN_FILENO);
                ::close (input);
            }

            ::execvpe ("jackd", argv.data(), envp.data());
            // Reached only when execvpe fails; _exit skips the atexit handlers and static
            // destructors copied from the parent.
            _exit (127);
        }

        // Set at once, so a later stop or the destructor can end the child even when the wait
        // fails.
        serverPid = child;

        // jack_wait connects as a client and returns as soon as the server takes clients.
        const auto waitSeconds = juce::jmax (1, timeoutMs / 1000);
        // jack_wait takes whole seconds, at least one: 15000 ms gives 15, 500 ms gives 1; runTool
        // gets 5000 ms more, so jack_wait's own limit is meant to end first.
        const auto waited = runTool ({ "jack_wait", "-s", serverName, "-w", "-t", juce::String (waitSeconds) }, timeoutMs + 5000);

        int status = 0;
        // WNOHANG only checks whether jackd has already ended. Reaping it clears serverPid, so
        // stop never signals a pid that may have been reused.
        const auto ended = ::waitpid (serverPid, &status, WNOHANG) == serverPid;

        if (ended)
            serverPid = -1;

        // stop ends a server still running before the failure is returned, with both jack_wait's
        // and jackd's output in the message.
        if (ended || ! waited.succeeded())
        {
            stop();
            return juce::Result::fail ("the JACK server '" + serverName + "' did not come up"
                                       + (ended ? juce::String (" (jackd ended)") : juce::String())
                                       + "; jack_wait said: " + waited.output.trim()
                                       + "; jackd said: " + getServerOutputFile().loadFileAsString().trim());
        }

        return juce::Result::ok();
    }

    void JackCapture::stop()
    {
        // Also the path taken after a failed start or a second stop.
        if (serverPid <= 0)
            return;

        ::kill (serverPid, SIGTERM);
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + stopTimeoutMs;
        bool ended = false;

        // Polls every 20 ms until waitpid reaps the child or the deadline passes.
        while (! ended && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            ended = ::waitpid (serverPid, nullptr, WNOHANG) == serverPid;

            if (! ended)
                juce::Thread::sleep (20);
        }

        // Past the deadline the child is killed and waited for without a limit, so no zombie is
        // left.
        if (! ended)
        {
            ::kill (serverPid, SIGKILL);
            ::waitpid (serverPid, nullptr, 0);
        }

        serverPid = -1;
    }

    AppProcess::Environment JackCapture::getEnvironment() const
    {
        return { { "ALSA_CONFIG_PATH", getAlsaConfigFile().getFullPathName().toStdString() },
                 { "JACK_DEFAULT_SERVER", serverName.toStdString() },
                 { "JACK_NO_START_SERVER", "1" } };
    }

    CapturedAudio JackCapture::readCapture() const
    {
        return readCaptureFile (getCaptureFile());
    }

    CapturedAudio JackCapture::readCaptureFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        if (! file.existsAsFile())
            return failure ("no capture file " + file.getFullPathName() + ": the device was never opened");

        if (! file.loadFileAsData (bytes))
            return failure ("cannot read " + file.getFullPathName());

        // Bytes 0 to 3 must be RIFF and bytes 8 to 11 WAVE; the RIFF size in between is not
        // checked.
        if (! hasTag (bytes, 0, "RIFF") || ! hasTag (bytes, 8, "WAVE"))
            return failure ("the capture is not a RIFF/WAVE file (" + juce::String ((juce::int64) bytes.getSize()) + " bytes)");

        CapturedAudio result;
        int bitsPerSample = 0;
        // Chunks start after the 12-byte RIFF header; each has a 4-byte tag and a 4-byte size.
        size_t offset = 12;

        while (offset + 8 <= bytes.getSize())
        {
            const auto size = (size_t) readLittleEndian32 (bytes, offset + 4);
            const auto body = offset + 8;

            // A fmt chunk with fewer than 16 body bytes in the file is skipped like an unknown
            // chunk.
            if (hasTag (bytes, offset, "fmt ") && body + 16 <= bytes.getSize())
            {
                if (readLittleEndian16 (bytes, body) != 1)
                    return failure ("the capture is not PCM (format tag " + juce::String (readLittleEndian16 (bytes, body)) + ")");

                result.channels = readLittleEndian16 (bytes, body + 2);
                result.sampleRate = (int) readLittleEndian32 (bytes, body + 4);
                bitsPerSample = readLittleEndian16 (bytes, body + 14);
            }
            else if (hasTag (bytes, offset, "data"))
            {
                // A data chunk before any fmt chunk finds zero channels and fails here.
                if (result.channels <= 0 || bitsPerSample != 16)
                    return failure ("the capture is not 16-bit PCM with channels (" + juce::String (result.channels)
                                    + " channels, " + juce::String (bitsPerSample) + " bits)");

                // A writer that never closed the file left the sizes of its start:
                // take what is there instead.
                const auto available = bytes.getSize() - body;
                // A size of 0, or one beyond the file's end, means the sizes were never finished.
                // For stereo with size 0 and 1003 bytes available, frameBytes is 4, dataBytes is
                // 1000 and 500 samples are read.
                result.headerFinished = size > 0 && size <= available;
                const auto frameBytes = (size_t) result.channels * sizeof (juce::int16);
                const auto dataBytes = (result.headerFinished ? size : available) / frameBytes * frameBytes;

                result.samples.resize (dataBytes / sizeof (juce::int16));

                for (size_t i = 0; i < result.samples.size(); ++i)
                    result.samples[i] = (juce::int16) readLittleEndian16 (bytes, body + i * sizeof (juce::int16));

                result.ok = true;
                return result;
            }

            // Chunk bodies are padded to even length: a 5-byte chunk's successor starts at body +
            // 6.
            offset = body + size + (size & 1);
        }

        // Also reached when the chunks end, or run past the file, before any data chunk.
        return failure ("the capture has no data chunk");
    }
}
