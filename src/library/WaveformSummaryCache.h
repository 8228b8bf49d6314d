#pragma once

#include "library/WaveformSummary.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

/**
    The waveform summaries of files, for the file list's thumbnails and the
    editor's view alike: made on a thread of the cache's own, kept in memory
    within a budget (least recently used first out), and saved between runs.

    A summary belongs to a file as it was: its path, size and modification
    time. A file changed on disk (a save in place among others) is summarised
    again; the old summary is never shown for it.

    Requests are served newest first, and a requester that no longer needs its
    files (a row scrolled away) cancels them, so a long folder never keeps the
    thread busy with what is no longer on screen.

    Every call is made on the message thread; requesters hear back there.
*/
class WaveformSummaryCache final
{
public:
    /** Hears about files it asked for. Called on the message thread. */
    class Requester
    {
    public:
        virtual ~Requester() = default;

        /** The summary is ready, or null when the file cannot be read as audio. */
        virtual void waveformSummaryArrived (const juce::File& file, WaveformSummary::Ptr summary) = 0;
    };

    /** The formats must outlive the cache. Starts the cache's thread. */
    explicit WaveformSummaryCache (juce::AudioFormatManager& formats);

    /** Stops the thread; a summary under way is abandoned. */
    ~WaveformSummaryCache();

    /** What the memory holds at most, and what the saved file holds at most. */
    static constexpr size_t memoryBudget = 256 * 1024 * 1024;
    static constexpr size_t fileBudget = 64 * 1024 * 1024;

    /** The summary of the file as it is now, when known; else null. Known
        unreadable files also give null (see isUnreadable).
    */
    WaveformSummary::Ptr find (const juce::File& file);

    /** True when the file as it is now was tried and is not audio that can be read. */
    bool isUnreadable (const juce::File& file);

    /** The summary when known; otherwise null, and the file is summarised in
        the background and the requester told. Asking again for a file already
        waiting moves it to the front.
    */
    WaveformSummary::Ptr request (const juce::File& file, Requester& requester);

    /** Drops the requester's waiting requests; it will hear nothing more. */
    void cancel (Requester& requester);

    /** Loads the saved summaries (thumbnails.dat). False, with nothing loaded,
        when the file is missing, damaged or truncated anywhere.
    */
    bool load (const juce::File& file);

    /** Saves the summaries in memory, most recently used first, up to fileBudget. */
    bool save (const juce::File& file);

    /** Files waiting or being summarised (for tests and measurements). */
    int getNumPending();

private:
    struct Key
    {
        juce::String path;
        juce::int64 size = 0, modified = 0;

        bool operator< (const Key& other) const
        {
            return std::tie (path, size, modified) < std::tie (other.path, other.size, other.modified);
        }

        bool operator== (const Key& other) const
        {
            return path == other.path && size == other.size && modified == other.modified;
        }
    };

    struct Entry
    {
        WaveformSummary::Ptr summary;   ///< null for a file that cannot be read
        std::list<Key>::iterator use;
    };

    struct Job
    {
        Key key;
        juce::File file;
        std::vector<Requester*> requesters;
    };

    static Key keyOf (const juce::File& file);
    void run();
    void store (const Key& key, WaveformSummary::Ptr summary);
    void touch (Entry& entry);
    void deliver (juce::uint64 ticket, const Key& key, const juce::File& file, WaveformSummary::Ptr summary);

    juce::AudioFormatManager& formats;

    // Message thread.
    std::map<Key, Entry> entries;
    std::list<Key> recentFirst;
    size_t memoryUsed = 0;

    // Shared with the thread, under lock.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;              ///< front first
    Key current;                       ///< the file being summarised, when busy
    bool busy = false;
    std::vector<Requester*> currentRequesters;
    std::atomic<bool> currentWanted { false };   ///< currentRequesters is not empty; written under the lock
    std::map<juce::uint64, std::vector<Requester*>> delivering;   ///< finished, on their way to the message thread
    std::vector<Requester*> deliveringNow;                         ///< being told now, on the message thread
    juce::uint64 nextTicket = 0;
    bool stopping = false;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformSummaryCache)
};
