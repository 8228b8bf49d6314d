/*
 * Tests the edit engine's three background jobs: the ramp, which writes a range of a cut list
 * times a running gain as new temporary material; the peak detection over a range; and the render
 * of a cut list into one file or a multi-mono set. Each test builds sources from float WAVs in its
 * own temporary folder and runs a job on its thread without the progress dialog. It then compares
 * what it reads back, frame by frame or bit for bit, with what the list holds. The crash tests run
 * this same program again as a child process, passing their job through environment variables, so
 * that a render can hit a file size limit or be killed part-way. Every fixture points TMPDIR into
 * its own folder, and tests check that no temporary or hidden files remain.
 */
#include "formats/AppAudioFormats.h"
#include "formats/WavAudioFormat.h"
#include "edit/WaveCutListCreateRampedWorker.h"
#include "edit/WaveCutListPeakDetectWorker.h"
#include "edit/WaveCutListRenderWorker.h"
#include "edit/WaveSourceFileImpl.h"
#include "edit/WaveTempFiles.h"

#include "EditTestFiles.h"

#include "support/ScriptedUIBehaviour.h"
#include "support/TestSupport.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using wavebay::test::pumpUntil;
    using wavebay::test::ScopedEnvironmentVariable;
    using wavebay::test::TemporaryFolder;

    // Environment of the child process that renders for the crash tests.
    constexpr const char* childSourceVariable = "WAVEBAY_RENDER_CHILD_SOURCE";
    // Full path of the file the child renders into; the parent checks it is unchanged afterwards.
    constexpr const char* childTargetVariable = "WAVEBAY_RENDER_CHILD_TARGET";
    // How many times the child appends the whole source to its list, read with getIntValue; it
    // sets how long the render takes and how large its output grows.
    constexpr const char* childRepeatVariable = "WAVEBAY_RENDER_CHILD_REPEAT";
    // File size limit in bytes for the child; the child applies one only when the parsed value is
    // above zero, so "0" renders without a limit.
    constexpr const char* childFileSizeLimitVariable = "WAVEBAY_RENDER_CHILD_FSIZE";
    // Path where the child writes its job's result text, for the parent to compare after the child
    // exits.
    constexpr const char* childResultVariable = "WAVEBAY_RENDER_CHILD_RESULT";

    using wavebay::edit_test::bytesOf;
    using wavebay::edit_test::Generator;
    using wavebay::edit_test::writeFloatWav;

    // A signal that differs in every frame and channel and stays inside ±1.
    float testSignal (int channel, int frame)
    {
        // The modulo gives 0..1998, so values run from -0.999 to 0.999. For example, channel 0,
        // frame 0 gives (0 - 999) / 1000 = -0.999, and channel 1, frame 0 gives (101 - 999) / 1000
        // = -0.898. The pattern repeats every 1999 frames.
        return (float) (((frame * 37 + channel * 101) % 1999) - 999) / 1000.0f;
    }

    // Every frame of a source or file set, read through the program's source.
    juce::AudioBuffer<float> readAll (juce::AudioFormatManager& formats, const juce::Array<juce::File>& files)
    {
        // Going through the program's own source means a multi-mono set of several files comes
        // back as one buffer with one channel per file.
        WaveSourceFileImpl source (formats, files, false);
        const auto channels = source.getFormat().numChannels;
        const auto length = (int) source.getLengthInSamples();
        // At least one channel, so the buffer can be built even when the source has no readable
        // format; the size is corrected below.
        juce::AudioBuffer<float> buffer (juce::jmax (1, channels), length);
        buffer.clear();

        // With no reader or no frames the buffer stays all zeros and no read is attempted.
        if (source.getReader() != nullptr && length > 0)
        {
            // A failed read counts as a test failure but still returns the buffer, so the caller's
            // size checks report as well.
            EXPECT_TRUE (source.read (buffer.getArrayOfWritePointers(), channels, 0, length));
        }

        // An unreadable source yields an empty buffer rather than one silent channel.
        if (channels < 1)
            buffer.setSize (0, 0);

        // The caller owns the returned buffer of channels by frames.
        return buffer;
    }

    // Every frame of a cut list, read through its own sources.
    juce::AudioBuffer<float> readAll (const WaveCutList& list)
    {
        // The channel count comes from the first segment alone, so every segment's source must
        // have that many channels; an empty list gives a buffer of no channels and no frames.
        const auto channels = list.isEmpty() ? 0 : list.getSegments().front().source->getFormat().numChannels;
        // The buffer holds the whole list: its total length, the sum of the segment lengths.
        juce::AudioBuffer<float> buffer (channels, (int) list.getTotalLength());
        buffer.clear();
        // Write position in the buffer, in frames, where the next segment starts.
        auto position = 0;

        for (const auto& segment : list.getSegments())
        {
            // Pointers into the buffer offset by the frames already written, so each segment lands
            // right after the previous one. For example, after a 500-frame segment the next one
            // starts at frame 500.
            std::vector<float*> pointers;

            for (int c = 0; c < channels; ++c)
                pointers.push_back (buffer.getWritePointer (c, position));

            // The read starts at the segment's start in its source's own frames, not at its place
            // in the list.
            EXPECT_TRUE (segment.source->read (pointers.data(), channels, segment.range.start, (int) segment.getLength()));
            // Advance by exactly what this segment holds so the list reads back without a gap.
            position += (int) segment.getLength();
        }

        return buffer;
    }

    // The names in a folder that start with a dot: what a render keeps hidden.
    juce::StringArray hiddenNamesIn (const juce::File& folder)
    {
        juce::StringArray names;

        // Not recursive: only the folder's direct entries, both files and directories, are listed.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().startsWithChar ('.'))
                names.add (entry.getFile().getFileName());

        return names;
    }

    // Waits for a worker's finish on the message thread.
    struct FinishListener final : public AsyncProgressWorker::Listener
    {
        // Start and status are ignored; only the finish matters to the wait below.
        void workerDidStart (AsyncProgressWorker*) override {}
        void workerStatusChanged (AsyncProgressWorker*, const juce::String&) override {}
        // Set when the worker reports its finish, which the wait below polls on the calling
        // thread.
        void workerDidFinish (AsyncProgressWorker*) override { finished = true; }

        // Stays false until the finish arrives, so the wait cannot end early.
        bool finished = false;
    };

    // Runs a job without the progress dialog, as the dialog would start it,
    // and returns its result text.
    juce::String runWithoutDialog (AsyncProgressWorker& worker,
                                   const std::function<void()>& whileRunning = {})
    {
        // Lives on this stack frame, so it must be removed from the worker before returning.
        FinishListener listener;
        worker.addListener (&listener);
        // Announce the start before the thread runs, the same order in which the dialog starts a
        // job.
        worker.notifyDidStart();
        // From here the job runs on its own thread while this thread goes on.
        worker.startThread();

        // An optional step run on the test thread while the job works, such as watching progress
        // or cancelling.
        if (whileRunning != nullptr)
            whileRunning();

        // Pumps until the listener has seen the finish; if the limit passes first the test fails,
        // and the text is still returned.
        EXPECT_TRUE (pumpUntil ([&listener] { return listener.finished; }, 300000));
        // Detach the listener before it goes out of scope.
        worker.removeListener (&listener);
        // The tests treat an empty text as success and read any other text as the failure's
        // reason.
        return worker.getResultText();
    }

    // The files of the edit engine's private temporary folder.
    int numTempFiles()
    {
        // Only files are counted, not subfolders; the tests expect zero once nothing holds
        // temporary material.
        return getWaveTempFolder().getNumberOfChildFiles (juce::File::findFiles, "*");
    }

    /** Runs this test program again, in a child process that renders the
        environment's list (see RenderChild below).
    */
    pid_t spawnRenderChild()
    {
        // The child is this same test executable.
        const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        // Copied into std::string so that argv can hold non-const char pointers; the filter makes
        // the child run only the RenderChild test.
        std::string path (exe.toRawUTF8()), filter ("--gtest_filter=WaveCutListRenderChild.*");
        // argv must end with a null pointer.
        std::vector<char*> argv { path.data(), filter.data(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The child's standard output goes to /dev/null so its test report does not mix with the
        // parent's; standard error is left as it is.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

        pid_t pid = -1;
        // Passing environ hands the child the variables the parent test has just set, which is how
        // it learns its job.
        const auto error = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
        // The file actions are destroyed whether or not the spawn worked.
        posix_spawn_file_actions_destroy (&actions);
        // posix_spawn returns an error number rather than setting errno; -1 tells the caller no
        // child exists.
        return error == 0 ? pid : -1;
    }

    // Waits for a child's end; its wait status, or -1 when it did not end in time.
    int waitForChild (pid_t pid, int timeoutMs)
    {
        // The deadline is in milliseconds on the high-resolution counter.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        // Polls without blocking, so an endless child cannot hang the test.
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            int status = 0;

            // With WNOHANG, waitpid returns 0 while the child still runs and the pid once it has
            // ended and been reaped.
            if (waitpid (pid, &status, WNOHANG) == pid)
                return status;

            // A short sleep between polls so the loop does not spin at full speed.
            juce::Thread::sleep (5);
        }

        // On timeout the child is killed and then reaped with a blocking wait, so no zombie
        // process is left.
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        // -1 is not a status from an exited child, so the caller's WIFEXITED check fails.
        return -1;
    }

    class WaveCutListWorkersTest : public testing::Test
    {
    protected:
        // Runs after the members below are built, so TMPDIR already names the folder created here.
        WaveCutListWorkersTest()
        {
            // Registers the program's formats, so the reads and renders below use the same set the
            // application does.
            registerAppAudioFormats (formats);
            // The folder TMPDIR points to must exist before any job needs a temporary file.
            folder.getChildFile ("tmp").createDirectory();
        }

        // A source over a new float WAV in the test's folder.
        WaveSourceFile::Ptr makeSource (const juce::String& name, int channels, int frames,
                                        const Generator& generator = testSignal)
        {
            // The file goes into the test's temporary folder and replaces any earlier file of that
            // name.
            const auto file = folder.getChildFile (name);
            writeFloatWav (file, channels, frames, generator);
            // The source opens the file at once; later tests rely on it keeping its reader after
            // the file is deleted.
            WaveSourceFile::Ptr source (new WaveSourceFileImpl (formats, { file }, false));
            // A non-fatal check, so a bad file still returns a source and the test's own checks
            // report too.
            EXPECT_NE (source->getReader(), nullptr);
            return source;
        }

        // Declared first, so it is built before tmpdir uses its path and removed only after tmpdir
        // has restored the old value.
        TemporaryFolder folder;
        // For the fixture's lifetime, TMPDIR points into the test's folder, keeping temporary
        // files under it.
        ScopedEnvironmentVariable tmpdir { "TMPDIR", folder.getChildFile ("tmp").getFullPathName() };
        juce::AudioFormatManager formats;
    };

    //==============================================================================
    struct RampCase
    {
        // Text used both in failure messages and, through nameOf, as the test's name.
        const char* scenario;
        // Gain at the range's first frame and the gain the ramp moves towards; equal values mean a
        // constant gain.
        float startGain, endGain;
    };

    // Lets gtest print a case by its scenario instead of as raw bytes.
    void PrintTo (const RampCase& rampCase, std::ostream* os)
    {
        *os << rampCase.scenario;
    }

    // A test name from a scenario text: letters and digits, the rest as underscores.
    std::string nameOf (const char* text)
    {
        // For example, "normalize by 1.5" becomes "normalize_by_1_5", a valid gtest name.
        std::string name (text);

        for (auto& character : name)
            if (! std::isalnum ((unsigned char) character))
                character = '_';

        // Scenarios differing only in punctuation would map to the same name, which gtest does not
        // accept.
        return name;
    }

    class RampTest : public WaveCutListWorkersTest,
                     public testing::WithParamInterface<RampCase>
    {
    };

    // Fade in, fade out, mute and a constant gain over [1000, 2000) of a 3000-frame
    // source: the new material is the input times the running gain, frame by frame,
    // and spliced back it leaves every frame outside the range untouched.
    TEST_P (RampTest, MultipliesTheRangeByTheRunningGainAndNothingElse)
    {
        // 2 channels of 3000 frames, with the ramp over the middle third.
        const auto& c = GetParam();
        auto source = makeSource ("in.wav", 2, 3000);
        const auto list = WaveCutList::ofWholeSource (source);
        // Half-open: frames 1000 through 1999, 1000 frames in all.
        const WaveRange64 range { 1000, 2000 };

        WaveCutListCreateRampedWorker::Ptr worker (new WaveCutListCreateRampedWorker (formats, list, range,
                                                                                    c.startGain, c.endGain));
        // An empty result text means the job succeeded; anything else stops this case.
        ASSERT_EQ (runWithoutDialog (*worker), "");

        const auto& result = worker->getResult();
        // The new material is a single segment over one new temporary source, exactly as long as
        // the range.
        ASSERT_EQ (result.getSegments().size(), 1u);
        EXPECT_TRUE (result.getSegments().front().source->isTemporary());
        ASSERT_EQ (result.getTotalLength(), 1000);

        // Splice into a copy, so the original list stays available for comparison.
        auto spliced = list;
        spliced.removeRange (range.start, range.end);
        // Inserting at the range's start puts the new material in the gap the removal left,
        // keeping the total at 3000.
        spliced.insertCutList (result, range.start);
        const auto output = readAll (spliced);
        ASSERT_EQ (output.getNumSamples(), 3000);

        // The change in gain per frame; for a fade in, 1 / 1000 = 0.001.
        const auto step = (c.endGain - c.startGain) / 1000.0f;

        for (int ch = 0; ch < 2; ++ch)
        {
            // The running gain restarts for each channel, since every channel ramps over the same
            // frames.
            auto gain = c.startGain;

            for (int i = 0; i < 3000; ++i)
            {
                // Frames outside the range must equal the source exactly.
                auto expected = testSignal (ch, i);

                if (i >= 1000 && i < 2000)
                {
                    // A constant gain is one product per frame. A ramp uses the gain accumulated
                    // by repeated float addition, and the exact comparison below demands the job's
                    // products match it bit for bit.
                    expected = c.startGain == c.endGain ? expected * c.startGain : expected * gain;

                    // The gain advances after each frame is used, so frame 1000 takes the start
                    // gain.
                    if (c.startGain != c.endGain)
                        gain += step;
                }

                // Exact comparison; the stream output names the case, channel and frame of the
                // first mismatch.
                ASSERT_EQ (output.getSample (ch, i), expected) << c.scenario << ": channel " << ch << " frame " << i;
            }
        }

        // Extra checks only for the fade in from 0 to 1.
        if (c.startGain == 0.0f && c.endGain == 1.0f)
        {
            // The gain of the fade's last frame is 999/1000.
            const auto material = readAll (result);
            // The fade's first frame has gain 0, so it is exactly zero.
            EXPECT_EQ (material.getSample (0, 0), 0.0f);
            // Material frame 999 came from source frame 1999, so dividing by that input gives the
            // gain, within float rounding.
            EXPECT_NEAR (material.getSample (0, 999) / testSignal (0, 1999), 0.999f, 1.0e-5f);
            // Frame 2000 is the first frame past the half-open range and must be untouched.
            EXPECT_EQ (output.getSample (0, 2000), testSignal (0, 2000));
        }
    }

    // The name function turns each scenario into the test's suffix, for example
    // RampTest.MultipliesTheRangeByTheRunningGainAndNothingElse/fade_in.
    INSTANTIATE_TEST_SUITE_P (Gains, RampTest,
                              testing::Values (RampCase { "fade in", 0.0f, 1.0f },
                                               RampCase { "fade out", 1.0f, 0.0f },
                                               RampCase { "mute", 0.0f, 0.0f },
                                               RampCase { "normalize by 1", 1.0f, 1.0f },
                                               RampCase { "normalize by 1.5", 1.5f, 1.5f }),
                              [] (const testing::TestParamInfo<RampCase>& paramInfo) { return nameOf (paramInfo.param.scenario); });

    // Mute gives a temporary source of the range's length holding only zeros.
    TEST_F (WaveCutListWorkersTest, MuteGivesZerosOfTheSameLength)
    {
        // 50000 frames in one channel; the range below starts at an odd offset of 7.
        auto source = makeSource ("in.wav", 1, 50000);
        WaveCutListCreateRampedWorker::Ptr worker (new WaveCutListCreateRampedWorker (
            formats, WaveCutList::ofWholeSource (source), { 7, 40007 }, 0.0f, 0.0f));
        // Success is the empty result text.
        ASSERT_EQ (runWithoutDialog (*worker), "");

        const auto material = readAll (worker->getResult());
        // [7, 40007) is 40000 frames, so the material has exactly the range's length.
        ASSERT_EQ (material.getNumSamples(), 40000);
        // The largest magnitude over all 40000 frames is zero, so every frame is silent.
        EXPECT_EQ (material.getMagnitude (0, 40000), 0.0f);
    }

    // A constant gain of exactly 1 over several blocks and two segments copies the input.
    TEST_F (WaveCutListWorkersTest, GainOfOneCopiesTheInput)
    {
        // Two sources of 30000 frames, the second the negated first at half level, so a mix-up of
        // segments would show.
        auto a = makeSource ("a.wav", 2, 30000);
        auto b = makeSource ("b.wav", 2, 30000, [] (int c, int i) { return -testSignal (c, i) * 0.5f; });
        WaveCutList list;
        // The list is 60000 frames; the range below runs from 5000 to 55000 and crosses the joint
        // at 30000.
        list.append ({ a, { 0, 30000 } });
        list.append ({ b, { 0, 30000 } });

        // A gain of exactly 1, for as long as both ends are equal.
        WaveCutListCreateRampedWorker::Ptr worker (new WaveCutListCreateRampedWorker (formats, list, { 5000, 55000 }, 1.0f, 1.0f));
        ASSERT_EQ (runWithoutDialog (*worker), "");

        const auto copy = readAll (worker->getResult());
        // The expected frames are the same range read straight from the list.
        const auto input = readAll (list.extractRange (5000, 55000));
        // 55000 - 5000 = 50000 frames.
        ASSERT_EQ (copy.getNumSamples(), 50000);

        // memcmp demands bit-identical floats, which is stricter than equal values.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (copy.getReadPointer (c), input.getReadPointer (c), 50000 * sizeof (float)), 0);
    }

    // The progress of a ramp over [1000000, 1100000) starts at 0, moves by whole
    // blocks counted from the range's start and ends at exactly 1.
    TEST_F (WaveCutListWorkersTest, RampProgressRunsFromNearZeroToOne)
    {
        // Twelve copies give 1,200,000 frames; the range [1000000, 1100000) is exactly the
        // eleventh copy.
        auto source = makeSource ("in.wav", 1, 100000);
        WaveCutList list;

        for (int i = 0; i < 12; ++i)
            list.append ({ source, { 0, 100000 } });

        WaveCutListCreateRampedWorker::Ptr worker (new WaveCutListCreateRampedWorker (formats, list, { 1000000, 1100000 },
                                                                                    0.0f, 1.0f));
        // Each distinct progress value seen, in order.
        std::vector<double> seen;

        // The lambda runs on the test thread and polls progress while the job writes.
        const auto result = runWithoutDialog (*worker, [&worker, &seen]
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;

            while (juce::Time::getMillisecondCounterHiRes() < deadline)
            {
                // Progress is read atomically while the job's thread updates it.
                const auto value = worker->progress.load();

                // A value is recorded only when it changes, so repeats do not hide a step
                // backwards.
                if (seen.empty() || seen.back() != value)
                    seen.push_back (value);

                // Stop once the job reports completion; the deadline ends the loop otherwise.
                if (value >= 1.0)
                    break;
            }
        });

        ASSERT_EQ (result, "");
        ASSERT_FALSE (seen.empty());
        // The first value is below 0.2, since polling may miss the exact 0.
        EXPECT_LT (seen.front(), 0.2);
        // The last value is exactly 1, not merely close.
        EXPECT_EQ (seen.back(), 1.0);

        for (size_t i = 0; i < seen.size(); ++i)
        {
            if (i > 0)
            {
                // Strictly increasing, because only changes are kept.
                EXPECT_GT (seen[i], seen[i - 1]);
            }

            // Progress times the range's 100000 frames gives the frames done so far.
            const auto frames = seen[i] * 100000.0;
            // Each value but the last must be a whole number of 16384-frame blocks, for example 2
            // blocks give 32768 / 100000 = 0.32768. The final 1.0 is exempt, since 100000 is not a
            // multiple of 16384.
            EXPECT_TRUE (seen[i] == 1.0 || std::abs (frames / 16384.0 - std::round (frames / 16384.0)) < 1.0e-6)
                << "progress " << seen[i] << " is not a whole number of blocks from the range start";
        }
    }

    // The peak of a range is the largest magnitude inside it, over every channel,
    // even when it is negative and a larger value lies just outside the range.
    TEST_F (WaveCutListWorkersTest, PeakOfARangeWithANegativeMaximum)
    {
        // The pattern is designed so the answer can only be the negative value inside the range.
        auto source = makeSource ("in.wav", 2, 40000, [] (int c, int i)
        {
            // 0.95 sits at frames 100 and 39000: one frame before the start of [101, 39000) and at
            // its excluded end.
            if (i == 100 || i == 39000)
                return 0.95f;

            // Inside the range, on the second channel only; its magnitude 0.8 is the peak.
            if (c == 1 && i == 20001)
                return -0.8f;

            // Everything else is at most 0.4995 in magnitude, below 0.8.
            return testSignal (c, i) * 0.5f;
        });

        WaveCutListPeakDetectWorker::Ptr worker (new WaveCutListPeakDetectWorker (formats, WaveCutList::ofWholeSource (source),
                                                                                { 101, 39000 }));
        ASSERT_EQ (runWithoutDialog (*worker), "");
        // The peak is reported as a magnitude, so -0.8 gives 0.8.
        EXPECT_EQ (worker->getPeak(), 0.8f);
        // A finished peak job leaves its progress at exactly 1.
        EXPECT_EQ (worker->progress.load(), 1.0);
    }

    // Bad parameters and sources that cannot be read are failures, never results.
    TEST_F (WaveCutListWorkersTest, InvalidParametersAndUnreadableSourcesFail)
    {
        auto source = makeSource ("in.wav", 1, 1000);
        const auto list = WaveCutList::ofWholeSource (source);
        // No test here should create this file; the end of the test checks that it does not exist.
        const auto target = folder.getChildFile ("out.wav");

        // No list, no range, a range outside the list, no targets.
        for (const auto& range : { WaveRange64 { 0, 0 }, WaveRange64 { -1, 10 }, WaveRange64 { 10, 1001 } })
        {
            WaveCutListCreateRampedWorker::Ptr ramp (new WaveCutListCreateRampedWorker (formats, list, range, 1.0f, 0.0f));
            EXPECT_EQ (runWithoutDialog (*ramp), "invalid parameter");
            WaveCutListPeakDetectWorker::Ptr peak (new WaveCutListPeakDetectWorker (formats, list, range));
            EXPECT_EQ (runWithoutDialog (*peak), "invalid parameter");
        }

        // An empty list is rejected even with a range of one frame.
        WaveCutListCreateRampedWorker::Ptr emptyRamp (new WaveCutListCreateRampedWorker (formats, {}, { 0, 1 }, 1.0f, 0.0f));
        EXPECT_EQ (runWithoutDialog (*emptyRamp), "invalid parameter");
        // An empty list cannot be rendered.
        WaveCutListRenderWorker::Ptr emptyRender (new WaveCutListRenderWorker (formats, {}, { target }, 24, {}));
        EXPECT_EQ (runWithoutDialog (*emptyRender), "invalid parameter");
        // A render with no target files is rejected.
        WaveCutListRenderWorker::Ptr noTargets (new WaveCutListRenderWorker (formats, list, {}, 24, {}));
        EXPECT_EQ (runWithoutDialog (*noTargets), "invalid parameter");

        // The recording vanished after it was opened: every job reports a read failure.
        source->getFiles().getFirst().deleteFile();
        WaveCutListCreateRampedWorker::Ptr ramp (new WaveCutListCreateRampedWorker (formats, list, { 0, 1000 }, 1.0f, 0.0f));
        EXPECT_EQ (runWithoutDialog (*ramp), "read failed");
        // A failed ramp gives no material.
        EXPECT_TRUE (ramp->getResult().isEmpty());
        WaveCutListPeakDetectWorker::Ptr peak (new WaveCutListPeakDetectWorker (formats, list, { 0, 1000 }));
        EXPECT_EQ (runWithoutDialog (*peak), "read failed");
        // A failed peak job keeps a peak of zero.
        EXPECT_EQ (peak->getPeak(), 0.0f);
        WaveCutListRenderWorker::Ptr render (new WaveCutListRenderWorker (formats, list, { target }, 24, {}));
        EXPECT_EQ (runWithoutDialog (*render), "read failed");

        // A failed render does not create its target.
        EXPECT_FALSE (target.exists());
        // No hidden working file remains beside the target.
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());
        // No job left a temporary file behind.
        EXPECT_EQ (numTempFiles(), 0);
    }

    //==============================================================================
    // Integer recordings of 16 and 24 bits render to 16 and 24 bits exactly as
    // their samples say, whether the job takes them as integers or as floats.
    // Their float copies (what every edit works on) come back exactly too.
    TEST_F (WaveCutListWorkersTest, RenderOfIntegerRecordingsIsExact)
    {
        // Bit depth of the values' grid, bit depth of the render, and whether the source is stored
        // as 32-bit float instead of integers.
        struct Case { int gridBits, targetBits; bool floatCopy = false; };

        for (const auto& c : { Case { 16, 24 }, Case { 24, 24 }, Case { 16, 16 }, Case { 24, 32 },
                               Case { 16, 16, true }, Case { 24, 24, true } })
        {
            SCOPED_TRACE (juce::String (c.gridBits) + " to " + juce::String (c.targetBits) + " bits"
                          + (c.floatCopy ? " from a float copy" : ""));
            // One step of the grid is 1 / scale: 32768 for 16 bits, 8388608 for 24 bits.
            const auto scale = (float) (1 << (c.gridBits - 1));
            // A float copy stores the grid's values in a 32-bit float file.
            const auto sourceBits = c.floatCopy ? 32 : c.gridBits;
            // The name holds both depths, so each case writes its own source file.
            const auto sourceFile = folder.getChildFile ("grid" + juce::String (c.gridBits) + "-" + juce::String (sourceBits) + ".wav");

            // Distinct values on the source's own grid, full scale down to the last bit.
            {
                // The writer is scoped in this block, so it is destroyed and the file finished
                // before anything reads it.
                juce::mod::WavAudioFormat wav;
                sourceFile.deleteFile();
                // The writer is given the stream pointer; the file has 2 channels at 48000 Hz.
                std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (sourceFile.createOutputStream().release(), 48000.0,
                                                                                      2, sourceBits, {}, 0));
                ASSERT_NE (writer, nullptr);
                juce::AudioBuffer<float> samples (2, 30000);

                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 30000; ++i)
                        samples.setSample (channel, i, (float) (((i * 7919 + channel * 104729) % 60000) - 30000) / scale);

                // Writes the 30000 frames of both channels.
                ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, 30000));
            }

            auto source = WaveSourceFile::Ptr (new WaveSourceFileImpl (formats, { sourceFile }, false));
            ASSERT_NE (source->getReader(), nullptr);
            // The reader must use float data for float copies and integers otherwise, so each case
            // tests the path it names.
            ASSERT_EQ (source->getReader()->usesFloatingPointData, c.floatCopy);

            WaveCutList list;
            // The later part comes first, so the render must follow the list, not the file: 10000
            // + 12345 = 22345 frames.
            list.append ({ source, { 20000, 30000 } });
            list.append ({ source, { 0, 12345 } });

            const auto target = folder.getChildFile ("out" + juce::String (sourceBits) + "-" + juce::String (c.targetBits) + ".wav");
            // The render to the case's target depth, with no metadata.
            WaveCutListRenderWorker::Ptr render (new WaveCutListRenderWorker (formats, list, { target }, c.targetBits, {}));
            // Any result text fails the case and stops the loop.
            ASSERT_EQ (runWithoutDialog (*render), "");

            // Expected frames come from the list's sources, and the actual frames come from
            // reading the rendered file back.
            const auto expected = readAll (list);
            const auto actual = readAll (formats, { target });
            ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

            // At fewer bits than the source, only what the target can hold is compared.
            const auto step = c.targetBits < c.gridBits ? 1.0f / (float) (1 << (c.targetBits - 1)) : 0.0f;

            // The first mismatch prints its channel and frame.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < expected.getNumSamples(); ++i)
                    ASSERT_NEAR (actual.getSample (channel, i), expected.getSample (channel, i), step) << channel << " " << i;
        }
    }

    //==============================================================================
    // Two sources, cut and interleaved, render into one file without a gap, with
    // the broadcast description carried along.
    TEST_F (WaveCutListWorkersTest, RenderJoinsSegmentsOfTwoSourcesWithoutAGap)
    {
        // The second source is the first shifted by 7 frames, negated and at a quarter level, so
        // segments cannot be mistaken for each other.
        auto a = makeSource ("a.wav", 2, 20000);
        auto b = makeSource ("b.wav", 2, 20000, [] (int c, int i) { return testSignal (c, i + 7) * -0.25f; });
        WaveCutList list;
        // 500 + 17000 + 1000 = 18500 frames, from both sources in turn.
        list.append ({ a, { 100, 600 } });
        list.append ({ b, { 0, 17000 } });
        list.append ({ a, { 19000, 20000 } });

        juce::StringPairArray metadata;
        // The broadcast description key, which must appear again in the rendered file's metadata.
        metadata.set ("bwav description", "Take 5, joined");
        const auto target = folder.getChildFile ("joined.wav");

        // 32 bits, so the float frames are written unchanged.
        WaveCutListRenderWorker::Ptr worker (new WaveCutListRenderWorker (formats, list, { target }, 32, metadata));
        ASSERT_EQ (runWithoutDialog (*worker), "");
        // A finished render leaves its progress at exactly 1.
        EXPECT_EQ (worker->progress.load(), 1.0);

        const auto rendered = readAll (formats, { target });
        const auto expected = readAll (list);
        ASSERT_EQ (rendered.getNumChannels(), 2);
        // The output has the list's total length, with no gap or overlap at the joins.
        ASSERT_EQ (rendered.getNumSamples(), 18500);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (rendered.getReadPointer (c), expected.getReadPointer (c), 18500 * sizeof (float)), 0);

        // Opened through the format manager, which chooses the format by itself.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        // The description survives the render.
        EXPECT_EQ (reader->metadataValues["bwav description"], "Take 5, joined");
        // No hidden working file remains after success.
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());
    }

    // Two targets make a multi-mono set: one mono WAV per channel, in order;
    // an existing member is replaced and keeps its permissions.
    TEST_F (WaveCutListWorkersTest, RenderToTwoTargetsGivesAMultiMonoSet)
    {
        auto source = makeSource ("in.wav", 2, 25000);
        // The left member already exists; the right one does not.
        const auto left = folder.getChildFile ("take_TR1.wav"), right = folder.getChildFile ("take_TR2.wav");
        // A 10-frame file at 0.5, so leftovers from it would show.
        writeFloatWav (left, 1, 10, [] (int, int) { return 0.5f; });
        // Permissions that differ from the usual default, so keeping them can be checked.
        ASSERT_EQ (chmod (left.getFullPathName().toRawUTF8(), 0600), 0);
        // Frames 1000 to 24000 of the source: 23000 frames.
        const auto list = WaveCutList::ofWholeSource (source).extractRange (1000, 24000);

        // Two targets for a two-channel list: the first channel goes to the first file and the
        // second to the second.
        WaveCutListRenderWorker::Ptr worker (new WaveCutListRenderWorker (formats, list, { left, right }, 32, {}));
        ASSERT_EQ (runWithoutDialog (*worker), "");

        const auto input = readAll (list);

        for (int c = 0; c < 2; ++c)
        {
            // Each member on its own is a mono file.
            const auto member = readAll (formats, { c == 0 ? left : right });
            ASSERT_EQ (member.getNumChannels(), 1);
            ASSERT_EQ (member.getNumSamples(), 23000);
            // Member c holds exactly channel c of the list.
            EXPECT_EQ (std::memcmp (member.getReadPointer (0), input.getReadPointer (c), 23000 * sizeof (float)), 0);
        }

        // Opened together, the two members read as one two-channel source.
        const auto set = readAll (formats, { left, right });
        EXPECT_EQ (set.getNumChannels(), 2);
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());

        struct stat info {};
        ASSERT_EQ (stat (left.getFullPathName().toRawUTF8(), &info), 0);
        // Only the permission bits are compared; the replaced file keeps 0600.
        EXPECT_EQ (info.st_mode & 07777, 0600u);
    }

    // A ramp over a multi-mono set writes its new material as a temporary set too.
    TEST_F (WaveCutListWorkersTest, RampOfAMultiMonoSetGivesATemporarySet)
    {
        const auto left = folder.getChildFile ("set_TR1.wav"), right = folder.getChildFile ("set_TR2.wav");
        // Each member holds one channel of the test signal.
        writeFloatWav (left, 1, 20000, [] (int, int i) { return testSignal (0, i); });
        writeFloatWav (right, 1, 20000, [] (int, int i) { return testSignal (1, i); });
        // Two mono files opened together as one two-channel source.
        WaveSourceFile::Ptr set (new WaveSourceFileImpl (formats, { left, right }, false));
        ASSERT_EQ (set->getFormat().numChannels, 2);

        WaveCutListCreateRampedWorker::Ptr worker (new WaveCutListCreateRampedWorker (
            formats, WaveCutList::ofWholeSource (set), { 0, 20000 }, 2.0f, 2.0f));
        ASSERT_EQ (runWithoutDialog (*worker), "");

        const auto& result = worker->getResult();
        ASSERT_EQ (result.getSegments().size(), 1u);
        // The new material is also a set, one file for each channel.
        EXPECT_EQ (result.getSegments().front().source->getFiles().size(), 2);
        const auto material = readAll (result);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20000; i += 997)
                EXPECT_EQ (material.getSample (c, i), testSignal (c, i) * 2.0f);
    }

    struct ExtensionCase
    {
        // The target's file name; its extension chooses the format.
        const char* name;
        // The bit depth asked of the render.
        int bits;
        const char* magic;         // the first four bytes of the file
        const char* formatName;    // as the format manager reads it back
        // The bit depth the file must report; 0 skips this check.
        int expectedBits;
        // Largest allowed difference from the source per sample; 0 skips the sample comparison.
        float tolerance;
    };

    // Prints the file name and depth asked, for example "out.flac at 8 bits".
    void PrintTo (const ExtensionCase& extensionCase, std::ostream* os)
    {
        *os << extensionCase.name << " at " << extensionCase.bits << " bits";
    }

    class RenderExtensionTest : public WaveCutListWorkersTest,
                                public testing::WithParamInterface<ExtensionCase>
    {
    };

    // A single target is written in the format its extension names, at the
    // nearest bit depth that format writes.
    TEST_P (RenderExtensionTest, WritesTheFormatTheExtensionNames)
    {
        const auto& c = GetParam();
        // Halved, so the signal stays within ±0.4995.
        auto source = makeSource ("in.wav", 2, 20000, [] (int ch, int i) { return testSignal (ch, i) * 0.5f; });
        const auto target = folder.getChildFile (c.name);

        WaveCutListRenderWorker::Ptr worker (new WaveCutListRenderWorker (formats, WaveCutList::ofWholeSource (source),
                                                                          { target }, c.bits, {}));
        ASSERT_EQ (runWithoutDialog (*worker), "");

        juce::MemoryBlock head;
        // The first four bytes of the file must be the format's signature.
        ASSERT_TRUE (target.createInputStream()->readIntoMemoryBlock (head, 4));
        // The bytes are compared as text.
        EXPECT_EQ (head.toString(), c.magic);

        // Probed by content, as the program opens a file whatever its name.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target.createInputStream()));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), c.formatName);
        EXPECT_EQ (reader->numChannels, 2u);
        // All 20000 frames come back.
        EXPECT_EQ (reader->lengthInSamples, 20000);
        // The sample rate of the source, as written by writeFloatWav, is kept.
        EXPECT_EQ (reader->sampleRate, 48000.0);

        // A lossy format has no fixed depth, so its case sets 0 and skips this check.
        if (c.expectedBits > 0)
        {
            EXPECT_EQ ((int) reader->bitsPerSample, c.expectedBits);
        }

        // Only lossless formats compare their samples.
        if (c.tolerance > 0.0f)
        {
            juce::AudioBuffer<float> back (2, 20000);
            // Reads all 20000 frames of both channels into the buffer.
            ASSERT_TRUE (reader->read (&back, 0, 20000, 0, true, true));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 20000; ++i)
                    ASSERT_NEAR (back.getSample (ch, i), testSignal (ch, i) * 0.5f, c.tolerance) << ch << " " << i;
        }
    }

    // The depths asked map to what each format writes: 20 to 24 bits in WAV, 32 to 24 in FLAC and
    // AIFF, 8 to 16 in FLAC. The unknown extension ".take" is written as WAV.
    INSTANTIATE_TEST_SUITE_P (Extensions, RenderExtensionTest,
                              testing::Values (ExtensionCase { "out.wav", 24, "RIFF", "WAV file", 24, 1.0e-6f },
                                               ExtensionCase { "out.BWF", 16, "RIFF", "WAV file", 16, 1.0e-4f },
                                               ExtensionCase { "out.take", 20, "RIFF", "WAV file", 24, 1.0e-6f },
                                               ExtensionCase { "out.flac", 32, "fLaC", "FLAC file", 24, 1.0e-6f },
                                               ExtensionCase { "out.flac", 8, "fLaC", "FLAC file", 16, 1.0e-4f },
                                               ExtensionCase { "out.aiff", 32, "FORM", "AIFF file", 24, 1.0e-6f },
                                               ExtensionCase { "out.aif", 16, "FORM", "AIFF file", 16, 1.0e-4f },
                                               ExtensionCase { "out.ogg", 24, "OggS", "Ogg-Vorbis file", 0, 0.0f }),
                              [] (const testing::TestParamInfo<ExtensionCase>& paramInfo)
                              {
                                  // For example "out_flac_8bits"; the depth keeps the two FLAC
                                  // cases apart.
                                  return nameOf (paramInfo.param.name) + "_" + std::to_string (paramInfo.param.bits) + "bits";
                              });

    // Another program (sndfile-info or soxi) reads the FLAC render as FLAC with all its frames.
    TEST_F (WaveCutListWorkersTest, FlacRenderIsReadByAnotherProgram)
    {
        // 12345 frames, so a count read back by another program is easy to recognise.
        auto source = makeSource ("in.wav", 2, 12345);
        const auto target = folder.getChildFile ("out.flac");
        WaveCutListRenderWorker::Ptr worker (new WaveCutListRenderWorker (formats, WaveCutList::ofWholeSource (source),
                                                                          { target }, 24, {}));
        // The render must succeed even when the test skips afterwards for lack of tools.
        ASSERT_EQ (runWithoutDialog (*worker), "");

        const auto haveSoxi = wavebay::test::toolAvailable ("soxi");
        const auto haveSndfileInfo = wavebay::test::toolAvailable ("sndfile-info");

        // Skips, naming how to install either tool.
        if (! haveSoxi && ! haveSndfileInfo)
            GTEST_SKIP() << "neither soxi (apt-get install sox) nor sndfile-info (apt-get install sndfile-programs) is installed";

        if (haveSoxi)
        {
            // soxi -s prints the number of samples and -t the file type.
            EXPECT_EQ (wavebay::test::runTool ({ "soxi", "-s", target.getFullPathName() }).output.trim(), "12345");
            EXPECT_EQ (wavebay::test::runTool ({ "soxi", "-t", target.getFullPathName() }).output.trim(), "flac");
        }

        if (haveSndfileInfo)
        {
            const auto output = wavebay::test::runTool ({ "sndfile-info", target.getFullPathName() }).output;
            // sndfile-info must report all 12345 frames and name FLAC.
            EXPECT_TRUE (output.contains ("Frames      : 12345")) << output;
            EXPECT_TRUE (output.contains ("FLAC")) << output;
        }
    }

    // A list of no frames renders at once into a valid, empty file.
    TEST_F (WaveCutListWorkersTest, RenderOfNoFramesWritesAnEmptyFile)
    {
        auto source = makeSource ("in.wav", 2, 100);
        WaveCutList list;
        // A segment from 50 to 50 holds no frames, so the list's total length is zero.
        list.append ({ source, { 50, 50 } });
        const auto target = folder.getChildFile ("empty.wav");

        WaveCutListRenderWorker::Ptr worker (new WaveCutListRenderWorker (formats, list, { target }, 24, {}));
        ASSERT_EQ (runWithoutDialog (*worker), "");
        // The target is written even with nothing in it.
        ASSERT_TRUE (target.existsAsFile());

        juce::MemoryBlock head;
        ASSERT_TRUE (target.createInputStream()->readIntoMemoryBlock (head, 4));
        // The empty file still starts with the WAV signature.
        EXPECT_EQ (head.toString(), "RIFF");
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());
    }

    // Replacing a file keeps its permissions, and nothing hidden stays behind.
    TEST_F (WaveCutListWorkersTest, RenderReplacesATargetKeepingItsPermissions)
    {
        auto source = makeSource ("in.wav", 1, 5000);
        const auto target = folder.getChildFile ("existing.wav");
        // A 100-frame file that the render must replace.
        writeFloatWav (target, 1, 100, [] (int, int) { return 0.125f; });
        // Permissions that differ from the usual default, so keeping them can be checked.
        ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0640), 0);

        WaveCutListRenderWorker::Ptr worker (new WaveCutListRenderWorker (formats, WaveCutList::ofWholeSource (source),
                                                                          { target }, 32, {}));
        ASSERT_EQ (runWithoutDialog (*worker), "");

        struct stat info {};
        ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &info), 0);
        // Only the permission bits are compared; they stay 0640.
        EXPECT_EQ (info.st_mode & 07777, 0640u);
        // The new content is the 5000-frame source, not the old 100 frames.
        EXPECT_EQ (readAll (formats, { target }).getNumSamples(), 5000);
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());
    }

    // Saving a recording into its own file reads the old data while it writes the new.
    TEST_F (WaveCutListWorkersTest, RenderIntoTheFileItReads)
    {
        auto source = makeSource ("self.wav", 2, 30000);
        // Frames 2000 to 30000 of the same file: 28000 frames.
        const auto list = WaveCutList::ofWholeSource (source).extractRange (2000, 30000);
        // Read before the render, since the render replaces the very file these frames come from.
        const auto expected = readAll (list);

        // The target files are the source's own files.
        WaveCutListRenderWorker::Ptr worker (new WaveCutListRenderWorker (formats, list, source->getFiles(), 32, {}));
        ASSERT_EQ (runWithoutDialog (*worker), "");

        const auto rendered = readAll (formats, source->getFiles());
        // The file now holds only the cut.
        ASSERT_EQ (rendered.getNumSamples(), 28000);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (rendered.getReadPointer (c), expected.getReadPointer (c), 28000 * sizeof (float)), 0);
    }

    //==============================================================================
    enum class Job { ramp, peak, render };

    // Gives each job the short name used in test names and output.
    const char* nameOf (Job job)
    {
        switch (job)
        {
            case Job::ramp:   return "ramp";
            case Job::peak:   return "peak";
            case Job::render: return "render";
        }

        // Reached only with a value that is not one of the three jobs.
        return "";
    }

    // Lets gtest print a job by its name.
    void PrintTo (Job job, std::ostream* os)
    {
        *os << nameOf (job);
    }

    class CancelTest : public WaveCutListWorkersTest,
                       public testing::WithParamInterface<Job>
    {
    };

    // Cancelling a job part-way ends it within one block with "canceled"; the
    // ramp leaves no temporary files and the render leaves the target as it was.
    TEST_P (CancelTest, EndsWithinOneBlock)
    {
        // A 48000-frame stereo source, repeated 300 times below, so each job runs long enough to
        // be caught part-way.
        auto source = makeSource ("in.wav", 2, 48000);
        WaveCutList list;

        for (int i = 0; i < 300; ++i)
            list.append ({ source, { 0, 48000 } });

        // 300 × 48000 = 14,400,000 frames.
        const auto total = list.getTotalLength();
        const auto target = folder.getChildFile ("target.wav");
        // The render's target already exists, so a cancel must leave it as it was; the other jobs
        // never touch it.
        writeFloatWav (target, 1, 1000, [] (int, int) { return 0.25f; });
        // The file's bytes before the job, for the comparison afterwards.
        const auto before = bytesOf (target);

        // Held by the common worker type, so the checks below apply to all three jobs.
        AsyncProgressWorker::Ptr worker;

        switch (GetParam())
        {
            // The ramp and peak jobs cover the whole list.
            case Job::ramp:   worker = new WaveCutListCreateRampedWorker (formats, list, { 0, total }, 0.0f, 1.0f); break;
            case Job::peak:   worker = new WaveCutListPeakDetectWorker (formats, list, { 0, total }); break;
            case Job::render: worker = new WaveCutListRenderWorker (formats, list, { target }, 24, {}); break;
        }

        // One 16384-frame block as a share of the progress: 16384 / 14400000 ≈ 0.00114.
        const auto blockFraction = 16384.0 / (double) total;
        double atCancel = 0.0;

        // The lambda runs on the test thread while the job works.
        const auto result = runWithoutDialog (*worker, [&worker, &atCancel]
        {
            const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;

            // Waits for the first progress, so the cancel comes part-way; yielding gives the job's
            // thread time to run.
            while (worker->progress.load() <= 0.0 && juce::Time::getMillisecondCounterHiRes() < deadline)
                juce::Thread::yield();

            // Asks the job to stop, then records where it was.
            worker->signalThreadShouldExit();
            atCancel = worker->progress.load();
        });

        // A cancelled job ends with the result text "canceled".
        EXPECT_EQ (result, "canceled");
        EXPECT_TRUE (worker->threadShouldExit());
        // After the cancel the job may finish at most the block it was in; the small margin
        // absorbs float rounding.
        EXPECT_LE (worker->progress.load(), atCancel + blockFraction + 1.0e-9);
        // A cancelled ramp leaves no temporary file.
        EXPECT_EQ (numTempFiles(), 0);
        // The target's bytes are exactly as before.
        EXPECT_EQ (bytesOf (target), before);
        // A cancelled render leaves no hidden working file.
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());

        // Only the ramp has material to check; it must be empty.
        if (auto* ramp = dynamic_cast<WaveCutListCreateRampedWorker*> (worker.get()))
        {
            EXPECT_TRUE (ramp->getResult().isEmpty());
        }

        // Only the peak job has a peak; after a cancel it stays zero.
        if (auto* peak = dynamic_cast<WaveCutListPeakDetectWorker*> (worker.get()))
        {
            EXPECT_EQ (peak->getPeak(), 0.0f);
        }
    }

    // The test names end in ramp, peak or render.
    INSTANTIATE_TEST_SUITE_P (Jobs, CancelTest, testing::Values (Job::ramp, Job::peak, Job::render),
                              [] (const testing::TestParamInfo<Job>& paramInfo) { return std::string (nameOf (paramInfo.param)); });

    //==============================================================================
    // A render into a file system that is full (the child may not write past
    // 64 KiB) fails with a result text and leaves the existing target
    // byte for byte as it was, with nothing hidden left behind.
    TEST_F (WaveCutListWorkersTest, RenderIntoAFullFileSystemFailsAndKeepsTheTarget)
    {
        // A 48000-frame stereo float source.
        const auto sourceFile = folder.getChildFile ("in.wav");
        writeFloatWav (sourceFile, 2, 48000, testSignal);
        const auto target = folder.getChildFile ("precious.wav");
        // The existing target, 20000 frames of 0.5, whose bytes must survive.
        writeFloatWav (target, 2, 20000, [] (int, int) { return 0.5f; });
        const auto before = bytesOf (target);
        // The child writes its result text here.
        const auto resultFile = folder.getChildFile ("result.txt");

        // These variables are set in this process and reach the child through the environment
        // posix_spawn passes.
        ScopedEnvironmentVariable sourceVariable (childSourceVariable, sourceFile.getFullPathName());
        ScopedEnvironmentVariable targetVariable (childTargetVariable, target.getFullPathName());
        // Two copies give 96000 frames, about 768000 bytes at 32-bit stereo, far past the limit.
        ScopedEnvironmentVariable repeatVariable (childRepeatVariable, "2");
        // 64 KiB: the child's writes past this size fail.
        ScopedEnvironmentVariable limitVariable (childFileSizeLimitVariable, "65536");
        ScopedEnvironmentVariable resultVariable (childResultVariable, resultFile.getFullPathName());

        const auto pid = spawnRenderChild();
        // A pid of -1 means the spawn failed.
        ASSERT_GT (pid, 0);
        // Up to 120000 ms; a hung child is killed, and its -1 status fails the next check.
        const auto status = waitForChild (pid, 120000);
        // The child must exit by itself, not through a signal.
        ASSERT_TRUE (WIFEXITED (status)) << "status " << status;
        // Exit status 0 means the child's own test passed, including writing its result text.
        EXPECT_EQ (WEXITSTATUS (status), 0);

        // The render reports the failure in its result text.
        EXPECT_EQ (resultFile.loadFileAsString(), "write failed");
        // The failed render leaves the target byte for byte as it was.
        EXPECT_EQ (bytesOf (target), before);
        // The hidden working file is removed after the failure; any left are listed.
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty()) << hiddenNamesIn (folder.get()).joinIntoString (", ");
    }

    // A render whose process is killed part-way leaves the existing target byte
    // for byte as it was; only its hidden new file stays behind.
    TEST_F (WaveCutListWorkersTest, RenderKilledPartWayKeepsTheTarget)
    {
        const auto sourceFile = folder.getChildFile ("in.wav");
        writeFloatWav (sourceFile, 2, 48000, testSignal);
        const auto target = folder.getChildFile ("precious.wav");
        writeFloatWav (target, 2, 20000, [] (int, int) { return 0.5f; });
        const auto before = bytesOf (target);

        ScopedEnvironmentVariable sourceVariable (childSourceVariable, sourceFile.getFullPathName());
        ScopedEnvironmentVariable targetVariable (childTargetVariable, target.getFullPathName());
        // 400 copies give 19,200,000 frames, so the render still runs when the kill comes.
        ScopedEnvironmentVariable repeatVariable (childRepeatVariable, "400");
        // "0" means the child sets no file size limit.
        ScopedEnvironmentVariable limitVariable (childFileSizeLimitVariable, "0");
        // The child must never reach the point of writing this file.
        ScopedEnvironmentVariable resultVariable (childResultVariable, folder.getChildFile ("result.txt").getFullPathName());

        const auto pid = spawnRenderChild();
        ASSERT_GT (pid, 0);

        // Kill it once its new file holds some data.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 120000.0;
        // Stays the default, empty file until a hidden file holding data is found.
        juce::File hidden;

        // Polls without sleeping until the render's hidden file holds more than 512 KiB.
        while (juce::Time::getMillisecondCounterHiRes() < deadline && hidden == juce::File())
        {
            // Any hidden entry in the folder is checked; the name check comes after the kill.
            for (const auto& name : hiddenNamesIn (folder.get()))
                if (folder.getChildFile (name).getSize() > 512 * 1024)
                    hidden = folder.getChildFile (name);

            // If the child has already ended there is nothing left to kill; FAIL ends the test
            // here.
            if (waitpid (pid, nullptr, WNOHANG) == pid)
                FAIL() << "the render ended before it could be killed";
        }

        // SIGKILL leaves the child no chance to clean up, as in a crash.
        ASSERT_EQ (kill (pid, SIGKILL), 0);
        int status = 0;
        // Reaps the child so its status can be checked.
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        // The child must have ended by the signal, not by exiting.
        ASSERT_TRUE (WIFSIGNALED (status));

        // A killed render leaves the target byte for byte as it was.
        EXPECT_EQ (bytesOf (target), before);
        // The half-written file is hidden beside its target, named after it.
        EXPECT_TRUE (hidden.getFileName().startsWith (".precious.wav.saving-")) << hidden.getFullPathName();
        // The killed child never wrote its result.
        EXPECT_FALSE (folder.getChildFile ("result.txt").exists());

        // The next save of the same target clears away what the killed one left.
        WaveCutListRenderWorker::Ptr again (new WaveCutListRenderWorker (formats, WaveCutList::ofWholeSource (makeSource ("in2.wav", 2, 1000)),
                                                                         { target }, 24, {}));
        EXPECT_EQ (runWithoutDialog (*again), "");
        // The new save removes the file the killed render left behind.
        EXPECT_FALSE (hidden.exists());
        // Nothing hidden remains after the successful save; any left are listed.
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty()) << hiddenNamesIn (folder.get()).joinIntoString (", ");
    }

    //==============================================================================
    // Each job runs on its named thread.
    TEST_F (WaveCutListWorkersTest, ThreadNames)
    {
        // A 10-frame mono list; the workers are only built, never started.
        const auto list = WaveCutList::ofWholeSource (makeSource ("in.wav", 1, 10));
        WaveCutListCreateRampedWorker::Ptr ramp (new WaveCutListCreateRampedWorker (formats, list, { 0, 10 }, 0.0f, 1.0f));
        WaveCutListPeakDetectWorker::Ptr peak (new WaveCutListPeakDetectWorker (formats, list, { 0, 10 }));
        WaveCutListRenderWorker::Ptr render (new WaveCutListRenderWorker (formats, list, { folder.getChildFile ("o.wav") }, 16, {}));
        // Each job has its own thread name.
        EXPECT_EQ (ramp->getThreadName(), "WaveCutListCreateRamped");
        EXPECT_EQ (peak->getThreadName(), "WaveCutListPeakDetect");
        EXPECT_EQ (render->getThreadName(), "WaveCutListRender");
    }

    // The three jobs started through the user interface call back once, on the
    // message thread, with their typed worker and its results.
    TEST_F (WaveCutListWorkersTest, JobsThroughTheUserInterface)
    {
        // The scripted interface the jobs start through; it records their messages and running
        // jobs.
        wavebay::test::ScriptedUIBehaviour ui;
        // 0.25 everywhere except channel 1 at frame 30000, which holds -0.75.
        auto source = makeSource ("in.wav", 2, 40000, [] (int c, int i) { return i == 30000 && c == 1 ? -0.75f : 0.25f; });
        const auto list = WaveCutList::ofWholeSource (source);
        const auto target = folder.getChildFile ("saved.wav");
        // Counts the callbacks, so each wait can check each job called back once.
        int calls = 0;
        WaveCutList ramped;
        float peak = -1.0f;
        // Starts as a text no job returns, so a missing callback shows.
        juce::String renderResult ("not called");

        // A constant gain of 0.5, with the message the interface records.
        WaveCutListCreateRampedWorker::invokeAsync (ui, formats, list, { 0, 40000 }, 0.5f, 0.5f, "Normalizing...",
                                                    [&] (WaveCutListCreateRampedWorker::Ptr worker)
                                                    {
                                                        ++calls;
                                                        // The callback runs on the message thread.
                                                        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
                                                        // An ASSERT in the lambda only returns from the
                                                        // lambda; the count above still shows the call.
                                                        ASSERT_NE (worker, nullptr);
                                                        EXPECT_EQ (worker->getResultText(), "");
                                                        ramped = worker->getResult();
                                                    });
        // Waits for the first callback before starting the next job.
        ASSERT_TRUE (pumpUntil ([&calls] { return calls == 1; }));
        ASSERT_EQ (ramped.getTotalLength(), 40000);
        // 0.5 × -0.75 = -0.375 at the one frame that differs.
        EXPECT_EQ (readAll (ramped).getSample (1, 30000), -0.375f);

        // The peak runs over the ramp's temporary material.
        WaveCutListPeakDetectWorker::invokeAsync (ui, formats, ramped, { 0, 40000 }, "Detecting the peak...",
                                                  [&] (WaveCutListPeakDetectWorker::Ptr worker)
                                                  {
                                                      ++calls;
                                                      ASSERT_NE (worker, nullptr);
                                                      EXPECT_EQ (worker->getResultText(), "");
                                                      peak = worker->getPeak();
                                                  });
        ASSERT_TRUE (pumpUntil ([&calls] { return calls == 2; }));
        // Every other frame is 0.125, so the peak is the magnitude 0.375.
        EXPECT_EQ (peak, 0.375f);

        // The temporary material is rendered into a file.
        WaveCutListRenderWorker::invokeAsync (ui, formats, ramped, { target }, 24, {}, "Saving...",
                                              [&] (WaveCutListRenderWorker::Ptr worker)
                                              {
                                                  ++calls;
                                                  ASSERT_NE (worker, nullptr);
                                                  renderResult = worker->getResultText();
                                              });
        ASSERT_TRUE (pumpUntil ([&calls] { return calls == 3; }));
        EXPECT_EQ (renderResult, "");
        // The saved file holds all 40000 frames.
        EXPECT_EQ (readAll (formats, { target }).getNumSamples(), 40000);

        // Once the last holder of the temporary material is gone, so are its files.
        ramped = {};
        // No job is still running.
        EXPECT_EQ (ui.getNumRunningJobs(), 0);
        // Each job's message was recorded once, in the order the jobs started.
        EXPECT_EQ (ui.jobMessages, (std::vector<std::string> { "Normalizing...", "Detecting the peak...", "Saving..." }));
        // Waits until the temporary files are gone.
        EXPECT_TRUE (pumpUntil ([] { return numTempFiles() == 0; }));
    }

    //==============================================================================
    // Not a test of its own: the child process of the crash tests above. It
    // renders the environment's source, repeated, into the target, under a
    // file size limit when one is given, and writes the result text to a file.
    TEST (WaveCutListRenderChild, RendersTheEnvironmentsList)
    {
        // Both paths come from the parent's environment.
        const auto* sourcePath = std::getenv (childSourceVariable);
        const auto* targetPath = std::getenv (childTargetVariable);

        // Without them this is an ordinary test run, and the test only skips.
        if (sourcePath == nullptr || targetPath == nullptr)
            GTEST_SKIP() << "runs only as the child process of the render crash tests";

        juce::AudioFormatManager formats;
        registerAppAudioFormats (formats);
        // The source file is the one the parent wrote.
        WaveSourceFile::Ptr source (new WaveSourceFileImpl (formats, { juce::File (sourcePath) }, false));
        ASSERT_NE (source->getReader(), nullptr);

        WaveCutList list;
        // The number of whole copies of the source the list holds.
        const auto repeat = juce::String (std::getenv (childRepeatVariable)).getIntValue();

        // Each pass appends the whole source, from frame 0 to its end.
        for (int i = 0; i < repeat; ++i)
            list.append ({ source, { 0, source->getLengthInSamples() } });

        // A limit is set only when the variable parses to a value above zero.
        if (const auto limit = juce::String (std::getenv (childFileSizeLimitVariable)).getLargeIntValue(); limit > 0)
        {
            // A full disk: writes past the limit fail with EFBIG instead of killing the process.
            std::signal (SIGXFSZ, SIG_IGN);
            // The soft and hard limits are both set to the same value.
            const rlimit fileSize { (rlim_t) limit, (rlim_t) limit };
            // From here, every file this process writes is limited, including the render's working
            // file.
            ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &fileSize), 0);
        }

        // A 32-bit render to the single target.
        WaveCutListRenderWorker::Ptr worker (new WaveCutListRenderWorker (formats, list, { juce::File (targetPath) }, 32, {}));
        // Runs in this process's own message loop, as the tests above do.
        const auto result = runWithoutDialog (*worker);
        // The result text is written for the parent; in the killed case the process never gets
        // here.
        ASSERT_TRUE (juce::File (std::getenv (childResultVariable)).replaceWithText (result));
    }
}
