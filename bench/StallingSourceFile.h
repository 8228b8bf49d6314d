#pragma once

#include "edit/WaveSourceFile.h"

#include <atomic>
#include <chrono>
#include <thread>

/**
    A recording source that behaves like a disk which now and then stops
    answering: it wraps another source and passes every call on to it, and,
    while stalls are switched on, its reads sleep for a while at a steady
    rate, as a busy or spun-down drive would keep a read waiting.

    The first read at least one interval after stalls were switched on
    sleeps for the stall's duration before it reads; after that, the first
    read at least one interval after the previous stall began does the same.
    So with the defaults a steadily read source stalls for 250 ms once every
    two seconds of wall time, whatever the size of its reads. What is read
    is always the wrapped source's data: a stall delays, it never loses or
    changes frames.

    Reads and the stall count follow WaveSourceFile's rule (one reading
    thread at a time); setStalling and the getters may be called from any
    thread at any time.
*/
class StallingSourceFile final : public WaveSourceFile
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StallingSourceFile>;
    using Milliseconds = std::chrono::milliseconds;

    /** Wraps a source (which must not be null), with stalls switched off. */
    explicit StallingSourceFile (WaveSourceFile::Ptr sourceToWrap,
                                 Milliseconds stallDuration = Milliseconds (250),
                                 Milliseconds stallInterval = Milliseconds (2000))
        : wrapped (std::move (sourceToWrap)), duration (stallDuration), interval (stallInterval)
    {
        jassert (wrapped != nullptr);
    }

    //==============================================================================
    /** Switches the stalls on or off; switching them on starts a new interval. Any thread. */
    void setStalling (bool shouldStall) noexcept
    {
        nextStallNs.store (nowNs() + toNs (interval), std::memory_order_relaxed);
        stalling.store (shouldStall, std::memory_order_release);
    }

    bool isStalling() const noexcept              { return stalling.load (std::memory_order_acquire); }

    /** The stalls so far (a stall counts as it begins). Any thread. */
    int getStallCount() const noexcept            { return stallCount.load (std::memory_order_relaxed); }

    /** Calls of read and readIntegers so far. Any thread. */
    juce::int64 getReadCount() const noexcept     { return readCount.load (std::memory_order_relaxed); }

    Milliseconds getStallDuration() const noexcept { return duration; }
    Milliseconds getStallInterval() const noexcept { return interval; }

    /** The source every call goes to. */
    const WaveSourceFile::Ptr& getWrappedSource() const noexcept { return wrapped; }

    //==============================================================================
    bool read (float* const* destChannels, int numChannels, juce::int64 startSample, int numSamples) override
    {
        stallIfDue();
        return wrapped->read (destChannels, numChannels, startSample, numSamples);
    }

    bool readIntegers (int* const* destChannels, int numChannels, juce::int64 startSample, int numSamples) override
    {
        stallIfDue();
        return wrapped->readIntegers (destChannels, numChannels, startSample, numSamples);
    }

    /** A stalling wrapper of the same timing and switch state around a
        duplicate of the wrapped source, with its own clock and counts; null
        when the wrapped source cannot be duplicated.
    */
    WaveSourceFile::Ptr duplicate (juce::AudioFormatManager& formats) const override
    {
        auto copy = wrapped->duplicate (formats);

        if (copy == nullptr)
            return nullptr;

        Ptr stallingCopy (new StallingSourceFile (std::move (copy), duration, interval));
        stallingCopy->setStalling (isStalling());
        return stallingCopy;
    }

    const juce::Array<juce::File>& getFiles() const override { return wrapped->getFiles(); }
    juce::AudioFormatReader* getReader() const override       { return wrapped->getReader(); }
    WaveFormat getFormat() const override                     { return wrapped->getFormat(); }
    juce::int64 getLengthInSamples() const override           { return wrapped->getLengthInSamples(); }
    bool isInteger32() const override                         { return wrapped->isInteger32(); }
    bool isTemporary() const override                         { return wrapped->isTemporary(); }

private:
    using Clock = std::chrono::steady_clock;

    static juce::int64 nowNs() noexcept
    {
        return (juce::int64) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
    }

    static juce::int64 toNs (Milliseconds ms) noexcept
    {
        return (juce::int64) std::chrono::duration_cast<std::chrono::nanoseconds> (ms).count();
    }

    void stallIfDue()
    {
        readCount.fetch_add (1, std::memory_order_relaxed);

        if (! isStalling())
            return;

        const auto now = nowNs();
        auto due = nextStallNs.load (std::memory_order_relaxed);

        // The exchange fails when stalls were switched on again meanwhile: that starts a new interval.
        if (now < due || ! nextStallNs.compare_exchange_strong (due, now + toNs (interval), std::memory_order_relaxed))
            return;

        stallCount.fetch_add (1, std::memory_order_relaxed);
        std::this_thread::sleep_for (duration);
    }

    WaveSourceFile::Ptr wrapped;
    const Milliseconds duration, interval;
    std::atomic<bool> stalling { false };
    std::atomic<juce::int64> nextStallNs { 0 };
    std::atomic<int> stallCount { 0 };
    std::atomic<juce::int64> readCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StallingSourceFile)
};
