// Measures the edit engine's render and ramp jobs on a large recording against
// a plain file copy of the same number of bytes.
//
//   bench-render [folder]
//
// In a new folder under the given one (default $TMPDIR, else /tmp) it writes a
// 24-bit stereo 48 kHz WAV of 1 GiB of sample data with the program's writer,
// builds a cut list of 1000 segments over it (its consecutive chunks in
// shuffled order), renders that list into a new 24-bit WAV with the render job
// (run without the progress dialog), copies the same number of bytes with a
// read(2)/write(2) loop, and ramps the whole recording with the ramp job into
// temporary 32-bit files, five turns each. Each is timed until what it wrote
// is on the disk. Everything it wrote is deleted at the end.
//
// The last lines are the ratios of the jobs' median times to the copy's (below
// 1 would be faster than copying), the same for the best times, and the peak
// resident memory.

#include "formats/AppAudioFormats.h"
#include "formats/WavAudioFormat.h"
#include "edit/WaveCutListCreateRampedWorker.h"
#include "edit/WaveCutListRenderWorker.h"
#include "edit/WaveSourceFileImpl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using juce::int64;

constexpr int64 sourceDataBytes = (int64) 1 << 30;
constexpr int numChannels = 2;
constexpr int bitsPerSample = 24;
constexpr double sampleRate = 48000.0;
constexpr int numSegments = 1000;
constexpr int writeBlockFrames = 65536;
constexpr size_t copyBufferBytes = (size_t) 1 << 20;

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

double megabytesPerSecond (int64 bytes, double seconds)
{
    return seconds > 0.0 ? (double) bytes / 1.0e6 / seconds : 0.0;
}

// Writes the source: a slow sweep in each channel with a little noise, so the
// samples are neither silent nor repeating.
bool writeSource (const juce::File& file, int64 numFrames)
{
    juce::mod::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream (1 << 20).release(),
                                                                          sampleRate, (unsigned int) numChannels,
                                                                          bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;

    juce::AudioBuffer<float> block (numChannels, writeBlockFrames);
    juce::Random random (42);
    double phase = 0.0;

    for (int64 done = 0; done < numFrames;)
    {
        const auto n = (int) std::min ((int64) writeBlockFrames, numFrames - done);

        for (int i = 0; i < n; ++i)
        {
            phase += 0.0005 + 0.02 * (double) ((done + i) % 480000) / 480000.0;
            const auto value = (float) (0.6 * std::sin (phase));
            block.setSample (0, i, value + (random.nextFloat() - 0.5f) * 0.01f);
            block.setSample (1, i, -value * 0.5f + (random.nextFloat() - 0.5f) * 0.01f);
        }

        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;

        done += n;
    }

    return true;
}

// The plain copy: read(2) and write(2) through one buffer, then fsync.
bool copyBytes (const juce::File& from, const juce::File& to, int64 numBytes)
{
    const auto in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    const auto out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer (copyBufferBytes);
    auto ok = in >= 0 && out >= 0;

    for (int64 done = 0; ok && done < numBytes;)
    {
        const auto wanted = (size_t) std::min ((int64) buffer.size(), numBytes - done);
        const auto got = ::read (in, buffer.data(), wanted);
        ok = got > 0 && ::write (out, buffer.data(), (size_t) got) == got;
        done += got;
    }

    ok = ok && ::fsync (out) == 0;

    if (in >= 0)
        ::close (in);

    if (out >= 0)
        ok = ::close (out) == 0 && ok;

    return ok;
}

struct FinishListener final : public AsyncProgressWorker::Listener
{
    void workerDidStart (AsyncProgressWorker*) override {}
    void workerStatusChanged (AsyncProgressWorker*, const juce::String&) override {}
    void workerDidFinish (AsyncProgressWorker*) override { finished = true; }

    bool finished = false;
};

// Runs a job without the dialog and returns its time in seconds (the job's
// own thread, start to end), or a negative time when it failed.
double timeJob (AsyncProgressWorker& worker)
{
    FinishListener listener;
    worker.addListener (&listener);
    worker.notifyDidStart();

    const auto start = std::chrono::steady_clock::now();
    worker.startThread();
    worker.waitForThreadToExit (-1);
    const auto seconds = secondsSince (start);

    while (! listener.finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    worker.removeListener (&listener);

    if (worker.getResultText().isNotEmpty())
    {
        std::fprintf (stderr, "job failed: %s\n", worker.getResultText().toRawUTF8());
        return -1.0;
    }

    return seconds;
}

int run (const juce::File& parent)
{
    const auto folder = parent.getNonexistentChildFile ("wavebay-render-bench", "", false);

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // The ramp's temporary files go into the bench folder too.
    ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);

    juce::AudioFormatManager formats;
    registerAppAudioFormats (formats);

    const auto bytesPerFrame = (int64) numChannels * bitsPerSample / 8;
    const auto numFrames = (sourceDataBytes + bytesPerFrame - 1) / bytesPerFrame;
    const auto sourceFile = folder.getChildFile ("source.wav");
    const auto renderFile = folder.getChildFile ("rendered.wav");
    const auto copyFile = folder.getChildFile ("copied.raw");
    auto status = 1;

    std::printf ("folder: %s\n", folder.getFullPathName().toRawUTF8());
    std::printf ("source: %lld frames, 24-bit stereo 48 kHz, %lld bytes of sample data\n",
                 (long long) numFrames, (long long) (numFrames * bytesPerFrame));
    std::fflush (stdout);

    auto start = std::chrono::steady_clock::now();

    if (! writeSource (sourceFile, numFrames))
    {
        std::fprintf (stderr, "cannot write the source\n");
        folder.deleteRecursively();
        return 1;
    }

    std::printf ("write source: %.2f s\n", secondsSince (start));
    std::fflush (stdout);

    {
        WaveSourceFile::Ptr source (new WaveSourceFileImpl (formats, { sourceFile }, false));

        if (source->getReader() == nullptr || source->getLengthInSamples() != numFrames)
        {
            std::fprintf (stderr, "cannot read the source back\n");
            folder.deleteRecursively();
            return 1;
        }

        // Consecutive chunks of the recording in shuffled order; the last one
        // takes the frames the division leaves.
        std::vector<WaveRange64> chunks;
        const auto chunkFrames = numFrames / numSegments;

        for (int i = 0; i < numSegments; ++i)
            chunks.push_back ({ i * chunkFrames, i == numSegments - 1 ? numFrames : (i + 1) * chunkFrames });

        juce::Random shuffle (7);

        for (auto i = chunks.size(); i > 1; --i)
            std::swap (chunks[i - 1], chunks[(size_t) shuffle.nextInt ((int) i)]);

        WaveCutList list;

        for (const auto& chunk : chunks)
            list.append ({ source, chunk });

        // Render, copy and ramp take turns, five times each, each starting with
        // nothing left to write from before and ending with what it wrote on
        // the disk (render and copy with fsync, the ramp, which writes
        // temporary files, with sync). This machine's disk is noisy (one copy
        // can take three times as long as the next), so single times say
        // little: the ratios are of the medians, and the best times and every
        // time are printed too.
        std::vector<double> renderTimes, copyTimes, rampTimes;
        juce::int64 renderBytes = 0, rampLength = 0;
        bool copied = true;

        for (int round = 0; round < 5; ++round)
        {
            renderFile.deleteFile();
            ::sync();
            WaveCutListRenderWorker::Ptr render (new WaveCutListRenderWorker (formats, list, { renderFile }, bitsPerSample, {}));
            renderTimes.push_back (timeJob (*render));
            renderBytes = renderFile.getSize();

            ::sync();
            start = std::chrono::steady_clock::now();
            copied = copyBytes (sourceFile, copyFile, renderBytes) && copied;
            copyTimes.push_back (secondsSince (start));
            copyFile.deleteFile();

            ::sync();
            WaveCutListCreateRampedWorker::Ptr ramp (new WaveCutListCreateRampedWorker (formats, WaveCutList::ofWholeSource (source),
                                                                                       { 0, numFrames }, 0.0f, 1.0f));
            start = std::chrono::steady_clock::now();
            const auto rampJobSeconds = timeJob (*ramp);
            ::sync();
            rampTimes.push_back (rampJobSeconds < 0.0 ? -1.0 : secondsSince (start));
            rampLength = ramp->getResult().getTotalLength();
            ramp = nullptr; // deletes its temporary files
        }

        const auto median = [] (std::vector<double> times)
        {
            std::sort (times.begin(), times.end());
            return times[times.size() / 2];
        };

        const auto best = [] (const std::vector<double>& times) { return *std::min_element (times.begin(), times.end()); };
        const auto renderSeconds = best (renderTimes) < 0.0 ? -1.0 : best (renderTimes);
        const auto rampSeconds = best (rampTimes) < 0.0 ? -1.0 : best (rampTimes);
        const auto copySeconds = best (copyTimes);
        const auto timesText = [] (const std::vector<double>& times)
        {
            juce::StringArray texts;

            for (const auto t : times)
                texts.add (juce::String (t, 2));

            return texts.joinIntoString (", ");
        };

        if (renderSeconds < 0.0 || rampSeconds < 0.0 || ! copied)
        {
            std::fprintf (stderr, "a measurement failed\n");
        }
        else
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (renderFile));
            const auto renderedFrames = reader != nullptr ? reader->lengthInSamples : -1;

            std::printf ("render: best %.2f s, median %.2f s (%s), %lld bytes, %.0f MB/s, %d segments, %lld frames read back\n", renderSeconds,
                         median (renderTimes), timesText (renderTimes).toRawUTF8(),
                         (long long) renderBytes, megabytesPerSecond (renderBytes, renderSeconds), numSegments,
                         (long long) renderedFrames);
            std::printf ("copy:   best %.2f s, median %.2f s (%s), %lld bytes, %.0f MB/s\n", copySeconds,
                         median (copyTimes), timesText (copyTimes).toRawUTF8(), (long long) renderBytes,
                         megabytesPerSecond (renderBytes, copySeconds));
            std::printf ("ramp:   best %.2f s, median %.2f s (%s), %lld frames into 32-bit temporary files (%lld bytes)\n", rampSeconds,
                         median (rampTimes), timesText (rampTimes).toRawUTF8(),
                         (long long) rampLength, (long long) (rampLength * numChannels * 4));
            std::printf ("ratio render_vs_copy_best=%.3f\n", renderSeconds / copySeconds);
            std::printf ("ratio ramp_vs_copy_best=%.3f\n", rampSeconds / copySeconds);
            std::printf ("ratio render_vs_copy=%.3f\n", median (renderTimes) / median (copyTimes));
            std::printf ("ratio ramp_vs_copy=%.3f\n", median (rampTimes) / median (copyTimes));
            status = renderedFrames == numFrames && rampLength == numFrames ? 0 : 1;
        }
    }

    folder.deleteRecursively();

    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    std::printf ("peak_rss_mb=%ld\n", usage.ru_maxrss / 1024);
    return status;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::File parent;

    if (argc > 1)
        parent = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    else if (const auto* tmpdir = std::getenv ("TMPDIR"); tmpdir != nullptr && juce::File::isAbsolutePath (tmpdir))
        parent = juce::File (tmpdir);
    else
        parent = juce::File ("/tmp");

    return run (parent);
}
