/*
 * Runs one background thread that takes the newest waiting job and reads its range through
 * duplicated sources into a fresh Block, 32768 frames at a time. The thread then hands the job
 * back through an AsyncUpdater. Jobs cross threads only under the mutex: request replaces waiting,
 * run moves it out and pushes it to done, and handleAsyncUpdate swaps done out on the message
 * thread, so the caller's sources are freed there. Every request, cancel and the destructor bump
 * latestSerial; the reader checks it between chunks, and only a block whose serial still matches
 * is delivered.
 */
#include "editor/WaveformSampleLoader.h"

#include "edit/WaveCutListReaderImpl.h"

#include <limits>
#include <vector>

namespace
{
    // Frames read at a time; between reads the thread looks for newer requests.
    constexpr int framesPerRead = 32768;

    // How long the destructor waits for a read to notice that it must stop.
    constexpr int stopTimeoutMs = 10000;
}

WaveformSampleLoader::WaveformSampleLoader (juce::AudioFormatManager& formatsToUse)
    : juce::Thread ("Waveform samples"),
      formats (formatsToUse)
{
}

WaveformSampleLoader::~WaveformSampleLoader()
{
    // Bumping the serial first makes a read under way see itself superseded at its next chunk
    // boundary.
    ++latestSerial;
    signalThreadShouldExit();
    // Wakes a thread parked in wait(-1) so it can see the exit flag.
    notify();
    stopThread (stopTimeoutMs);
    // The thread has stopped by now, so no new update can be triggered; any remaining jobs are
    // freed here, on this thread.
    cancelPendingUpdate();

    // What the thread handed back goes here, on the message thread.
    const std::lock_guard<std::mutex> guard (lock);
    waiting.reset();
    done.clear();
}

void WaveformSampleLoader::request (const WaveCutList& list, int numChannels, WaveRange64 range, int requestId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto job = std::make_unique<Job>();
    job->list = list.extractRange (range.start, range.end);
    job->numChannels = numChannels;
    job->range = range;
    job->requestId = requestId;
    job->serial = ++latestSerial;

    std::unique_ptr<Job> replaced;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // The replaced job is kept past the lock so its sources are released outside the mutex,
        // still on the message thread.
        replaced = std::move (waiting);
        waiting = std::move (job);
    }

    busy = true;

    if (isThreadRunning())
        notify();
    else
        startThread();
}

void WaveformSampleLoader::cancel()
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::unique_ptr<Job> dropped;

    {
        const std::lock_guard<std::mutex> guard (lock);
        ++latestSerial;
        dropped = std::move (waiting);
    }

    busy = false;
}

void WaveformSampleLoader::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<Job> job;

        {
            const std::lock_guard<std::mutex> guard (lock);
            job = std::move (waiting);
        }

        if (job == nullptr)
        {
            wait (-1);
            continue;
        }

        // An abandoned job loses its block, so handleAsyncUpdate never delivers it.
        if (! read (*job))
            job->block.reset();

        // Read or not, the job goes back to the message thread, which
        // releases the sources it holds.
        {
            const std::lock_guard<std::mutex> guard (lock);
            done.push_back (std::move (job));
        }

        triggerAsyncUpdate();
    }
}

void WaveformSampleLoader::handleAsyncUpdate()
{
    std::vector<std::unique_ptr<Job>> finished;

    {
        const std::lock_guard<std::mutex> guard (lock);
        finished.swap (done);
    }

    std::shared_ptr<const Block> newest;

    for (const auto& job : finished)
        if (job->block != nullptr && job->serial == latestSerial.load())
            newest = job->block;

    finished.clear();

    if (newest != nullptr)
    {
        busy = false;

        if (onLoaded != nullptr)
            onLoaded (newest);
    }
}

bool WaveformSampleLoader::isSuperseded (const Job& job) const
{
    return threadShouldExit() || job.serial != latestSerial.load();
}

bool WaveformSampleLoader::read (Job& job)
{
    const auto length = job.range.getLength();

    // The buffer is indexed by int, so longer ranges are refused.
    if (length <= 0 || length > std::numeric_limits<int>::max() || job.numChannels <= 0)
        return false;

    auto block = std::make_shared<Block>();
    block->requestId = job.requestId;
    block->range = job.range;
    block->samples.setSize (job.numChannels, (int) length);
    block->samples.clear();

    // Readers of this thread's own; they close when the duplicates go, here.
    WaveCutListReaderImpl reader;
    reader.setCutList (job.list.duplicateSources (formats));
    reader.setPosition (0);

    // Each chunk's result is ANDed in after the read runs, so a failure marks the block but later
    // chunks are still read; unread frames stay zero from the clear.
    auto succeeded = reader.getTotalLength() >= length;
    std::vector<float*> channels ((size_t) job.numChannels);

    for (int position = 0; position < (int) length; position += framesPerRead)
    {
        if (isSuperseded (job))
            return false;

        // A length of 70000 reads 32768, 32768, then 4464 frames.
        const auto count = juce::jmin (framesPerRead, (int) length - position);

        for (int c = 0; c < job.numChannels; ++c)
            channels[(size_t) c] = block->samples.getWritePointer (c, position);

        succeeded = reader.read (channels.data(), job.numChannels, count) && succeeded;
    }

    block->succeeded = succeeded;
    job.block = std::move (block);
    return true;
}
