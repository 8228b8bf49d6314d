// Measures the player's audio callback on a large multi-mono recording, with
// and without a disk that stalls, against reading the recording inside the
// callback.
//
//   bench-playback [--folder DIR] [--seconds N] [--stall-ms N] [--stall-every-ms N]
//
//   --folder DIR        where the recording lives (also $WAVEBAY_PLAYBACK_BENCH_FOLDER):
//                       reused when it holds the set already, else written there
//                       and kept. Without it the set goes into a new folder under
//                       $TMPDIR (else /tmp), deleted at the end.
//   --seconds N         length of each run (default 60)
//   --stall-ms N        how long a stalled read sleeps (default 250)
//   --stall-every-ms N  how often a read stalls, in wall time (default 2000)
//
// The recording is an 8-channel 96 kHz 24-bit multi-mono set, take_TR1.wav ...
// take_TR8.wav, of 1 GiB of sample data in all, written block by block with
// the program's writer: a sine of its own frequency in each channel.
//
// Four runs, each from its own stretch of the recording (so that none reads
// what an earlier one read), each after the page cache was dropped where this
// machine allows it:
//   1. read-ahead, plain: the player (WaveCutListPlayerImpl) with the document
//      loaded with the set, prepared for a 48 kHz stereo output of 256-frame
//      blocks, looping off, playing; its audio callback is called directly.
//   2. read-ahead, stalling: the same player, whose cut-list source gets a list
//      over a StallingSourceFile around the document's source (its reads sleep
//      250 ms once every two seconds).
//   3. baseline, plain: the design that reads the cut list through a
//      WaveCutListReaderImpl inside the audio callback, block by block, wired
//      as the player wires its own source: reader source -> channel mixer ->
//      resampler (96 kHz to 48 kHz), prepared as the player prepares it.
//   4. baseline, stalling: the same over the stalling source.
//
// A driver thread (SCHED_FIFO where allowed) calls the callback every 256/48000 s
// on an absolute schedule, with the device manager's audio callback lock held as
// a device would, and measures each call's wall time and thread CPU time. A
// callback that ends after the start of the next period is late: a device would
// have run dry. The driver then does not try to catch up with back-to-back calls
// but, like a device recovering from an underrun, goes on at the next period
// boundary; the periods it skipped are counted as starved. An underrun of a
// design is a callback in which its source had frames missing (the read-ahead
// source's getUnderrunCount) or that itself ran longer than a period; a call
// that was late only because the driver woke late is counted apart, as the
// machine's (the control run below shows how often that happens unprovoked).
//
// Before the runs, a control run of half their length calls an empty callback
// on the same schedule: the late calls there are the machine's own (a busy
// host can wake even a real-time thread tens of milliseconds late), to be
// set against the runs' figures. Each run also prints what explains its late
// calls: whether the driver woke late or the call itself ran long, on or off
// the CPU, how they fall relative to the stalls, the least the source had read
// ahead, the machine's idle share meanwhile, and its five longest calls.
//
// Run 1 is also checked: the output must not fall silent once it has started
// (block RMS above a floor), and the frames the chain took from the recording
// must be the callbacks times 256 times 2 (the resampling ratio), give or take
// what the resampler holds.
//
// The last lines are the underruns with stalls of runs 2 and 4, and run 2's
// longest callback and mean callback CPU time, both relative to the period.

#include "BenchSupport.h"
#include "StallingSourceFile.h"

#include "app/AppServices.h"
#include "app/UIBehaviour.h"
#include "edit/WaveCutListDocumentImpl.h"
#include "edit/WaveCutListReaderImpl.h"
#include "edit/WaveSourceFileImpl.h"
#include "formats/AppAudioFormats.h"
#include "formats/MultiMonoWavAudioFormatWriter.h"
#include "playback/ChannelMixerAudioSourceImpl.h"
#include "playback/WaveCutListPlayerImpl.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace
{
using juce::int64;

//==============================================================================
// The recording.
constexpr int numChannels = 8;
constexpr double recordingRate = 96000.0;
constexpr int bitsPerSample = 24;
constexpr int64 minimumDataBytes = (int64) 1 << 30;
constexpr int writeBlockFrames = 65536;

// Each channel a sine of its own: 1000 Hz, 1250 Hz, ... 2750 Hz, so that a
// 256-frame output block holds several periods of each and its RMS is steady.
constexpr double firstToneHz = 1000.0;
constexpr double toneStepHz = 250.0;
constexpr double toneLevel = 0.25;

// The output: as a 48 kHz stereo device with 256-frame blocks asks for it.
constexpr double deviceRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numOutputs = 2;
constexpr double periodNs = blockSize * 1.0e9 / deviceRate;

// Eight centred channels at toneLevel give a block RMS of about 0.35 per side;
// a block below this floor has lost most of its signal.
constexpr float silenceFloor = 0.1f;

// The most the source may have consumed beyond callbacks x 256 x 2: the
// resampler asks three frames extra at its start and keeps a few.
constexpr int64 resamplerSlackFrames = 16;

// Real-time priority of the driver, in the range where audio threads live.
constexpr int driverPriority = 80;

// The driver's first call waits this long, so that the thread has settled.
constexpr int64 driverStartDelayNs = 20000000;

// Stretches of the recording between the runs' start positions, beyond the
// run itself, so that no run reads frames an earlier run read.
constexpr double runGapSeconds = 5.0;

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

int64 monotonicNs() noexcept
{
    timespec ts {};
    ::clock_gettime (CLOCK_MONOTONIC, &ts);
    return (int64) ts.tv_sec * 1000000000 + ts.tv_nsec;
}

int64 threadCpuNs() noexcept
{
    timespec ts {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (int64) ts.tv_sec * 1000000000 + ts.tv_nsec;
}

/** What one reading of the thread's CPU clock costs, in nanoseconds (it is a system call). */
double threadCpuClockCostNs()
{
    constexpr int numReadings = 10000;
    const auto start = monotonicNs();
    int64 sink = 0;

    for (int i = 0; i < numReadings; ++i)
        sink += threadCpuNs() & 1;

    juce::ignoreUnused (sink);
    return (double) (monotonicNs() - start) / numReadings;
}

juce::String loadText()
{
    double load[3] {};
    return ::getloadavg (load, 3) == 3 ? juce::String (load[0], 2) + " " + juce::String (load[1], 2) + " " + juce::String (load[2], 2)
                                       : juce::String ("unknown");
}

/** The machine's CPU time from /proc/stat, in clock ticks: all of it, idle, and stolen by a hypervisor. */
struct MachineTicks
{
    int64 total = 0, idle = 0, steal = 0;

    static MachineTicks now()
    {
        MachineTicks ticks;
        long long values[8] {};

        if (auto* stat = std::fopen ("/proc/stat", "r"))
        {
            if (std::fscanf (stat, "cpu %lld %lld %lld %lld %lld %lld %lld %lld", &values[0], &values[1], &values[2], &values[3],
                             &values[4], &values[5], &values[6], &values[7]) == 8)
            {
                for (const auto v : values)
                    ticks.total += v;

                ticks.idle = values[3] + values[4];
                ticks.steal = values[7];
            }

            std::fclose (stat);
        }

        return ticks;
    }
};


//==============================================================================
juce::Array<juce::File> setFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> files;

    for (int channel = 1; channel <= numChannels; ++channel)
        files.add (folder.getChildFile ("take_TR" + juce::String (channel) + ".wav"));

    return files;
}

int64 setLengthInFrames()
{
    const auto bytesPerFrame = (int64) numChannels * bitsPerSample / 8;
    return (minimumDataBytes + bytesPerFrame - 1) / bytesPerFrame;
}

/** True when the files are a readable set of the benchmark's format and length. */
bool holdsTheSet (juce::AudioFormatManager& formats, const juce::Array<juce::File>& files, int64 numFrames)
{
    for (const auto& file : files)
        if (! file.existsAsFile())
            return false;

    WaveSourceFileImpl source (formats, files, false);
    const auto* reader = source.getReader();

    return reader != nullptr && source.getFormat().numChannels == numChannels && source.getFormat().sampleRate == recordingRate
        && reader->bitsPerSample == (unsigned int) bitsPerSample && source.getLengthInSamples() == numFrames;
}

/** Writes the set block by block: a sine per channel, made by rotating a phasor. */
bool writeSet (const juce::Array<juce::File>& files, int64 numFrames)
{
    auto writer = MultiMonoWavAudioFormatWriter::create (files, bitsPerSample, {}, recordingRate);

    if (writer == nullptr)
        return false;

    juce::AudioBuffer<float> block (numChannels, writeBlockFrames);
    double re[numChannels], im[numChannels], stepRe[numChannels], stepIm[numChannels];

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto step = juce::MathConstants<double>::twoPi * (firstToneHz + toneStepHz * channel) / recordingRate;
        re[channel] = 1.0;
        im[channel] = 0.0;
        stepRe[channel] = std::cos (step);
        stepIm[channel] = std::sin (step);
    }

    for (int64 done = 0; done < numFrames;)
    {
        const auto n = (int) std::min ((int64) writeBlockFrames, numFrames - done);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = block.getWritePointer (channel);
            auto r = re[channel], i = im[channel];

            for (int frame = 0; frame < n; ++frame)
            {
                out[frame] = (float) (toneLevel * i);
                const auto nextRe = r * stepRe[channel] - i * stepIm[channel];
                i = i * stepRe[channel] + r * stepIm[channel];
                r = nextRe;
            }

            // Back onto the unit circle, so that rounding never lets the level drift.
            const auto magnitude = std::sqrt (r * r + i * i);
            re[channel] = r / magnitude;
            im[channel] = i / magnitude;
        }

        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;

        done += n;
    }

    writer.reset();   // finishes every file
    return true;
}

//==============================================================================
/** Answers nothing: loading an unmodified document asks nothing, and nothing else is done. */
class SilentUIBehaviour final : public UIBehaviour
{
public:
    void askAsync (const Question& question, std::function<void (int)> onResult) override
    {
        std::fprintf (stderr, "unexpected question: %s\n", question.message.toRawUTF8());

        if (onResult != nullptr)
            onResult (0);
    }

    void showError (const juce::String& message) override
    {
        std::fprintf (stderr, "error: %s\n", message.toRawUTF8());
    }

    void chooseFileToSaveAsync (const SaveTarget&, std::function<void (const juce::File&)> onChosen) override
    {
        if (onChosen != nullptr)
            onChosen ({});
    }

    void runJobAsync (AsyncProgressWorker::Ptr, const juce::String& message, std::function<void (AsyncProgressWorker::Ptr)>) override
    {
        std::fprintf (stderr, "unexpected job: %s\n", message.toRawUTF8());
    }
};

//==============================================================================
/** What the driver calls once per period, and what it asks before and after. */
class Chain
{
public:
    virtual ~Chain() = default;

    /** One device block, as the device manager calls its callback. Driver thread. */
    virtual void process (float* const* outputs, int numOutputChannels, int numSamples) = 0;

    /** The next frame of the recording the chain will take. */
    virtual int64 getPosition() const = 0;

    virtual int64 getUnderrunCount() const   { return 0; }
    virtual int64 getMissedFrameCount() const { return 0; }

    /** Frames read ahead of the position, or -1 for a chain that does not read ahead. */
    virtual int64 getFramesReadAhead() const { return -1; }
};

/** A callback with nothing to play: what is late here is the machine's doing. */
class SilentChain final : public Chain
{
public:
    void process (float* const* outputs, int numOutputChannels, int numSamples) override
    {
        for (int channel = 0; channel < numOutputChannels; ++channel)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);
    }

    int64 getPosition() const override { return 0; }
};

/** The player itself, as the device's callback. */
class PlayerChain final : public Chain
{
public:
    PlayerChain (WaveCutListPlayerImpl& p, juce::AudioDeviceManager& manager)
        : player (p), source (static_cast<WaveCutListAudioSourceImpl&> (p.getSource())), callbackLock (manager.getAudioCallbackLock())
    {
    }

    void process (float* const* outputs, int numOutputChannels, int numSamples) override
    {
        const juce::ScopedLock sl (callbackLock);
        player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, numOutputChannels, numSamples, context);
    }

    int64 getPosition() const override         { return source.getPosition(); }
    int64 getUnderrunCount() const override    { return source.getUnderrunCount(); }
    int64 getMissedFrameCount() const override { return source.getMissedFrameCount(); }
    int64 getFramesReadAhead() const override  { return source.getFramesReadAhead(); }

private:
    WaveCutListPlayerImpl& player;
    WaveCutListAudioSourceImpl& source;
    const juce::CriticalSection& callbackLock;
    const juce::AudioIODeviceCallbackContext context {};
};

/** The design without read-ahead: the cut list is read in the audio callback, block by block. */
class ReaderAudioSource final : public juce::AudioSource
{
public:
    ReaderAudioSource (const WaveCutList& list, int64 startFrame)
    {
        reader.setCutList (list);
        reader.setPosition (startFrame);
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        auto& buffer = *info.buffer;
        const auto channels = juce::jmin (numChannels, buffer.getNumChannels());

        for (int channel = 0; channel < channels; ++channel)
            pointers[channel] = buffer.getWritePointer (channel, info.startSample);

        // A failed read (the end, a source gone) leaves its frames cleared.
        if (channels == numChannels)
            reader.read (pointers, numChannels, info.numSamples);
        else
            info.clearActiveBufferRegion();

        for (int channel = channels; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, info.startSample, info.numSamples);
    }

    int64 getPosition() const { return reader.getPosition(); }

private:
    WaveCutListReaderImpl reader;
    float* pointers[numChannels] {};
};

/** The reading source in the player's chain: mixer and resampler wired and prepared as the player does. */
class ReaderChain final : public Chain
{
public:
    ReaderChain (const WaveCutList& list, int64 startFrame, juce::AudioDeviceManager& manager)
        : source (list, startFrame), callbackLock (manager.getAudioCallbackLock())
    {
        mixer.setSource (&source, numChannels);
        resampler = std::make_unique<juce::ResamplingAudioSource> (&mixer, false, numOutputs);

        const auto ratio = recordingRate / deviceRate;
        resampler->setResamplingRatio (juce::jmax (ratio, 8.0));
        resampler->prepareToPlay (blockSize, deviceRate);
        resampler->setResamplingRatio (ratio);
        resampler->flushBuffers();
    }

    ~ReaderChain() override
    {
        resampler->releaseResources();
        resampler.reset();
        mixer.setSource (nullptr, 0);
    }

    void process (float* const* outputs, int numOutputChannels, int numSamples) override
    {
        const juce::ScopedLock sl (callbackLock);
        juce::AudioBuffer<float> output (outputs, numOutputChannels, numSamples);
        output.clear();
        resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&output, 0, numSamples));
    }

    int64 getPosition() const override { return source.getPosition(); }

private:
    ReaderAudioSource source;
    ChannelMixerAudioSourceImpl mixer;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    const juce::CriticalSection& callbackLock;
};

//==============================================================================
/** One call of the callback. Times in nanoseconds from the driver's start. */
struct CallbackRecord
{
    int64 scheduledNs = 0;
    int64 startNs = 0;
    int64 wallNs = 0;
    int64 cpuNs = 0;
    int64 framesReadAhead = -1;   ///< before the call
    int stallsAfter = 0;          ///< stalls injected so far, read after the call
    float rms = 0.0f;
    bool late = false;
    bool sourceUnderrun = false;
};

struct DriveResult
{
    std::vector<CallbackRecord> records;
    int64 startPosition = 0, endPosition = 0;
    int64 startUnderruns = 0, endUnderruns = 0;
    int64 startMissedFrames = 0, endMissedFrames = 0;
    int64 starvedPeriods = 0;
    int64 periods = 0;
    int schedulingError = 0;   ///< 0 when the driver ran at real-time priority
    rusage usage {};
    MachineTicks machineBefore, machineAfter;
};

/** The driver thread's work: one callback per period for the given time. */
void drive (Chain& chain, const StallingSourceFile& stalls, double seconds, DriveResult& result)
{
    sched_param param {};
    param.sched_priority = driverPriority;
    result.schedulingError = ::pthread_setschedparam (::pthread_self(), SCHED_FIFO, &param);

    juce::AudioBuffer<float> output (numOutputs, blockSize);
    result.periods = (int64) std::ceil (seconds / (periodNs * 1.0e-9));
    result.records.clear();
    result.records.reserve ((size_t) result.periods + 1);

    rusage before {};
    ::getrusage (RUSAGE_THREAD, &before);

    result.startPosition = chain.getPosition();
    result.startUnderruns = chain.getUnderrunCount();
    result.startMissedFrames = chain.getMissedFrameCount();

    const auto t0 = monotonicNs() + driverStartDelayNs;
    const auto periodStart = [t0] (int64 k) { return t0 + (int64) std::llround ((double) k * periodNs); };
    auto underruns = result.startUnderruns;
    int64 k = 0;

    while (k < result.periods)
    {
        const auto scheduled = periodStart (k);
        const timespec wake { (time_t) (scheduled / 1000000000), (long) (scheduled % 1000000000) };

        while (::clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR)
        {
        }

        CallbackRecord record;
        record.framesReadAhead = chain.getFramesReadAhead();

        const auto cpuStart = threadCpuNs();
        const auto wallStart = monotonicNs();
        chain.process (output.getArrayOfWritePointers(), numOutputs, blockSize);
        const auto wallEnd = monotonicNs();
        const auto cpuEnd = threadCpuNs();

        const auto underrunsNow = chain.getUnderrunCount();
        record.stallsAfter = stalls.getStallCount();
        const auto left = output.getRMSLevel (0, 0, blockSize);
        const auto right = output.getRMSLevel (1, 0, blockSize);

        record.scheduledNs = scheduled - t0;
        record.startNs = wallStart - t0;
        record.wallNs = wallEnd - wallStart;
        record.cpuNs = cpuEnd - cpuStart;
        record.rms = std::sqrt (0.5f * (left * left + right * right));
        record.sourceUnderrun = underrunsNow != underruns;
        record.late = wallEnd > periodStart (k + 1);
        underruns = underrunsNow;
        result.records.push_back (record);

        if (record.late)
        {
            // Like a device after an underrun: on at the next period boundary,
            // the periods in between having played nothing.
            auto next = (int64) std::ceil ((double) (wallEnd - t0) / periodNs);

            while (periodStart (next) < wallEnd)
                ++next;

            result.starvedPeriods += next - (k + 1);
            k = next;
        }
        else
        {
            ++k;
        }
    }

    result.endPosition = chain.getPosition();
    result.endUnderruns = chain.getUnderrunCount();
    result.endMissedFrames = chain.getMissedFrameCount();

    rusage after {};
    ::getrusage (RUSAGE_THREAD, &after);
    result.usage.ru_nvcsw = after.ru_nvcsw - before.ru_nvcsw;
    result.usage.ru_nivcsw = after.ru_nivcsw - before.ru_nivcsw;
    result.usage.ru_minflt = after.ru_minflt - before.ru_minflt;
    result.usage.ru_majflt = after.ru_majflt - before.ru_majflt;
}

/** Runs the driver on its own thread while the message thread goes on dispatching. */
DriveResult runDriver (Chain& chain, const StallingSourceFile& stalls, double seconds)
{
    DriveResult result;
    std::atomic<bool> finished { false };
    result.machineBefore = MachineTicks::now();

    std::thread driver ([&]
    {
        drive (chain, stalls, seconds, result);
        finished = true;
    });

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    driver.join();
    result.machineAfter = MachineTicks::now();
    return result;
}

//==============================================================================
/** A run's figures; ratios are to the period (256/48000 s). */
struct RunFigures
{
    int64 callbacks = 0;
    int64 sourceUnderruns = 0;
    int64 missedFrames = 0;
    int64 lateCallbacks = 0;
    int64 lateFromWaking = 0;      ///< late only because the driver woke late: the call itself was shorter than a period
    int64 lateWaiting = 0;         ///< ran longer than a period mostly off the CPU (waiting, or preempted)
    int64 underrunCallbacks = 0;   ///< longer than a period itself, or with frames missing in the source
    int64 lateDuringStall = 0;     ///< late within a stall's duration after it was first seen
    int64 lateAfterStall = 0;      ///< late within the following stall's duration (the reading catching up)
    int64 sourceUnderrunsAfterStart = 0;   ///< source underruns after the first second
    int64 starvedPeriods = 0;
    int64 stalls = 0;
    double maxWall = 0.0, meanWall = 0.0, p99Wall = 0.0, p999Wall = 0.0;
    double maxCpu = 0.0, meanCpu = 0.0;
    double maxWakeLatenessMs = 0.0, p99WakeLatenessMs = 0.0;
    int64 wakesLaterThanPeriod = 0;
    double minReadAheadSeconds = -1.0, minReadAheadAfterStartSeconds = -1.0;
    int64 firstSoundingBlock = -1;
    int64 silentBlocks = 0;
    float minRms = 0.0f, meanRms = 0.0f;
    int64 framesConsumed = 0, framesExpected = 0;
    bool consumptionOk = false;
};

double quantile (std::vector<int64> values, double q)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::min ((double) values.size() - 1.0, std::floor (q * (double) values.size()));
    return (double) values[index];
}

RunFigures analyse (const DriveResult& result, int64 stalls, double stallMs)
{
    RunFigures f;
    const auto& records = result.records;
    f.callbacks = (int64) records.size();
    f.sourceUnderruns = result.endUnderruns - result.startUnderruns;
    f.missedFrames = result.endMissedFrames - result.startMissedFrames;
    f.starvedPeriods = result.starvedPeriods;
    f.stalls = stalls;

    std::vector<int64> walls, wakes;
    walls.reserve (records.size());
    wakes.reserve (records.size());
    double wallSum = 0.0, cpuSum = 0.0, rmsSum = 0.0;
    int64 soundingBlocks = 0;
    int64 minReadAhead = -1, minReadAheadAfterStart = -1;
    const auto keep = [] (int64& minimum, int64 value) { minimum = minimum < 0 ? value : std::min (minimum, value); };
    const auto stallNs = stallMs * 1.0e6;
    int64 lastStallSeenNs = -1;
    auto stallsSeen = records.empty() ? 0 : records.front().stallsAfter;
    f.minRms = 1.0e9f;

    for (size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        walls.push_back (r.wallNs);
        wallSum += (double) r.wallNs;
        cpuSum += (double) r.cpuNs;
        f.maxWall = std::max (f.maxWall, (double) r.wallNs);
        f.maxCpu = std::max (f.maxCpu, (double) r.cpuNs);
        const auto wake = r.startNs - r.scheduledNs;
        const auto afterStart = (double) r.scheduledNs >= 1.0e9;
        wakes.push_back (wake);
        f.maxWakeLatenessMs = std::max (f.maxWakeLatenessMs, (double) wake * 1.0e-6);
        f.wakesLaterThanPeriod += (double) wake > periodNs ? 1 : 0;
        // The design's own underruns: frames the source did not have, or a call
        // that itself ran longer than a period. A call that was late only
        // because the driver woke late is the machine's (see the control run).
        f.underrunCallbacks += (r.sourceUnderrun || (r.late && (double) r.wallNs >= periodNs)) ? 1 : 0;
        f.sourceUnderrunsAfterStart += r.sourceUnderrun && afterStart ? 1 : 0;

        // A stall shows at the end of the call during which it began, or of
        // the next one when it began on the reading thread meanwhile.
        if (r.stallsAfter != stallsSeen)
        {
            stallsSeen = r.stallsAfter;
            lastStallSeenNs = r.scheduledNs;
        }

        if (r.late)
        {
            ++f.lateCallbacks;

            const auto sinceStall = lastStallSeenNs < 0 ? -1.0 : (double) (r.scheduledNs - lastStallSeenNs);

            if (sinceStall >= 0.0 && sinceStall < stallNs)
                ++f.lateDuringStall;
            else if (sinceStall >= stallNs && sinceStall < 2.0 * stallNs)
                ++f.lateAfterStall;

            if ((double) r.wallNs < periodNs)
                ++f.lateFromWaking;
            else if (r.cpuNs * 2 < r.wallNs)
                ++f.lateWaiting;
        }

        if (r.framesReadAhead >= 0)
        {
            keep (minReadAhead, r.framesReadAhead);

            if (afterStart)
                keep (minReadAheadAfterStart, r.framesReadAhead);
        }

        if (f.firstSoundingBlock < 0 && r.rms >= silenceFloor)
            f.firstSoundingBlock = (int64) i;

        if (f.firstSoundingBlock >= 0)
        {
            f.silentBlocks += r.rms < silenceFloor ? 1 : 0;
            f.minRms = std::min (f.minRms, r.rms);
            rmsSum += (double) r.rms;
            ++soundingBlocks;
        }
    }

    const auto n = std::max ((double) records.size(), 1.0);
    f.meanWall = wallSum / n / periodNs;
    f.meanCpu = cpuSum / n / periodNs;
    f.maxWall /= periodNs;
    f.maxCpu /= periodNs;
    f.p99Wall = quantile (walls, 0.99) / periodNs;
    f.p999Wall = quantile (walls, 0.999) / periodNs;
    f.p99WakeLatenessMs = quantile (wakes, 0.99) * 1.0e-6;
    f.minReadAheadSeconds = minReadAhead < 0 ? -1.0 : (double) minReadAhead / recordingRate;
    f.minReadAheadAfterStartSeconds = minReadAheadAfterStart < 0 ? -1.0 : (double) minReadAheadAfterStart / recordingRate;
    f.meanRms = soundingBlocks > 0 ? (float) (rmsSum / (double) soundingBlocks) : 0.0f;

    if (soundingBlocks == 0)
        f.minRms = 0.0f;

    // Every callback takes 256 x 2 frames; frames missing in the source hold its position back.
    f.framesConsumed = result.endPosition - result.startPosition;
    f.framesExpected = f.callbacks * blockSize * (int64) std::llround (recordingRate / deviceRate);
    const auto difference = f.framesConsumed + f.missedFrames - f.framesExpected;
    f.consumptionOk = difference >= 0 && difference <= resamplerSlackFrames;
    return f;
}

void printRun (const char* title, const DriveResult& result, const RunFigures& f, double startSeconds, bool cacheDropped)
{
    const auto periodMs = periodNs * 1.0e-6;

    std::printf ("%s\n", title);
    std::printf ("  from %.1f s of the recording; page cache %s; driver %s; load %s\n", startSeconds,
                 cacheDropped ? "dropped before the run" : "NOT dropped (not permitted here)",
                 result.schedulingError == 0 ? "SCHED_FIFO priority 80" : "at normal priority (SCHED_FIFO not permitted)",
                 loadText().toRawUTF8());
    std::printf ("  callbacks: %lld over %lld periods (%.2f s)\n", (long long) f.callbacks, (long long) result.periods,
                 (double) result.periods * periodNs * 1.0e-9);
    std::printf ("  underruns: %lld (callbacks longer than a period, or with frames missing in the source; late callbacks %lld, with frames missing %lld)\n",
                 (long long) f.underrunCallbacks, (long long) f.lateCallbacks, (long long) f.sourceUnderruns);
    std::printf ("  missed frames: %lld in the source (96 kHz); periods starved by late callbacks: %lld (%lld frames at 48 kHz)\n",
                 (long long) f.missedFrames, (long long) f.starvedPeriods, (long long) (f.starvedPeriods * blockSize));
    std::printf ("  late callbacks: %lld (%lld only because the driver woke late, %lld longer than a period mostly off the CPU,"
                 " %lld longer than a period on the CPU)\n",
                 (long long) f.lateCallbacks, (long long) f.lateFromWaking, (long long) f.lateWaiting,
                 (long long) (f.lateCallbacks - f.lateFromWaking - f.lateWaiting));

    if (f.stalls > 0)
        std::printf ("  late callbacks by time since a stall began: %lld while it lasted, %lld in as long again after it, %lld later\n",
                     (long long) f.lateDuringStall, (long long) f.lateAfterStall,
                     (long long) (f.lateCallbacks - f.lateDuringStall - f.lateAfterStall));
    std::printf ("  max callback / period: %.4f (%.3f ms of %.3f ms); p99 %.4f, p99.9 %.4f\n", f.maxWall, f.maxWall * periodMs,
                 periodMs, f.p99Wall, f.p999Wall);
    std::printf ("  mean callback wall time / period: %.4f\n", f.meanWall);
    std::printf ("  mean callback CPU / period: %.4f (max %.4f)\n", f.meanCpu, f.maxCpu);
    std::printf ("  stalls injected: %lld\n", (long long) f.stalls);
    std::printf ("  driver wake-up lateness: max %.3f ms, p99 %.3f ms, %lld wake-ups later than a period; %ld involuntary and %ld voluntary"
                 " context switches, %ld minor and %ld major page faults\n",
                 f.maxWakeLatenessMs, f.p99WakeLatenessMs, (long long) f.wakesLaterThanPeriod, result.usage.ru_nivcsw,
                 result.usage.ru_nvcsw, result.usage.ru_minflt, result.usage.ru_majflt);

    const auto ticks = std::max ((int64) 1, result.machineAfter.total - result.machineBefore.total);
    std::printf ("  machine meanwhile: %.0f%% idle, %.1f%% stolen by the host\n",
                 100.0 * (double) (result.machineAfter.idle - result.machineBefore.idle) / (double) ticks,
                 100.0 * (double) (result.machineAfter.steal - result.machineBefore.steal) / (double) ticks);

    if (f.minReadAheadSeconds >= 0.0)
        std::printf ("  read ahead before a callback: at least %.3f s; after the first second at least %.3f s;"
                     " source underruns after the first second: %lld\n",
                     f.minReadAheadSeconds, f.minReadAheadAfterStartSeconds, (long long) f.sourceUnderrunsAfterStart);

    std::printf ("  output: first block above the floor #%lld, %lld blocks below it after that; block RMS min %.3f, mean %.3f (floor %.2f)\n",
                 (long long) f.firstSoundingBlock, (long long) f.silentBlocks, (double) f.minRms, (double) f.meanRms,
                 (double) silenceFloor);
    std::printf ("  frames consumed: %lld + %lld missed, expected %lld (callbacks x 256 x 2): %s\n", (long long) f.framesConsumed,
                 (long long) f.missedFrames, (long long) f.framesExpected, f.consumptionOk ? "ok" : "MISMATCH");

    // Where the longest callbacks went: CPU well below wall time means the
    // thread waited (a read, a lock, another thread on its core).
    std::vector<size_t> order (result.records.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    const auto shown = std::min ((size_t) 5, order.size());
    std::partial_sort (order.begin(), order.begin() + (std::ptrdiff_t) shown, order.end(),
                       [&] (size_t a, size_t b) { return result.records[a].wallNs > result.records[b].wallNs; });

    std::printf ("  longest callbacks:");

    for (size_t i = 0; i < shown; ++i)
    {
        const auto& r = result.records[order[i]];
        std::printf ("%s #%zu at %.2f s: %.3f ms wall, %.3f ms CPU, woke %.3f ms late", i == 0 ? "" : ";", order[i],
                     (double) r.scheduledNs * 1.0e-9, (double) r.wallNs * 1.0e-6, (double) r.cpuNs * 1.0e-6,
                     (double) (r.startNs - r.scheduledNs) * 1.0e-6);

        if (r.framesReadAhead >= 0)
            std::printf (", %.0f ms read ahead", (double) r.framesReadAhead / recordingRate * 1000.0);
    }

    std::printf ("\n");
}

//==============================================================================
struct Options
{
    juce::File folder;
    bool keepFolder = false;
    double seconds = 60.0;
    int stallMs = 250;
    int stallEveryMs = 2000;
};

const char* argumentAfter (int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return argv[i + 1];

    return nullptr;
}

Options parseOptions (int argc, char** argv)
{
    Options options;

    if (const auto* seconds = argumentAfter (argc, argv, "--seconds"))
        options.seconds = std::max (1.0, std::atof (seconds));

    if (const auto* ms = argumentAfter (argc, argv, "--stall-ms"))
        options.stallMs = std::max (0, std::atoi (ms));

    if (const auto* ms = argumentAfter (argc, argv, "--stall-every-ms"))
        options.stallEveryMs = std::max (1, std::atoi (ms));

    const auto* folder = argumentAfter (argc, argv, "--folder");

    if (folder == nullptr)
        folder = std::getenv ("WAVEBAY_PLAYBACK_BENCH_FOLDER");

    if (folder != nullptr && *folder != 0)
    {
        options.folder = juce::File::getCurrentWorkingDirectory().getChildFile (folder);
        options.keepFolder = true;
    }
    else
    {
        const auto* tmpdir = std::getenv ("TMPDIR");
        const auto parent = tmpdir != nullptr && juce::File::isAbsolutePath (tmpdir) ? juce::File (tmpdir) : juce::File ("/tmp");
        options.folder = parent.getNonexistentChildFile ("wavebay-playback-bench", {}, false);
    }

    return options;
}

/** Opens the set in the document, as the file list's choice would. */
bool loadDocument (WaveCutListDocumentImpl& document, const juce::Array<juce::File>& files)
{
    bool done = false, loaded = false;

    document.loadAudioFilesAsync (files, [&] (bool ok)
    {
        loaded = ok;
        done = true;
    });

    const auto start = Clock::now();

    while (! done && secondsSince (start) < 30.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return loaded;
}

int run (const Options& options)
{
    const auto files = setFilesIn (options.folder);
    const auto numFrames = setLengthInFrames();
    const auto lengthSeconds = (double) numFrames / recordingRate;

    if (! options.folder.createDirectory().wasOk())
    {
        std::fprintf (stderr, "cannot create %s\n", options.folder.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("folder: %s (%s)\n", options.folder.getFullPathName().toRawUTF8(), options.keepFolder ? "kept" : "deleted at the end");
    std::printf ("load at start: %s\n", loadText().toRawUTF8());

    auto status = 0;
    juce::TemporaryFile settingsFile (".xml");

    {
        AppServices services (settingsFile.getFile());
        registerAppAudioFormats (services.formatManager);

        if (holdsTheSet (services.formatManager, files, numFrames))
        {
            std::printf ("recording: reusing take_TR1.wav ... take_TR%d.wav\n", numChannels);
        }
        else
        {
            const auto start = Clock::now();

            if (! writeSet (files, numFrames) || ! holdsTheSet (services.formatManager, files, numFrames))
            {
                std::fprintf (stderr, "cannot write the recording\n");

                if (! options.keepFolder)
                    options.folder.deleteRecursively();

                return 1;
            }

            const auto seconds = secondsSince (start);
            std::printf ("recording: wrote take_TR1.wav ... take_TR%d.wav in %.1f s (%.0f MB/s)\n", numChannels, seconds,
                         (double) (numFrames * numChannels * bitsPerSample / 8) / 1.0e6 / seconds);
        }

        int64 bytesOnDisk = 0;

        for (const auto& file : files)
            bytesOnDisk += file.getSize();

        std::printf ("  %d channels, 96 kHz, 24-bit, %lld frames (%.1f s), %lld bytes on disk\n", numChannels,
                     (long long) numFrames, lengthSeconds, (long long) bytesOnDisk);
        std::printf ("output: %.0f Hz stereo, %d-frame blocks, period %.3f ms; runs of %.0f s; stalls of %d ms every %d ms\n",
                     deviceRate, blockSize, periodNs * 1.0e-6, options.seconds, options.stallMs, options.stallEveryMs);
        std::printf ("clocks: a callback's CPU time includes one reading of the thread CPU clock, which costs %.2f us here\n",
                     threadCpuClockCostNs() * 1.0e-3);
        std::printf ("chain: runs 1 and 2 call WaveCutListPlayerImpl::audioDeviceIOCallbackWithContext (its own source, mixer\n"
                     "  and resampler; run 2 gives its source a list over the stalling source); runs 3 and 4 call a\n"
                     "  reading source -> ChannelMixerAudioSourceImpl -> ResamplingAudioSource prepared as the player does\n");

        SilentUIBehaviour ui;
        juce::AudioDeviceManager deviceManager;
        WaveCutListDocumentImpl document (services, ui);
        auto player = std::make_unique<WaveCutListPlayerImpl> (services, deviceManager, document);

        if (! loadDocument (document, files) || document.getFormat().numChannels != numChannels
            || document.getCutList().getSegments().size() != 1)
        {
            std::fprintf (stderr, "the document cannot load the recording\n");
            status = 1;
        }
        else
        {
            player->setLooping (false);
            player->prepareForOutput (deviceRate, blockSize, numOutputs);

            StallingSourceFile::Ptr stalling (new StallingSourceFile (document.getCutList().getSegments().front().source,
                                                                      StallingSourceFile::Milliseconds (options.stallMs),
                                                                      StallingSourceFile::Milliseconds (options.stallEveryMs)));
            const auto stallingList = WaveCutList::ofWholeSource (stalling.get());
            const auto controlSeconds = std::ceil (options.seconds / 2.0);

            // Each run from its own stretch of the recording, none from the
            // start, so that the first run too begins by reading anew.
            const auto startSeconds = [&] (int runIndex)
            {
                const auto at = runGapSeconds + runIndex * (options.seconds + runGapSeconds);
                return at + options.seconds + runGapSeconds <= lengthSeconds ? at : runGapSeconds;
            };

            const auto startFrame = [&] (int runIndex) { return (int64) std::llround (startSeconds (runIndex) * recordingRate); };

            // Runs 1 and 2: the player.
            const auto playerRun = [&] (int runIndex, bool withStalls, const char* title)
            {
                const auto dropped = wavebay::bench::dropPageCache();

                if (withStalls)
                {
                    const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
                    player->getSource().setCutList (stallingList);
                }

                player->setPosition (startSeconds (runIndex));
                stalling->setStalling (withStalls);
                const auto stallsBefore = stalling->getStallCount();

                const auto start = Clock::now();
                player->setPlaying (true);
                const auto startMs = secondsSince (start) * 1000.0;
                const auto readAheadAtStart = static_cast<WaveCutListAudioSourceImpl&> (player->getSource()).getFramesReadAhead();

                PlayerChain chain (*player, deviceManager);
                const auto result = runDriver (chain, *stalling, options.seconds);

                player->setPlaying (false);
                stalling->setStalling (false);

                const auto figures = analyse (result, stalling->getStallCount() - stallsBefore, options.stallMs);
                printRun (title, result, figures, startSeconds (runIndex), dropped);
                std::printf ("  start: setPlaying took %.1f ms, %lld frames (%.1f ms) read ahead then\n", startMs,
                             (long long) readAheadAtStart, (double) readAheadAtStart / recordingRate * 1000.0);
                return figures;
            };

            // Runs 3 and 4: reading in the callback.
            const auto readerRun = [&] (int runIndex, bool withStalls, const char* title)
            {
                const auto dropped = wavebay::bench::dropPageCache();
                stalling->setStalling (withStalls);
                const auto stallsBefore = stalling->getStallCount();

                ReaderChain chain (withStalls ? stallingList : document.getCutList(), startFrame (runIndex), deviceManager);
                const auto result = runDriver (chain, *stalling, options.seconds);

                stalling->setStalling (false);
                const auto figures = analyse (result, stalling->getStallCount() - stallsBefore, options.stallMs);
                printRun (title, result, figures, startSeconds (runIndex), dropped);
                return figures;
            };

            // The machine's own timing first: the driver with a callback that does nothing.
            {
                SilentChain chain;
                const auto result = runDriver (chain, *stalling, controlSeconds);
                const auto figures = analyse (result, 0, options.stallMs);
                const auto ticks = std::max ((int64) 1, result.machineAfter.total - result.machineBefore.total);
                std::printf ("control: the driver with an empty callback for %.0f s, %s\n", controlSeconds,
                             result.schedulingError == 0 ? "SCHED_FIFO priority 80" : "at normal priority (SCHED_FIFO not permitted)");
                std::printf ("  late callbacks: %lld of %lld; wake-up lateness max %.3f ms, p99 %.3f ms; machine %.0f%% idle; load %s\n",
                             (long long) figures.lateCallbacks, (long long) figures.callbacks, figures.maxWakeLatenessMs,
                             figures.p99WakeLatenessMs, 100.0 * (double) (result.machineAfter.idle - result.machineBefore.idle) / (double) ticks,
                             loadText().toRawUTF8());
            }

            const auto plain = playerRun (0, false, "run 1: read-ahead (player), plain");
            const auto stalled = playerRun (1, true, "run 2: read-ahead (player), stalls");

            // The document's source is read by the player alone while it exists.
            player.reset();

            const auto baseline = readerRun (2, false, "run 3: baseline (read in the callback), plain");
            const auto baselineStalled = readerRun (3, true, "run 4: baseline (read in the callback), stalls");
            juce::ignoreUnused (baseline);

            const auto plainOk = plain.firstSoundingBlock >= 0 && plain.silentBlocks == 0 && plain.consumptionOk;
            std::printf ("check of run 1: %s\n", plainOk ? "ok (never silent once started, frames consumed as expected)" : "FAILED");

            if (! plainOk)
                status = 1;

            if (! options.keepFolder)
                options.folder.deleteRecursively();

            std::printf ("underruns_with_stalls=%lld\n", (long long) stalled.underrunCallbacks);
            std::printf ("max_callback_vs_period=%.4f\n", stalled.maxWall);
            std::printf ("callback_cpu_vs_period=%.4f\n", stalled.meanCpu);
            std::printf ("baseline_underruns_with_stalls=%lld\n", (long long) baselineStalled.underrunCallbacks);
            std::fflush (stdout);
            return status;
        }
    }

    if (! options.keepFolder)
        options.folder.deleteRecursively();

    return status;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::setvbuf (stdout, nullptr, _IOLBF, 0);   // each line as it comes, also into a file

    return run (parseOptions (argc, argv));
}
