#pragma once

#include <juce_core/juce_core.h>

/**
    A duration as the program shows it. Compact: "5.250" below a minute,
    "1:01.500" below an hour; otherwise, and always when not compact,
    "01:02:05.250". Negative durations show as zero. The value is rounded to
    the millisecond before it is split, so 59.9996 s reads "1:00.000", never
    "60.000". Any thread.
*/
juce::String formatTimeText (double seconds, bool compact);
