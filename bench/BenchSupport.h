#pragma once

// What more than one benchmark needs from the machine.

#include <cstdio>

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
}
