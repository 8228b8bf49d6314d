// Plays recordings through the real program: it runs as a separate process
// whose default ALSA output is paced by a JACK dummy server and recorded to a
// WAV file; a real double click in its file list starts playback, and the
// recording is compared sample by sample with the file that was played.

#include "support/AppProcess.h"
#include "support/AppRun.h"
#include "support/Decoders.h"
#include "support/JackCapture.h"
#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <cmath>
#include <limits>
#include <set>

using namespace wavebay::test;

namespace
{
    // The time the list may take to show the row with its audio details, and
    // the program to start playing after the double click.
    constexpr int rowTimeoutMs = 20000;
    constexpr int playStartTimeoutMs = 15000;

    // Silence captured after the recording's end before the program is closed:
    // proof that nothing more (a repeat, a loop) follows.
    constexpr double trailingSilenceSeconds = 1.0;

    // A mono recording plays in the centre, this gain on both sides.
    constexpr float centreGain = 0.70710677f;

    const AppRun::Program program { juce::File (WAVEBAY_APP_PATH), WAVEBAY_APP_PRELOAD };

    //==============================================================================
    // The number of different colours in a part of an image: a row with its
    // texts drawn shows many, an empty one few.
    size_t coloursIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        std::set<juce::uint32> colours;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                colours.insert (image.getPixelAt (x, y).getARGB());

        return colours.size();
    }

    //==============================================================================
    // The stereo frames the player should send to the device for a recording:
    // 16-bit values, left and right.
    struct ExpectedFrames
    {
        std::vector<int> left, right;

        size_t size() const noexcept { return left.size(); }
    };

    ExpectedFrames expectedOutputOf (const DecodedAudio& decoded)
    {
        ExpectedFrames expected;
        const auto frames = (size_t) decoded.frames;
        expected.left.resize (frames);
        expected.right.resize (frames);

        // The decoder scales 16-bit samples by 1/32768, which is exact; the player
        // works in floats, so the mono gain is applied to the float value.
        for (size_t i = 0; i < frames; ++i)
        {
            const auto* frame = decoded.samples.data() + i * (size_t) decoded.channels;

            if (decoded.channels == 1)
            {
                const auto value = (int) std::lround ((double) (frame[0] * centreGain) * 32768.0);
                expected.left[i] = expected.right[i] = value;
            }
            else
            {
                expected.left[i] = (int) std::lround ((double) frame[0] * 32768.0);
                expected.right[i] = (int) std::lround ((double) frame[1] * 32768.0);
            }
        }

        return expected;
    }

    juce::int64 firstSoundingFrame (const CapturedAudio& capture, juce::int64 from = 0)
    {
        for (auto frame = from; frame < capture.getNumFrames(); ++frame)
            for (int channel = 0; channel < capture.channels; ++channel)
                if (capture.sample (frame, channel) != 0)
                    return frame;

        return -1;
    }

    //==============================================================================
    // What sndfile-info reads of a file's broadcast chunk, a line per field
    // ("Description : ...", "Time ref : 0x... (... seconds)", ...).
    juce::StringArray broadcastFields (const juce::File& file)
    {
        const auto info = runTool ({ "sndfile-info", "--broadcast", file.getFullPathName() }, 20000);
        juce::StringArray fields;

        if (! info.succeeded())
            return fields;

        for (const auto& line : juce::StringArray::fromLines (info.output))
            if (line.containsChar (':') && ! line.startsWith ("File") && ! line.startsWith ("Length"))
                fields.add (line.trimEnd());

        return fields;
    }

    // The time reference sndfile-info reads, in frames; -1 when there is none.
    juce::int64 timeReferenceOf (const juce::StringArray& fields)
    {
        for (const auto& field : fields)
            if (field.startsWith ("Time ref"))
                return field.fromFirstOccurrenceOf ("0x", false, false).upToFirstOccurrenceOf (" ", false, false).getHexValue64();

        return -1;
    }

    // The number of frames sox reads in a file; -1 when it cannot.
    juce::int64 soxFrames (const juce::File& file)
    {
        const auto info = runTool ({ "sox", "--i", "-s", file.getFullPathName() }, 20000);
        return info.succeeded() ? info.output.trim().getLargeIntValue() : -1;
    }

    // True when frames [from, from + count) of a equal frames [at, at + count) of b, sample by sample.
    bool sameFrames (const DecodedAudio& a, juce::int64 from, const DecodedAudio& b, juce::int64 at, juce::int64 count)
    {
        if (a.channels != b.channels || from < 0 || at < 0 || from + count > a.frames || at + count > b.frames)
            return false;

        const auto channels = (size_t) a.channels;
        return std::equal (a.samples.begin() + (std::ptrdiff_t) ((size_t) from * channels),
                           a.samples.begin() + (std::ptrdiff_t) ((size_t) (from + count) * channels),
                           b.samples.begin() + (std::ptrdiff_t) ((size_t) at * channels));
    }

    // The first frame where two decodes differ, or the shorter length.
    juce::int64 firstDifference (const DecodedAudio& a, const DecodedAudio& b)
    {
        const auto frames = juce::jmin (a.frames, b.frames);

        for (juce::int64 frame = 0; frame < frames; ++frame)
            if (! sameFrames (a, frame, b, frame, 1))
                return frame;

        return frames;
    }

    // Where the waveform of the editor's first lane is drawn in a shot of the
    // window: from the x of the recording's start to the x of its end (the
    // view at its first zoom shows the whole recording).
    juce::Range<int> waveformSpan (const juce::Image& shot, int laneY)
    {
        const auto waveform = juce::Colour (0xff20a685);
        auto first = -1, last = -1;

        for (int x = 0; x < shot.getWidth(); ++x)
        {
            for (int y = laneY - 20; y <= laneY + 20; ++y)
            {
                if (shot.getPixelAt (x, y) == waveform)
                {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }

        return { first, last + 1 };
    }

    //==============================================================================
    class PlaybackEndToEnd : public testing::Test
    {
    protected:
        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            WAVEBAY_SKIP_WITHOUT_JACK();

            if (! corpus.isDirectory())
                GTEST_SKIP() << "the shared corpus (../shared/corpus/generated, or WAVEBAY_SHARED_DIR) is absent: "
                                "this test plays its recordings";

            ASSERT_TRUE (program.executable.existsAsFile()) << program.executable.getFullPathName();
            ASSERT_TRUE (RealInput::isAvailable()) << "the X server has no XTEST extension";
            home.createDirectory();
        }

        // The settings of a user who keeps the library folder, plays each
        // recording once, and chose the ALSA default device at 48 kHz.
        void writeSettings()
        {
            juce::XmlElement settings ("PROPERTIES");
            auto* libraryValue = settings.createNewChildElement ("VALUE");
            libraryValue->setAttribute ("name", "Library");
            libraryValue->createNewChildElement ("FolderTreeList")->createNewChildElement ("Path")->addTextElement (library.getFullPathName());

            auto* loop = settings.createNewChildElement ("VALUE");
            loop->setAttribute ("name", "PlayerLoop");
            loop->setAttribute ("val", "0");

            auto* device = settings.createNewChildElement ("VALUE");
            device->setAttribute ("name", "DeviceState");
            auto* setup = device->createNewChildElement ("DEVICESETUP");
            setup->setAttribute ("deviceType", "ALSA");
            setup->setAttribute ("audioOutputDeviceName", "default");
            setup->setAttribute ("audioDeviceRate", JackCapture::sampleRate);
            setup->setAttribute ("audioDeviceBufferSize", 512);

            settingsFolderIn (home).createDirectory();
            ASSERT_TRUE (settings.writeTo (settingsFolderIn (home).getChildFile ("settings.xml")));
        }

        // Writes the settings, starts the capturing device and then the
        // program on it, and gives the program's one window.
        void startWithCapture (JackCapture& jack, AppRun& run, unsigned long& window)
        {
            ASSERT_NO_FATAL_FAILURE (writeSettings());

            const auto started = jack.start();
            ASSERT_TRUE (started.wasOk()) << started.getErrorMessage();

            ASSERT_TRUE (run.start (jack.getEnvironment()));
            window = run.waitForOneWindow();
            ASSERT_NE (window, 0u) << run.outputText();
        }

        // Copies the corpus recording into the library, starts the program, double
        // clicks its row, waits until it has been played and the program has
        // quit; compares the capture with the recording.
        void playAndCompare (const juce::String& fileName, int expectedChannels)
        {
            const auto original = corpus.getChildFile (fileName);
            ASSERT_TRUE (original.existsAsFile()) << original.getFullPathName();
            ASSERT_TRUE (library.createDirectory().wasOk());
            const auto recording = library.getChildFile (fileName);
            ASSERT_TRUE (original.copyFileTo (recording));

            const auto decoded = decodeWithLibsndfile (recording);
            ASSERT_TRUE (decoded.ok) << decoded.error;
            ASSERT_EQ (decoded.channels, expectedChannels);
            ASSERT_GT (decoded.frames, 0);
            const auto expected = expectedOutputOf (decoded);
            const auto recordingFrames = (juce::int64) expected.size();

            JackCapture jack (temp.getChildFile ("jack"));
            AppRun run (program, home);
            unsigned long window = 0;
            ASSERT_NO_FATAL_FAILURE (startWithCapture (jack, run, window));

            // The device opens at start: from then on ALSA writes to the capture.
            const auto captureFile = jack.getCaptureFile();
            ASSERT_TRUE (pumpUntil ([&] { return captureFile.existsAsFile(); }, 10000))
                << "the program did not open the default ALSA device\n" << run.outputText();
            const auto deviceOpened = juce::Time::getMillisecondCounterHiRes();

            // The list shows the library folder's one recording in its first row;
            // the row takes a double click once its audio details are read, and
            // they show in the row (duration, rate, sample type, channels).
            juce::Image shot, previous;
            const auto rowShown = pumpUntil ([&]
            {
                previous = shot;
                shot = captureWindow (window);
                juce::Thread::sleep (250);
                return shot.isValid() && previous.isValid() && coloursIn (shot, firstRowDetails) > 8
                       && countDifferingPixels (shot, previous, firstRow) == 0;
            }, rowTimeoutMs);

            if (shot.isValid())
                saveScreenshot (shot, juce::File::getCurrentWorkingDirectory()
                                          .getChildFile ("screenshots/playback-" + recording.getFileNameWithoutExtension() + ".png"));

            ASSERT_TRUE (rowShown) << "the recording's row did not show in the list ("
                                   << (shot.isValid() ? "the window showed something else" : "the window could not be captured")
                                   << ")\n" << run.outputText();
            ASSERT_EQ (shot.getWidth(), 1280);
            ASSERT_EQ (shot.getHeight(), 960);

            const auto origin = windowOriginOnScreen (window);
            ASSERT_TRUE (origin.has_value());
            ASSERT_TRUE (RealInput::clickAt (*origin + firstRow.getCentre(), 2));
            const auto clicked = juce::Time::getMillisecondCounterHiRes();

            // Playing shows in the capture as its first non-zero frame; then the
            // recording's length and a second of silence are waited for.
            juce::int64 soundStart = -1;
            bool playedOut = false;
            double paceStartMs = 0.0, paceEndMs = 0.0;
            juce::int64 paceStartFrames = 0, paceEndFrames = 0;
            const auto waitDeadline = clicked + playStartTimeoutMs
                                      + 1000.0 * ((double) recordingFrames / JackCapture::sampleRate + trailingSilenceSeconds);

            while (juce::Time::getMillisecondCounterHiRes() < waitDeadline && ! run.process.waitForExit (0))
            {
                const auto live = jack.readCapture();
                const auto now = juce::Time::getMillisecondCounterHiRes();

                if (live.ok)
                {
                    if (paceStartMs == 0.0)
                    {
                        paceStartMs = now;
                        paceStartFrames = live.getNumFrames();
                    }

                    paceEndMs = now;
                    paceEndFrames = live.getNumFrames();
                }

                if (live.ok && soundStart < 0)
                    soundStart = firstSoundingFrame (live);

                if (soundStart >= 0
                    && live.getNumFrames() > soundStart + recordingFrames + (juce::int64) (trailingSilenceSeconds * JackCapture::sampleRate))
                {
                    playedOut = true;
                    break;
                }

                if (soundStart < 0 && now > clicked + playStartTimeoutMs)
                    break;

                pumpFor (100);
            }

            EXPECT_GE (soundStart, 0) << "nothing was played within " << playStartTimeoutMs / 1000
                                      << " s of the double click on the row\n" << run.outputText();
            EXPECT_TRUE (playedOut) << "the capture did not reach the end of the recording and a second beyond";

            const auto closeRequested = juce::Time::getMillisecondCounterHiRes();
            ASSERT_TRUE (run.closeWindowAndWait()) << run.outputText();
            const auto exited = juce::Time::getMillisecondCounterHiRes();
            EXPECT_EQ (run.process.getTermSignal(), 0) << run.outputText();
            EXPECT_EQ (run.process.getExitCode(), 0) << run.outputText();

            // The device closed at quit: ALSA has finished the file.
            const auto capture = jack.readCapture();
            ASSERT_TRUE (capture.ok) << capture.error;
            EXPECT_TRUE (capture.headerFinished) << "the capture's header was not finished: the device was not closed";
            ASSERT_EQ (capture.channels, 2);
            ASSERT_EQ (capture.sampleRate, JackCapture::sampleRate);

            const auto seconds = capture.getSeconds();
            std::cout << "[ figures  ] " << fileName << ": capture " << capture.getNumFrames() << " frames ("
                      << seconds << " s) in " << (exited - deviceOpened) / 1000.0 << " s from the device's opening to the exit ("
                      << (closeRequested - deviceOpened) / 1000.0 << " s to the close request)" << std::endl;

            if (paceEndMs > paceStartMs + 1000.0)
            {
                const auto pace = (double) (paceEndFrames - paceStartFrames) / JackCapture::sampleRate / ((paceEndMs - paceStartMs) / 1000.0);
                std::cout << "[ figures  ] pace while running: " << pace << " x real time over "
                          << (paceEndMs - paceStartMs) / 1000.0 << " s" << std::endl;
                EXPECT_NEAR (pace, 1.0, 0.1) << "the device was not paced in real time";
            }

            compare (capture, expected);
        }

        // The capture holds silence, then every frame of the recording once, in
        // order, exact to 1 LSB, then silence to the end.
        void compare (const CapturedAudio& capture, const ExpectedFrames& expected)
        {
            const auto total = (juce::int64) expected.size();
            const auto captureStart = firstSoundingFrame (capture);
            ASSERT_GE (captureStart, 0) << "the capture is silent";

            juce::int64 expectedStart = 0;

            while (expectedStart < total && expected.left[(size_t) expectedStart] == 0 && expected.right[(size_t) expectedStart] == 0)
                ++expectedStart;

            ASSERT_LT (expectedStart, total) << "the recording is silent";

            // Where frame 0 of the recording lies in the capture: near the first
            // sounding frame, wherever the closest match over the first
            // tenth of a second is (a near-zero first sample may round to 0).
            const auto differenceAt = [&] (juce::int64 offset, juce::int64 frame)
            {
                const auto position = offset + frame;

                if (position < 0 || position >= capture.getNumFrames())
                    return 65536;

                return juce::jmax (std::abs (capture.sample (position, 0) - expected.left[(size_t) frame]),
                                   std::abs (capture.sample (position, 1) - expected.right[(size_t) frame]));
            };

            juce::int64 offset = -1;
            juce::int64 bestScore = std::numeric_limits<juce::int64>::max();
            const auto window = juce::jmin (total, (juce::int64) JackCapture::sampleRate / 10);
            constexpr int searchFrames = 16;

            for (auto candidate = captureStart - expectedStart - searchFrames; candidate <= captureStart - expectedStart + searchFrames; ++candidate)
            {
                if (candidate < 0)
                    continue;

                juce::int64 score = 0;

                for (juce::int64 frame = 0; frame < window; ++frame)
                    score += differenceAt (candidate, frame);

                if (score < bestScore)
                {
                    bestScore = score;
                    offset = candidate;
                }
            }

            ASSERT_GE (offset, 0);
            ASSERT_LE (offset + total, capture.getNumFrames()) << "the capture ends within the recording";

            // Frame by frame: the largest difference and where the first bad frame is.
            int maxDifference = 0;
            juce::int64 badFrames = 0, firstBad = -1;

            for (juce::int64 frame = 0; frame < total; ++frame)
            {
                const auto difference = differenceAt (offset, frame);
                maxDifference = juce::jmax (maxDifference, difference);

                if (difference > 1)
                {
                    if (firstBad < 0)
                        firstBad = frame;

                    ++badFrames;
                }
            }

            const auto afterEnd = firstSoundingFrame (capture, offset + total);
            const auto trailing = capture.getNumFrames() - (offset + total);

            std::cout << "[ figures  ] leading silence " << offset << " frames (" << (double) offset / JackCapture::sampleRate
                      << " s); " << total << " frames compared, max difference " << maxDifference << " LSB, "
                      << badFrames << " frames off by more than 1 LSB; " << trailing << " frames after the end ("
                      << (double) trailing / JackCapture::sampleRate << " s), "
                      << (afterEnd < 0 ? juce::String ("all silent") : "sound again at frame " + juce::String (afterEnd - offset - total))
                      << std::endl;

            EXPECT_EQ (badFrames, 0) << "first frame off by more than 1 LSB: recording frame " << firstBad << " (capture "
                                     << capture.sample (offset + juce::jmax ((juce::int64) 0, firstBad), 0) << ", "
                                     << capture.sample (offset + juce::jmax ((juce::int64) 0, firstBad), 1) << "; expected "
                                     << expected.left[(size_t) juce::jmax ((juce::int64) 0, firstBad)] << ", "
                                     << expected.right[(size_t) juce::jmax ((juce::int64) 0, firstBad)] << ")";
            EXPECT_LE (maxDifference, 1);
            EXPECT_EQ (afterEnd, -1) << "sound after the recording's end: " << (afterEnd - offset - total)
                                     << " frames past it (played again, or a part repeated)";
            EXPECT_GE ((double) trailing / JackCapture::sampleRate, trailingSilenceSeconds * 0.9)
                << "too little silence after the end to tell that playback stopped";
        }

        // The first row of the list, in window coordinates, and the part of it
        // that shows the audio details (duration to channels). The window's
        // layout at the first start (1280 x 960): the folder tree 200 wide on
        // the left; on the right the player's drawer 200 high at the top, then
        // the list's filter bar, rename bar, column header and rows.
        const juce::Rectangle<int> firstRow { 206, 350, 750, 18 };
        const juce::Rectangle<int> firstRowDetails { 560, 350, 400, 18 };

        const juce::File corpus = sharedFolder() == juce::File() ? juce::File() : sharedFolder().getChildFile ("corpus/generated");
        TemporaryFolder temp;
        juce::File home = temp.getChildFile ("home");
        juce::File library = temp.getChildFile ("Library");
    };
}

// A 16-bit 48 kHz stereo recording: left plays channel 0, right channel 1, unchanged.
TEST_F (PlaybackEndToEnd, DoubleClickPlaysAStereoRecordingOnceExactly)
{
    playAndCompare ("wav_s16_stereo_48k_ffmpeg.wav", 2);
}

// A 16-bit 48 kHz mono recording plays in the centre, at 0.70710677 on both sides.
TEST_F (PlaybackEndToEnd, DoubleClickPlaysAMonoRecordingInTheCentre)
{
    playAndCompare ("wav_info_s16_mono_48k_ffmpeg.wav", 1);
}

// The whole way through the real program, by mouse and keys only: the folder
// chosen in the tree, a broadcast WAV with a time reference played by a double
// click, a stretch of it selected in the waveform and deleted, saved with
// Ctrl+S; then its head trimmed with the time kept, and saved again. After
// each save the file on disk is read with sox and sndfile-info.
TEST_F (PlaybackEndToEnd, EditsAndSavesABroadcastWaveKeepingItsTimeReference)
{
    WAVEBAY_SKIP_WITHOUT_TOOL ("sox");
    WAVEBAY_SKIP_WITHOUT_TOOL ("sndfile-info");

    const juce::String fileName ("bwf_bext_s24_stereo_48k_sndfile.wav");
    const auto original = corpus.getChildFile (fileName);
    ASSERT_TRUE (original.existsAsFile()) << original.getFullPathName();
    ASSERT_TRUE (library.createDirectory().wasOk());
    const auto recording = library.getChildFile (fileName);
    ASSERT_TRUE (original.copyFileTo (recording));
    recording.setReadOnly (false);

    const auto before = decodeWithLibsndfile (recording);
    ASSERT_TRUE (before.ok) << before.error;
    const auto fieldsBefore = broadcastFields (recording);
    const auto referenceBefore = timeReferenceOf (fieldsBefore);
    ASSERT_GT (referenceBefore, 0) << fieldsBefore.joinIntoString ("\n");
    const auto expected = expectedOutputOf (before);

    JackCapture jack (temp.getChildFile ("jack"));
    AppRun run (program, home);
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE (startWithCapture (jack, run, window));

    // The layout at the first start (1280 x 960): the library folder is the
    // tree's first row; the editor's drawer is at the top right, its waveform
    // lanes below the toolbars and the ruler; the tools toolbar's fourth button
    // is "time preserved trim".
    const juce::Point<int> folderInTree { 40, 77 };
    const int laneY = 90;
    const juce::Point<int> trimButton { 678, 11 };

    // Once the window shows the list's first row in place, the folder is chosen
    // in the tree (listed again, the row comes back).
    juce::Image shot, previous;
    const auto rowShown = [&]
    {
        return pumpUntil ([&]
        {
            previous = shot;
            shot = captureWindow (window);
            juce::Thread::sleep (250);
            return shot.isValid() && previous.isValid() && coloursIn (shot, firstRowDetails) > 8 && countDifferingPixels (shot, previous, firstRow) == 0;
        }, rowTimeoutMs);
    };

    ASSERT_TRUE (rowShown()) << "the window did not show the library's recording";
    const auto origin = windowOriginOnScreen (window);
    ASSERT_TRUE (origin.has_value());
    ASSERT_TRUE (RealInput::clickAt (*origin + folderInTree));
    ASSERT_TRUE (rowShown()) << "the recording's row did not show in the list";

    // A double click plays it once (the capture is compared at the end).
    ASSERT_TRUE (RealInput::clickAt (*origin + firstRow.getCentre(), 2));
    const auto played = pumpUntil ([&]
    {
        const auto live = jack.readCapture();
        const auto start = live.ok ? firstSoundingFrame (live) : -1;
        return start >= 0 && live.getNumFrames() > start + before.frames + JackCapture::sampleRate / 2;
    }, playStartTimeoutMs + 5000);

    const auto screenshots = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
    saveScreenshot (captureWindow (window), screenshots.getChildFile ("edit-end-to-end-played.png"));
    ASSERT_TRUE (played) << "the recording was not played\n" << run.outputText();

    // The waveform shows the whole recording: its first and last pixel columns.
    const auto spanOf = [&]
    {
        juce::Range<int> span;
        pumpUntil ([&] { span = waveformSpan (captureWindow (window), laneY); return span.getLength() > 100; }, 10000);
        return span;
    };
    const auto xForFraction = [] (juce::Range<int> span, double fraction)
    {
        return span.getStart() + juce::roundToInt (fraction * (span.getLength() - 1));
    };

    const auto span = spanOf();
    ASSERT_GT (span.getLength(), 100) << "no waveform in the editor";
    const auto framesPerPixel = (double) before.frames / (span.getLength() - 1);

    // Drag from 30 % to 50 % of the recording, press Delete.
    const auto fromX = xForFraction (span, 0.3), toX = xForFraction (span, 0.5);
    ASSERT_TRUE (RealInput::dragFromTo (*origin + juce::Point<int> (fromX, laneY), *origin + juce::Point<int> (toX, laneY)));
    pumpFor (300);
    ASSERT_TRUE (RealInput::pressKey (0xffff));   // XK_Delete
    pumpFor (1000);

    // Ctrl+S asks first; Return answers "Save". The file is rewritten in place.
    const auto savedAfter = [&] (juce::int64 framesBefore)
    {
        return pumpUntil ([&] { const auto frames = soxFrames (recording); return frames > 0 && frames != framesBefore; }, 20000);
    };

    ASSERT_TRUE (RealInput::pressKey ('s', "ctrl"));
    pumpFor (1000);
    ASSERT_TRUE (RealInput::pressKey (0xff0d));   // XK_Return
    ASSERT_TRUE (savedAfter (before.frames)) << "the file was not saved\n" << run.outputText();
    pumpFor (500);

    const auto afterDelete = decodeWithLibsndfile (recording);
    ASSERT_TRUE (afterDelete.ok) << afterDelete.error;
    EXPECT_EQ (soxFrames (recording), afterDelete.frames);

    // It is the original less one stretch: the same up to the cut, the same after it.
    const auto cutStart = firstDifference (before, afterDelete);
    const auto removed = before.frames - afterDelete.frames;
    EXPECT_TRUE (sameFrames (afterDelete, 0, before, 0, cutStart));
    EXPECT_TRUE (sameFrames (afterDelete, cutStart, before, cutStart + removed, afterDelete.frames - cutStart))
        << "the frames after the cut are not the original's";

    // And the stretch is the one dragged over, to a pixel or two.
    const auto expectedStart = 0.3 * (double) before.frames, expectedLength = 0.2 * (double) before.frames;
    EXPECT_NEAR ((double) cutStart, expectedStart, 2.0 * framesPerPixel);
    EXPECT_NEAR ((double) removed, expectedLength, 3.0 * framesPerPixel);

    // Every broadcast field is kept, the time reference with it.
    EXPECT_EQ (broadcastFields (recording).joinIntoString ("\n"), fieldsBefore.joinIntoString ("\n"));

    // The head trimmed with the time kept: dragged from the plot's margin (the
    // recording's start) to a fifth of it, trimmed with the toolbar button.
    const auto span2 = spanOf();
    ASSERT_GT (span2.getLength(), 100);
    const auto framesPerPixel2 = (double) afterDelete.frames / (span2.getLength() - 1);
    ASSERT_TRUE (RealInput::dragFromTo (*origin + juce::Point<int> (span2.getStart() - 4, laneY),
                                        *origin + juce::Point<int> (xForFraction (span2, 0.2), laneY)));
    pumpFor (300);
    ASSERT_TRUE (RealInput::clickAt (*origin + trimButton));
    pumpFor (1000);
    ASSERT_TRUE (RealInput::pressKey ('s', "ctrl"));
    pumpFor (1000);
    ASSERT_TRUE (RealInput::pressKey (0xff0d));
    ASSERT_TRUE (savedAfter (afterDelete.frames)) << "the trimmed file was not saved\n" << run.outputText();
    pumpFor (500);

    const auto afterTrim = decodeWithLibsndfile (recording);
    ASSERT_TRUE (afterTrim.ok) << afterTrim.error;
    const auto trimmed = afterDelete.frames - afterTrim.frames;
    EXPECT_NEAR ((double) trimmed, 0.2 * (double) afterDelete.frames, 2.0 * framesPerPixel2);
    EXPECT_TRUE (sameFrames (afterTrim, 0, afterDelete, trimmed, afterTrim.frames)) << "the trim took other frames than the head";

    const auto fieldsAfterTrim = broadcastFields (recording);
    EXPECT_EQ (timeReferenceOf (fieldsAfterTrim), referenceBefore + trimmed)
        << "the time reference must move by exactly the trimmed frames\n" << fieldsAfterTrim.joinIntoString ("\n");

    // The other fields stay as they were.
    EXPECT_EQ (fieldsAfterTrim.size(), fieldsBefore.size());

    for (const auto& field : fieldsBefore)
    {
        if (! field.startsWith ("Time ref"))
        {
            EXPECT_TRUE (fieldsAfterTrim.contains (field)) << field;
        }
    }

    std::cout << "[ figures  ] deleted frames " << cutStart << " to " << cutStart + removed << " (" << removed
              << "), then trimmed " << trimmed << " frames from the head; time reference " << referenceBefore << " -> "
              << timeReferenceOf (fieldsAfterTrim) << std::endl;

    saveScreenshot (captureWindow (window), screenshots.getChildFile ("edit-end-to-end-saved.png"));

    // Saved, so it quits without asking; the capture holds the one playing.
    ASSERT_TRUE (run.closeWindowAndWait()) << run.outputText();
    EXPECT_EQ (run.process.getExitCode(), 0) << run.outputText();
    const auto capture = jack.readCapture();
    ASSERT_TRUE (capture.ok) << capture.error;
    compare (capture, expected);
}
