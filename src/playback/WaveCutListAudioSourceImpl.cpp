/*
 * Reads a cut list ahead on a thread of its own into a ring that the audio thread drains.
 * writeCount and readCount only grow: the reading thread raises writeCount after filling, the
 * audio thread raises readCount after copying, and their difference is the frames ready. A frame's
 * place in the ring is its count modulo capacity. A new list or position is set under the lock
 * while no block runs: it bumps generation, moves writeCount back, and leaves a pending list or
 * read position for the thread, which then throws away any read that was under way. waitUntilReady
 * sleeps on frameBlockDelivered, which the thread signals after taking up a restart and after
 * publishing each chunk.
 */
#include "playback/WaveCutListAudioSourceImpl.h"

#include <chrono>

namespace
{
    // The reading thread looks at the ring this often when it is full: the
    // audio thread frees room without telling anybody.
    constexpr auto pollInterval = std::chrono::milliseconds (5);

    // The first read after a restart is short, so that playing resumes soon.
    constexpr int firstChunkFrames = 2048;

    const WaveSourceFile* firstSourceOf (const WaveCutList& list)
    {
        // The first segment that has a source decides the channel count and rate. A list with no
        // source at all gives 0 channels.
        for (const auto& segment : list.getSegments())
            if (segment.source != nullptr)
                return segment.source.get();

        return nullptr;
    }

    int channelsOf (const WaveCutList& list)
    {
        const auto* source = firstSourceOf (list);
        return source != nullptr ? juce::jmax (0, source->getFormat().numChannels) : 0;
    }

    int ringFramesFor (const WaveCutList& list, int numChannels)
    {
        const auto* source = firstSourceOf (list);
        // Without a source, or with a rate of 0 or less, a rate of 48000 is used.
        const auto rate = source != nullptr && source->getFormat().sampleRate > 0 ? source->getFormat().sampleRate : 48000.0;
        // wanted is kept within 16384 to 16777216 frames. fitting caps the ring at maxRingBytes,
        // but the result never drops below 16384 frames.
        const auto wanted = juce::jlimit (16384.0, 16777216.0, rate * WaveCutListAudioSourceImpl::readAheadSeconds);
        const auto fitting = (double) WaveCutListAudioSourceImpl::maxRingBytes / (sizeof (float) * (size_t) juce::jmax (1, numChannels));
        return (int) juce::jmax (16384.0, juce::jmin (wanted, fitting));
    }
}

WaveCutListAudioSourceImpl::WaveCutListAudioSourceImpl()
{
    // An empty list gives a ring with no channels, so nothing is heard until setCutList.
    capacity = ringFramesFor ({}, 0);
    // One eighth of the ring, kept within 1024 to 16384: a capacity of 48000 gives 6000.
    chunkFrames = juce::jlimit (1024, 16384, capacity / 8);
    ring.setSize (0, capacity);
    // Started last, once every member it reads is set.
    thread = std::thread ([this] { run(); });
}

WaveCutListAudioSourceImpl::~WaveCutListAudioSourceImpl()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Set under the lock, so the thread cannot miss it between its check and its wait.
        stopping = true;
    }

    wakeReader.notify_all();
    // Joined before any member the thread uses is destroyed.
    thread.join();
}

// The source delivers the list's own rate in blocks of any size: nothing to prepare.
void WaveCutListAudioSourceImpl::prepareToPlay (int, double) {}
void WaveCutListAudioSourceImpl::releaseResources() {}

juce::int64 WaveCutListAudioSourceImpl::getFramesReadAhead() const noexcept
{
    return writeCount.load (std::memory_order_acquire) - readCount.load (std::memory_order_acquire);
}

//==============================================================================
void WaveCutListAudioSourceImpl::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (info.numSamples < 1 || info.buffer == nullptr)
        return;

    auto& destination = *info.buffer;
    // Destination channels beyond the ring's are cleared below.
    const auto numChannels = juce::jmin (destination.getNumChannels(), ring.getNumChannels());
    const auto total = totalLength.load (std::memory_order_relaxed);
    auto playPosition = position.load (std::memory_order_relaxed);

    // Only this thread writes readCount. The acquire on writeCount makes the samples published
    // before it visible.
    const auto consumed = readCount.load (std::memory_order_relaxed);
    const auto available = writeCount.load (std::memory_order_acquire) - consumed;
    juce::int64 taken = 0;
    int done = 0;
    bool missing = false;

    while (done < info.numSamples && total > 0)
    {
        // With a total of 1000, a position of 900, a block of 256 and looping on, 100 frames are
        // copied, the position wraps, and 156 more follow.
        if (playPosition >= total)
        {
            if (! looping.load (std::memory_order_relaxed))
                break;

            playPosition = 0;
        }

        // A shortage ends the block; the position stays on the missing frame.
        if (available - taken <= 0)
        {
            missing = true;
            break;
        }

        // Limited by what is left of the block, the frames ready and the frames to the end.
        const auto n = (int) juce::jmin ((juce::int64) (info.numSamples - done), available - taken, total - playPosition);
        // With a capacity of 16384, a count of 16380 and n of 10, 4 frames come from the end of
        // the ring and 6 from its start.
        const auto from = (int) ((consumed + taken) % capacity);
        const auto first = juce::jmin (n, capacity - from);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* out = destination.getWritePointer (channel, info.startSample + done);
            const auto* in = ring.getReadPointer (channel);
            juce::FloatVectorOperations::copy (out, in + from, first);

            if (first < n)
                juce::FloatVectorOperations::copy (out + first, in, n - first);
        }

        taken += n;
        playPosition += n;
        done += n;
    }

    // The release lets the reading thread see the freed room only after the copy is done.
    readCount.store (consumed + taken, std::memory_order_release);
    position.store (playPosition, std::memory_order_relaxed);

    // Nothing of the block is left as it was: past the end, and where frames
    // were missing, it is silence, as are the channels the list does not have.
    if (done < info.numSamples)
        for (int channel = 0; channel < numChannels; ++channel)
            destination.clear (channel, info.startSample + done, info.numSamples - done);

    for (int channel = numChannels; channel < destination.getNumChannels(); ++channel)
        destination.clear (channel, info.startSample, info.numSamples);

    if (missing)
    {
        underruns.fetch_add (1, std::memory_order_relaxed);
        // The missed frames are the rest of the block from the first missing one.
        missedFrames.fetch_add (info.numSamples - done, std::memory_order_relaxed);
    }
}

//==============================================================================
void WaveCutListAudioSourceImpl::setCutList (const WaveCutList& list)
{
    // A first changed frame of 0 keeps nothing read ahead.
    setCutListChangedFrom (list, 0);
}

void WaveCutListAudioSourceImpl::setCutListChangedFrom (const WaveCutList& list, juce::int64 firstChangedFrame)
{
    // What takes time (the copy, a new ring) is made before the lock is taken.
    auto copy = std::make_unique<WaveCutList> (list);
    const auto newTotal = list.getTotalLength();
    const auto newChannels = channelsOf (list);
    const auto newCapacity = ringFramesFor (list, newChannels);
    // With the same channel count and capacity, the ring is reused.
    const auto sameRing = newChannels == ring.getNumChannels() && newCapacity == capacity;

    juce::AudioBuffer<float> newRing;

    // Allocated outside the lock. After a swap the old ring is freed when the function returns,
    // after the lock is released.
    if (! sameRing)
        newRing.setSize (newChannels, newCapacity);

    {
        const std::lock_guard<std::mutex> guard (lock);

        const auto oldTotal = totalLength.load();
        const auto oldPosition = position.load();
        // With a position of 5000 and a new total of 3000, the position becomes 3000.
        const auto newPosition = juce::jlimit ((juce::int64) 0, newTotal, oldPosition);
        juce::int64 kept = 0;

        if (sameRing && newPosition == oldPosition)
        {
            // Frames read for positions before the change, and before the old
            // end (beyond it they may have wrapped to the start), stay good.
            const auto unchangedEnd = juce::jmin (firstChangedFrame, oldTotal, newTotal);
            // With a position of 1000, 4000 frames ready and a first change at 3000, 2000 frames
            // are kept and reading restarts at 3000. A change at or before the position keeps
            // nothing.
            kept = juce::jlimit ((juce::int64) 0, getFramesReadAhead(), unchangedEnd - newPosition);
        }
        else if (! sameRing)
        {
            std::swap (ring, newRing);
            capacity = newCapacity;
            chunkFrames = juce::jlimit (1024, 16384, capacity / 8);
        }

        totalLength.store (newTotal);
        position.store (newPosition);
        // Replaces any list the thread has not yet taken.
        pendingList = std::move (copy);
        restartReadingLocked (newPosition + kept, kept);
    }

    wakeReader.notify_all();
}

void WaveCutListAudioSourceImpl::setPosition (juce::int64 newPosition)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        newPosition = juce::jlimit ((juce::int64) 0, totalLength.load(), newPosition);

        // An unchanged position keeps what is read ahead.
        if (newPosition == position.load())
            return;

        position.store (newPosition);
        restartReadingLocked (newPosition, 0);
    }

    wakeReader.notify_all();
}

void WaveCutListAudioSourceImpl::restartReadingLocked (juce::int64 readFrom, juce::int64 framesKept)
{
    // No block runs now: the ring's counts can be moved back.
    ++generation;
    // Frames past the kept ones are dropped: they belong to the old list or position.
    writeCount.store (readCount.load() + framesKept, std::memory_order_release);
    pendingReadPosition = readFrom;
}

void WaveCutListAudioSourceImpl::setLooping (bool shouldLoop)
{
    looping.store (shouldLoop);

    // A reading thread that stopped at the end goes on from the start.
    wakeReader.notify_all();
}

bool WaveCutListAudioSourceImpl::isReadyLocked() const noexcept
{
    const auto total = totalLength.load();
    const auto playPosition = position.load();
    // With looping off, a total of 10000 and a position of 9000, wanted is min(2048, 1000) = 1000.
    const auto toEnd = looping.load() ? total : total - playPosition;
    const auto wanted = juce::jmin ((juce::int64) firstChunkFrames, toEnd);
    // A pending restart means the frames ready are not yet for the new position.
    return pendingReadPosition < 0 && getFramesReadAhead() >= wanted;
}

bool WaveCutListAudioSourceImpl::waitUntilReady (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    // The predicate is checked under the lock; after the timeout its last value is returned.
    return frameBlockDelivered.wait_for (guard, std::chrono::milliseconds (juce::jmax (0, timeoutMs)),
                                         [this] { return isReadyLocked(); });
}

//==============================================================================
void WaveCutListAudioSourceImpl::run()
{
    // Only this thread touches the reader.
    WaveCutListReaderImpl reader;
    juce::AudioBuffer<float> block;
    bool afterRestart = true;

    std::unique_lock<std::mutex> guard (lock);

    while (! stopping)
    {
        if (pendingList != nullptr)
        {
            // The list replaced may hold the last reference to a temporary
            // source, which deletes its files as it goes: not under the lock.
            auto retired = reader.getCutList();
            reader.setCutList (*pendingList);
            pendingList.reset();
            // Sized for the larger of a first chunk and a normal one, so that both fit.
            block.setSize (channelsOf (reader.getCutList()), juce::jmax (chunkFrames, firstChunkFrames), false, false, true);

            guard.unlock();
            retired = {};
            guard.lock();
            // Loops again so the pending read position, set along with the list, is taken up
            // before reading.
            continue;
        }

        if (pendingReadPosition >= 0)
        {
            reader.setPosition (pendingReadPosition);
            pendingReadPosition = -1;
            afterRestart = true;
            frameBlockDelivered.notify_all();
        }

        const auto total = reader.getTotalLength();
        auto readPosition = reader.getPosition();

        // With looping on, the reader wraps here, just as the audio thread's position wraps.
        if (total > 0 && readPosition >= total && looping.load())
        {
            reader.setPosition (0);
            readPosition = 0;
        }

        // room is the ring's free frames.
        const auto room = (juce::int64) capacity - (writeCount.load() - readCount.load (std::memory_order_acquire));
        const auto wanted = (juce::int64) juce::jmin (afterRestart ? firstChunkFrames : chunkFrames, block.getNumSamples());
        const auto toEnd = total - readPosition;
        const auto n = (int) juce::jmin (wanted, room, toEnd);

        // Waits when nothing can be read, or when the ring lacks room for a full chunk and the end
        // is farther away. With 6000 wanted, 4000 free and 100000 to the end it waits; with 3000
        // to the end it reads. At a non-looping end n is 0 until setLooping wakes it.
        if (n <= 0 || (n < wanted && n < toEnd))
        {
            wakeReader.wait_for (guard, pollInterval);
            continue;
        }

        const auto readingFor = generation;
        // The file is read without the lock, so setters and waitUntilReady are not held up.
        guard.unlock();

        const auto numChannels = block.getNumChannels();

        if (numChannels > 0)
            reader.read (block.getArrayOfWritePointers(), numChannels, n);
        else
            reader.setPosition (readPosition + n);   // nothing to hear, but time goes on

        guard.lock();

        // After a restart, writeCount and the reader's position no longer fit this chunk, so it is
        // discarded.
        if (readingFor != generation || stopping)
            continue;

        // Into the ring, in at most two pieces, then published.
        const auto written = writeCount.load();
        const auto to = (int) (written % capacity);
        const auto first = juce::jmin (n, capacity - to);

        // The bound covers a block and a ring whose channel counts differ.
        for (int channel = 0; channel < juce::jmin (numChannels, ring.getNumChannels()); ++channel)
        {
            ring.copyFrom (channel, to, block, channel, 0, first);

            if (first < n)
                ring.copyFrom (channel, 0, block, channel, first, n - first);
        }

        // The release publishes the samples before the count that makes them readable.
        writeCount.store (written + n, std::memory_order_release);
        // From now on, full chunks are read.
        afterRestart = false;
        frameBlockDelivered.notify_all();
    }
}
