#include "library/WaveformSummaryCache.h"

#include "formats/AppAudioFormats.h"

#include <algorithm>
#include <utility>

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace
{
    constexpr juce::uint32 fileMagic = 0x43594257;   // "WBYC"
    constexpr int fileVersion = 1;

    void removeFrom (std::vector<WaveformSummaryCache::Requester*>& list, WaveformSummaryCache::Requester* requester)
    {
        list.erase (std::remove (list.begin(), list.end(), requester), list.end());
    }

    /** Summaries are background work: while the message thread and the display
        server want the processor, they come first. Without this, a summary
        being computed takes a whole core from a two-core machine, and every
        window update waits for the display server behind it.
    */
    void yieldToInteractiveThreads()
    {
       #if JUCE_LINUX
        constexpr int backgroundNiceness = 10;
        setpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid), backgroundNiceness);
       #endif
    }
}

WaveformSummaryCache::WaveformSummaryCache (juce::AudioFormatManager& formatManager)
    : formats (formatManager)
{
    thread = std::thread ([this] { run(); });
}

WaveformSummaryCache::~WaveformSummaryCache()
{
    *alive = false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        jobs.clear();
        currentRequesters.clear();
        currentWanted = false;
    }

    wake.notify_all();
    thread.join();
}

WaveformSummaryCache::Key WaveformSummaryCache::keyOf (const juce::File& file)
{
    return { file.getFullPathName(), file.getSize(), file.getLastModificationTime().toMilliseconds() };
}

WaveformSummary::Ptr WaveformSummaryCache::find (const juce::File& file)
{
    const auto found = entries.find (keyOf (file));

    if (found == entries.end())
        return {};

    touch (found->second);
    return found->second.summary;
}

bool WaveformSummaryCache::isUnreadable (const juce::File& file)
{
    const auto found = entries.find (keyOf (file));
    return found != entries.end() && found->second.summary == nullptr;
}

WaveformSummary::Ptr WaveformSummaryCache::request (const juce::File& file, Requester& requester)
{
    const auto key = keyOf (file);

    if (const auto found = entries.find (key); found != entries.end())
    {
        touch (found->second);
        return found->second.summary;
    }

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (busy && current == key)
        {
            if (std::find (currentRequesters.begin(), currentRequesters.end(), &requester) == currentRequesters.end())
                currentRequesters.push_back (&requester);

            currentWanted = true;
        }
        else
        {
            auto waiting = std::find_if (jobs.begin(), jobs.end(), [&key] (const Job& job) { return job.key == key; });
            Job job { key, file, {} };

            if (waiting != jobs.end())
            {
                job.requesters = std::move (waiting->requesters);
                jobs.erase (waiting);
            }

            if (std::find (job.requesters.begin(), job.requesters.end(), &requester) == job.requesters.end())
                job.requesters.push_back (&requester);

            // The newest request first: what was asked for last is what is on screen.
            jobs.push_front (std::move (job));
        }
    }

    wake.notify_all();
    return {};
}

void WaveformSummaryCache::cancel (Requester& requester)
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& job : jobs)
        removeFrom (job.requesters, &requester);

    jobs.erase (std::remove_if (jobs.begin(), jobs.end(), [] (const Job& job) { return job.requesters.empty(); }), jobs.end());
    removeFrom (currentRequesters, &requester);
    currentWanted = ! currentRequesters.empty();

    for (auto& finished : delivering)
        removeFrom (finished.second, &requester);

    removeFrom (deliveringNow, &requester);
}

int WaveformSummaryCache::getNumPending()
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) jobs.size() + (busy ? 1 : 0);
}

//==============================================================================
void WaveformSummaryCache::run()
{
    yieldToInteractiveThreads();
    std::unique_lock<std::mutex> guard (lock);

    while (! stopping)
    {
        if (jobs.empty())
        {
            wake.wait (guard);
            continue;
        }

        auto job = std::move (jobs.front());
        jobs.pop_front();
        current = job.key;
        busy = true;
        currentRequesters = std::move (job.requesters);
        currentWanted = ! currentRequesters.empty();
        guard.unlock();

        // Nobody waits for it any more (its rows scrolled away): it stops between
        // blocks. Asked without the lock, which this low-priority thread would
        // otherwise take between every two blocks, and perhaps be preempted holding.
        const auto abandoned = [this] { return ! currentWanted.load(); };

        WaveformSummary::Ptr summary;
        bool readable = false;

        if (auto reader = openAudioFileByContent (formats, job.file))
        {
            summary = WaveformSummary::compute (*reader, abandoned);
            readable = summary != nullptr;
        }

        guard.lock();
        busy = false;
        const auto wasAbandoned = stopping || currentRequesters.empty();

        // A read that failed because it was abandoned says nothing about the file.
        if (wasAbandoned && ! readable)
        {
            currentRequesters.clear();
            currentWanted = false;
            continue;
        }

        const auto ticket = ++nextTicket;
        delivering[ticket] = std::move (currentRequesters);
        currentRequesters.clear();
        currentWanted = false;

        juce::MessageManager::callAsync ([this, isAlive = alive, ticket, key = job.key, file = job.file, summary]
        {
            if (*isAlive)
                deliver (ticket, key, file, summary);
        });
    }
}

void WaveformSummaryCache::deliver (juce::uint64 ticket, const Key& key, const juce::File& file, WaveformSummary::Ptr summary)
{
    // Kept only for the file it was made from: one that changed meanwhile is
    // summarised again when next asked for.
    if (keyOf (file) == key)
        store (key, summary);

    std::vector<Requester*> previous;

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = delivering.find (ticket);

        if (found == delivering.end())
            return;

        previous = std::exchange (deliveringNow, std::move (found->second));
        delivering.erase (found);
    }

    // A requester told here may cancel others or itself (a row deleted): each
    // is looked up again just before it is told.
    for (;;)
    {
        Requester* next = nullptr;

        {
            const std::lock_guard<std::mutex> guard (lock);

            if (deliveringNow.empty())
            {
                deliveringNow = std::move (previous);
                break;
            }

            next = deliveringNow.front();
            deliveringNow.erase (deliveringNow.begin());
        }

        next->waveformSummaryArrived (file, summary);
    }
}

void WaveformSummaryCache::store (const Key& key, WaveformSummary::Ptr summary)
{
    // Older versions of the file are of no more use.
    for (auto it = entries.lower_bound ({ key.path, std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::min() });
         it != entries.end() && it->first.path == key.path;)
    {
        if (it->first.size == key.size && it->first.modified == key.modified)
        {
            ++it;
            continue;
        }

        memoryUsed -= it->second.summary != nullptr ? it->second.summary->getMemoryBytes() : 0;
        recentFirst.erase (it->second.use);
        it = entries.erase (it);
    }

    if (auto found = entries.find (key); found != entries.end())
    {
        memoryUsed -= found->second.summary != nullptr ? found->second.summary->getMemoryBytes() : 0;
        recentFirst.erase (found->second.use);
        entries.erase (found);
    }

    recentFirst.push_front (key);
    entries[key] = { summary, recentFirst.begin() };
    memoryUsed += summary != nullptr ? summary->getMemoryBytes() : 0;

    while (memoryUsed > memoryBudget && recentFirst.size() > 1)
    {
        const auto oldest = entries.find (recentFirst.back());
        memoryUsed -= oldest->second.summary != nullptr ? oldest->second.summary->getMemoryBytes() : 0;
        entries.erase (oldest);
        recentFirst.pop_back();
    }
}

void WaveformSummaryCache::touch (Entry& entry)
{
    recentFirst.splice (recentFirst.begin(), recentFirst, entry.use);
}

//==============================================================================
bool WaveformSummaryCache::load (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() < 12 || in.getTotalLength() > (juce::int64) fileBudget * 2)
        return false;

    if ((juce::uint32) in.readInt() != fileMagic || in.readInt() != fileVersion)
        return false;

    const auto count = in.readInt();

    if (count < 0 || count > 1000000)
        return false;

    // All or nothing: a file damaged anywhere gives an empty cache, never a part of it.
    std::vector<std::pair<Key, WaveformSummary::Ptr>> loaded;

    for (int i = 0; i < count; ++i)
    {
        Key key;
        key.path = in.readString();
        key.size = in.readInt64();
        key.modified = in.readInt64();

        if (key.path.isEmpty() || in.isExhausted())
            return false;

        const auto readable = in.readBool();

        WaveformSummary::Ptr summary;

        if (readable && (summary = WaveformSummary::readFrom (in)) == nullptr)
            return false;

        loaded.emplace_back (std::move (key), std::move (summary));
    }

    if (! in.isExhausted())
        return false;

    // Stored most recent first: stored oldest first here, so that the most recent ends in front.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        store (it->first, it->second);

    return true;
}

bool WaveformSummaryCache::save (const juce::File& file)
{
    juce::MemoryOutputStream body;
    int count = 0;

    for (const auto& key : recentFirst)
    {
        const auto& entry = entries.at (key);
        const auto bytes = 64 + (size_t) key.path.getNumBytesAsUTF8() + (entry.summary != nullptr ? entry.summary->getMemoryBytes() : 0);

        if (body.getDataSize() + bytes > fileBudget)
            break;

        body.writeString (key.path);
        body.writeInt64 (key.size);
        body.writeInt64 (key.modified);
        body.writeBool (entry.summary != nullptr);

        if (entry.summary != nullptr && ! entry.summary->writeTo (body))
            return false;

        ++count;
    }

    // Written beside the old file and moved over it, so that a failed save leaves the old one.
    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk()
            || ! out.writeInt ((int) fileMagic) || ! out.writeInt (fileVersion) || ! out.writeInt (count)
            || ! out.write (body.getData(), body.getDataSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
