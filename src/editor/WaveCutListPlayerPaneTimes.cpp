/*
 * Turns a time typed as seconds, minutes:seconds or hours:minutes:seconds into seconds, kept
 * between 0 and maximumTypedSeconds; hours and minutes are read as whole numbers, seconds as
 * decimals.
 */
#include "editor/WaveCutListPlayerPane.h"

#include <cmath>

namespace
{
    /** A part of a typed time: never negative, never beyond what a time may be. */
    double part (double value)
    {
        // NaN gives 0 and positive infinity the maximum, since jlimit cannot order NaN.
        return std::isfinite (value) ? juce::jlimit (0.0, maximumTypedSeconds, value) : (value > 0.0 ? maximumTypedSeconds : 0.0);
    }

    /** The leading whole number of a text, as atoi reads it, without overflowing. */
    double leadingWholeNumber (const juce::String& text)
    {
        // Digits are summed in a double and capped at each step, so a long run of digits never
        // overflows.
        auto p = text.trimStart().getCharPointer();
        auto negative = false;

        if (*p == '-' || *p == '+')
            negative = *p++ == '-';

        double value = 0.0;

        for (; p.isDigit(); ++p)
            value = juce::jmin (value * 10.0 + (double) (*p - '0'), maximumTypedSeconds);

        return negative ? -value : value;
    }
}

double parseTimeText (const juce::String& typed)
{
    auto text = typed.trim();

    // A leading ':' or '.' gets a 0 before it, so ":30" reads as 0 minutes 30 seconds.
    if (text.startsWithChar (':') || text.startsWithChar ('.'))
        text = "0" + text;

    juce::StringArray tokens;
    tokens.addTokens (text, ":", {});

    if (tokens.isEmpty() || text.isEmpty())
        return 0.0;

    double hours = 0.0, minutes = 0.0, seconds = 0.0;

    if (tokens.size() == 1)
    {
        seconds = tokens[0].getDoubleValue();
    }
    else if (tokens.size() == 2)
    {
        minutes = leadingWholeNumber (tokens[0]);
        seconds = tokens[1].getDoubleValue();
    }
    else
    {
        hours = leadingWholeNumber (tokens[0]);
        minutes = leadingWholeNumber (tokens[1]);
        seconds = tokens[2].getDoubleValue();
    }

    // Each part is clamped first, so a negative part counts as 0; "1:02:03.5" gives 3600 + 120 +
    // 3.5 = 3723.5.
    return part (part (hours) * 3600.0 + part (minutes) * 60.0 + part (seconds));
}
