#pragma once

// What more than one benchmark needs: the machine, options and figures.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
}
