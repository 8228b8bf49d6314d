#pragma once

// What more than one benchmark needs: the machine, options and figures.

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace wavebay::bench
{
    /** Writes what is pending and drops the page cache, so that the next reads
        come from the disk; false when this machine does not let us (not root).
    */
    inline bool dropPageCache()
    {
        ::sync();
        auto* control = std::fopen ("/proc/sys/vm/drop_caches", "w");

        if (control == nullptr)
            return false;

        const auto ok = std::fputs ("3\n", control) >= 0;
        return std::fclose (control) == 0 && ok;
    }

    /** The middle value (the upper one of an even count); 0 for none. */
    inline double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** The values as text, comma-separated. */
    inline juce::String listOf (const std::vector<double>& values, int decimals)
    {
        juce::StringArray texts;

        for (const auto v : values)
            texts.add (juce::String (v, decimals));

        return texts.joinIntoString (", ");
    }

    /** The machine's load averages over 1, 5 and 15 minutes, as text. */
    inline juce::String loadText()
    {
        double load[3] {};
        return ::getloadavg (load, 3) == 3 ? juce::String (load[0], 2) + " " + juce::String (load[1], 2) + " " + juce::String (load[2], 2)
                                           : juce::String ("unknown");
    }

    /** The value after an option such as "--files", at least 1; the fallback without it. */
    inline int parseArgument (int argc, char** argv, const char* name, int fallback)
    {
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp (argv[i], name) == 0)
                return std::max (1, std::atoi (argv[i + 1]));

        return fallback;
    }

    /** Posts a message every millisecond and, on the message thread, records how
        late each one ran: the longest lateness is the message thread's longest stall.
    */
    class StallProbe final : private juce::Thread
    {
    public:
        StallProbe() : juce::Thread ("StallProbe") {}
        ~StallProbe() override { stop(); }

        void start()
        {
            // Real-time, where allowed, so that busy threads do not keep the probe
            // from posting (which would hide stalls); otherwise high priority.
            juce::Thread::RealtimeOptions options;
            options.priority = 8;

            realtime = startRealtimeThread (options);

            if (! realtime)
                startThread (juce::Thread::Priority::high);
        }

        bool isRealtime() const noexcept { return realtime; }

        void stop() { stopThread (1000); }

        /** What the probe saw over a stretch of time. */
        struct Report
        {
            double maxLatenessMs = 0.0;
            std::vector<double> longStallsMs;   ///< each stall longer than longStallMs, once

            juce::String describe() const
            {
                auto longest = longStallsMs;
                std::sort (longest.begin(), longest.end(), std::greater<>());
                longest.resize (std::min<size_t> (longest.size(), 5));

                return juce::String ((int) longStallsMs.size()) + " stalls over " + juce::String (longStallMs, 0) + " ms"
                     + (longest.empty() ? juce::String() : " (longest " + listOf (longest, 1) + ")");
            }
        };

        /** A stall this long is counted on its own. */
        static constexpr double longStallMs = 20.0;

        /** What was seen since the last call; message thread only. */
        Report takeReport()
        {
            Report report { state->maxLatenessMs, std::move (state->longStallsMs) };
            *state = {};
            return report;
        }

    private:
        struct State
        {
            double maxLatenessMs = 0.0;
            std::vector<double> longStallsMs;
            double lastLongRunMs = -1.0e9;
        };

        void run() override
        {
            while (! threadShouldExit())
            {
                const auto posted = juce::Time::getMillisecondCounterHiRes();
                auto target = state;

                juce::MessageManager::callAsync ([target, posted]
                {
                    const auto now = juce::Time::getMillisecondCounterHiRes();
                    const auto lateness = now - posted;
                    target->maxLatenessMs = std::max (target->maxLatenessMs, lateness);

                    if (lateness <= longStallMs)
                        return;

                    // The messages held up by one stall run together right after it.
                    if (now - target->lastLongRunMs > 5.0)
                        target->longStallsMs.push_back (lateness);
                    else
                        target->longStallsMs.back() = std::max (target->longStallsMs.back(), lateness);

                    target->lastLongRunMs = now;
                });

                juce::Thread::sleep (1);
            }
        }

        // Shared with messages that may still be queued when the probe goes.
        std::shared_ptr<State> state = std::make_shared<State>();
        bool realtime = false;
    };
}
