/*
 * Rounds to whole milliseconds and splits with integer division: 3725.25 s gives 3725250 ms, hours
 * 1, minutes 2, rest 5.25, shown "01:02:05.250".
 */
#include "app/TimeText.h"

juce::String formatTimeText (double seconds, bool compact)
{
    const auto totalMs = (juce::int64) std::llround (juce::jmax (seconds, 0.0) * 1000.0);
    const auto hours = (int) (totalMs / 3600000);
    const auto minutes = (int) ((totalMs / 60000) % 60);
    const auto rest = (double) (totalMs % 60000) / 1000.0;

    if (compact && totalMs < 60000)
        return juce::String::formatted ("%.3f", rest);

    if (compact && totalMs < 3600000)
        return juce::String::formatted ("%d:%06.3f", minutes, rest);

    return juce::String::formatted ("%02d:%02d:%06.3f", hours, minutes, rest);
}
