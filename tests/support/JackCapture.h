#pragma once

#include "AppProcess.h"
#include "TestSupport.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>
#include <vector>

namespace wavebay::test
{
    /** What the capture WAV holds: interleaved 16-bit samples. */
    struct CapturedAudio
    {
        bool ok = false;
        juce::String error;                 ///< why nothing could be read, when not ok
        int channels = 0;
        int sampleRate = 0;
        bool headerFinished = false;        ///< the writer closed the file and set its sizes
        std::vector<juce::int16> samples;   ///< frames * channels, interleaved

        juce::int64 getNumFrames() const noexcept { return channels > 0 ? (juce::int64) samples.size() / channels : 0; }
        juce::int16 sample (juce::int64 frame, int channel) const { return samples[(size_t) (frame * channels + channel)]; }
        double getSeconds() const noexcept { return sampleRate > 0 ? (double) getNumFrames() / sampleRate : 0.0; }
    };

    /**
        A sound device for a program under test, without sound hardware, that
        runs at real-time pace and records what is played.

        A JACK server with the dummy driver (48 kHz, 512-frame periods), under a
        name of its own so that parallel tests never share one, keeps the pace.
        An ALSA configuration makes the default PCM a chain

            plug -> file (capture WAV, S16_LE, 48000 Hz, 2 channels) -> plug -> jack

        so that a program which opens "default" at 48 kHz is paced by the server
        while ALSA writes every frame it plays to the capture file. The program
        gets the chain through the variables of getEnvironment().

        The server is stopped at destruction, also when a test fails, and it is
        killed with the test process if that dies first.
    */
    class JackCapture
    {
    public:
        /** The capture runs in the folder: the ALSA configuration, the capture
            WAV and the server's output are kept there.
        */
        explicit JackCapture (const juce::File& folder);
        ~JackCapture();

        /** The frame rate of the server and of the capture file. */
        static constexpr int sampleRate = 48000;

        /** True when jackd, jack_wait and ALSA's jack plugin are installed. */
        static bool isAvailable();

        /** What is missing when isAvailable() is false, for the skip message. */
        static juce::String whatIsMissing();

        /** Writes the ALSA configuration, starts the server and waits until it
            takes clients. Fails with the server's output when it does not come up.
        */
        juce::Result start (int timeoutMs = 15000);

        /** Stops the server (a no-op when it is not running). */
        void stop();

        bool isRunning() const noexcept { return serverPid > 0; }

        /** The variables that route a program's default ALSA output through the
            capture: ALSA_CONFIG_PATH, JACK_DEFAULT_SERVER, and JACK_NO_START_SERVER
            so that the program never starts a server of its own.
        */
        AppProcess::Environment getEnvironment() const;

        const juce::String& getServerName() const noexcept { return serverName; }
        juce::File getCaptureFile() const { return folder.getChildFile ("capture.wav"); }
        juce::File getAlsaConfigFile() const { return folder.getChildFile ("asound.conf"); }
        juce::File getServerOutputFile() const { return folder.getChildFile ("jackd-output.txt"); }

        /** Reads the capture WAV. ALSA sets its sizes when the device closes; a
            file whose writer was killed still has the sizes of its start, and
            then everything up to the end of the file (whole frames) is taken.
        */
        CapturedAudio readCapture() const;

        /** Reads a 16-bit PCM WAV written by ALSA's file plugin (see readCapture). */
        static CapturedAudio readCaptureFile (const juce::File& file);

    private:
        juce::File folder;
        juce::String serverName;
        pid_t serverPid = -1;

        JUCE_DECLARE_NON_COPYABLE (JackCapture)
    };
}

/** Skips the test, saying why, when the JACK server or ALSA's jack plugin is missing. */
#define WAVEBAY_SKIP_WITHOUT_JACK()                                                                    \
    if (! wavebay::test::JackCapture::isAvailable())                                                   \
        GTEST_SKIP() << "needs a JACK server and ALSA's jack plugin for real-time audio without sound " \
                        "hardware (" << wavebay::test::JackCapture::whatIsMissing()                     \
                     << "; apt-get install jackd2 libasound2-plugins, as the README's test command does)"
