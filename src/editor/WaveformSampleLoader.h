#pragma once

#include "edit/WaveCutList.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/**
    Reads stretches of a cut list's audio for drawing single samples, on a
    thread of its own, so that neither the message thread nor the audio
    thread ever waits for the disk.

    The thread reads through duplicates of the list's sources, opened there
    with readers of their own, so the document's sources (which the player
    reads) are never touched. The sources handed in are released on the
    message thread, never on the loader's.

    Only the newest request matters: a request replaces any that has not
    started and abandons the one under way. Message thread only, apart from
    the loader's own thread.
*/
class WaveformSampleLoader final : private juce::Thread,
                                   private juce::AsyncUpdater
{
public:
    /** Samples of the output frames [range.start, range.end) of one request. */
    struct Block
    {
        int requestId = 0;                  ///< the caller's tag of the request
        WaveRange64 range;                  ///< output frames of the list
        juce::AudioBuffer<float> samples;   ///< one channel per channel of the list
        bool succeeded = false;             ///< false when a source could not be read
    };

    explicit WaveformSampleLoader (juce::AudioFormatManager& formats);

    /** Stops the thread (abandoning a read under way) and releases every source. */
    ~WaveformSampleLoader() override;

    /** Reads the frames [range.start, range.end) of the list, with numChannels
        channels, in the background; onLoaded hears of it later, unless a newer
        request comes first. Message thread.
    */
    void request (const WaveCutList& list, int numChannels, WaveRange64 range, int requestId);

    /** Drops the waiting request and abandons the one under way. Message thread. */
    void cancel();

    /** True from a request until its block arrives or it is dropped. Message thread. */
    bool isBusy() const noexcept { return busy; }

    /** Called on the message thread with each block read. */
    std::function<void (std::shared_ptr<const Block>)> onLoaded;

private:
    struct Job
    {
        juce::uint32 serial = 0;
        WaveCutList list;       ///< the caller's sources: released on the message thread
        int numChannels = 0;
        WaveRange64 range;
        int requestId = 0;
        std::shared_ptr<Block> block;
    };

    void run() override;
    void handleAsyncUpdate() override;

    /** Reads the job's frames into its block; false when it was abandoned. */
    bool read (Job& job);
    bool isSuperseded (const Job& job) const;

    juce::AudioFormatManager& formats;

    std::mutex lock;
    std::unique_ptr<Job> waiting;                       ///< under lock
    std::vector<std::unique_ptr<Job>> done;             ///< under lock: read or abandoned
    std::atomic<juce::uint32> latestSerial { 0 };
    bool busy = false;                                  ///< message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformSampleLoader)
};
