#pragma once

#include "edit/WaveCutListReaderImpl.h"
#include "playback/WaveCutListAudioSource.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/**
    The cut-list source; see WaveCutListAudioSource.

    A reading thread keeps a ring of frames filled from the position on, in
    playing order (wrapping to the start at the end while looping). The audio
    thread copies from the ring and never waits: the ring's two counts are
    atomic, and the reading thread takes its lock only to hand a block over.

    A change of the list or the position restarts the reading from the new
    position: frames read for the old one are dropped, also when a read of
    them is still under way, and the reading thread is never waited for.

    The reading thread is the one thread that reads through the list's
    sources, as the document's sources are read by the player alone.
*/
class WaveCutListAudioSourceImpl final : public WaveCutListAudioSource
{
public:
    /** Starts the reading thread, with an empty list, looping on. */
    WaveCutListAudioSourceImpl();

    /** Stops the reading thread; a read under way is waited for. */
    ~WaveCutListAudioSourceImpl() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setCutList (const WaveCutList& list) override;
    void setCutListChangedFrom (const WaveCutList& list, juce::int64 firstChangedFrame) override;
    juce::int64 getTotalLength() const override { return totalLength.load (std::memory_order_relaxed); }
    juce::int64 getPosition() const override    { return position.load (std::memory_order_relaxed); }
    void setPosition (juce::int64 newPosition) override;
    bool isLooping() const override             { return looping.load (std::memory_order_relaxed); }
    void setLooping (bool shouldLoop) override;
    bool waitUntilReady (int timeoutMs) override;
    juce::int64 getUnderrunCount() const override   { return underruns.load (std::memory_order_relaxed); }
    juce::int64 getMissedFrameCount() const override { return missedFrames.load (std::memory_order_relaxed); }

    /** How far the reading thread keeps ahead of the position. */
    static constexpr double readAheadSeconds = 1.0;

    /** The most memory the ring takes, whatever the rate and channel count. */
    static constexpr size_t maxRingBytes = 32 * 1024 * 1024;

    /** The frames the ring holds now (for tests and measurements). */
    juce::int64 getFramesReadAhead() const noexcept;
    int getRingCapacity() const noexcept { return capacity; }

private:
    void run();
    void restartReadingLocked (juce::int64 readFrom, juce::int64 framesKept);
    bool isReadyLocked() const noexcept;

    // The reading thread's part of the state, guarded by lock.
    std::mutex lock;
    std::condition_variable wakeReader, frameBlockDelivered;
    std::unique_ptr<WaveCutList> pendingList;
    juce::int64 pendingReadPosition = -1;
    juce::uint64 generation = 0;
    bool stopping = false;

    // The ring: written by the reading thread under the lock, read by the
    // audio thread; replaced only while no block runs, under the lock.
    juce::AudioBuffer<float> ring;
    int capacity = 0;
    int chunkFrames = 0;
    std::atomic<juce::int64> readCount { 0 }, writeCount { 0 };

    // The playing side.
    std::atomic<juce::int64> totalLength { 0 }, position { 0 };
    std::atomic<bool> looping { true };
    std::atomic<juce::int64> underruns { 0 }, missedFrames { 0 };

    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCutListAudioSourceImpl)
};
