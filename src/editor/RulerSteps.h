#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The spacing of the time grid and the ruler above the waveform: a labelled
    line every major step and a tick every minor step, both in seconds,
    chosen so that the labels never crowd each other.
*/
struct RulerSteps
{
    int labelWidth = 0;         ///< pixels taken by the widest label, "00:00:00.000"
    double majorStep = 0.0;     ///< seconds between labelled lines; 0 for none
    double minorStep = 0.0;     ///< seconds between ticks; 0 for none

    bool isEmpty() const noexcept { return labelWidth < 1 || majorStep <= 0.0 || minorStep <= 0.0; }

    bool operator== (const RulerSteps& other) const noexcept
    {
        return labelWidth == other.labelWidth && majorStep == other.majorStep && minorStep == other.minorStep;
    }

    bool operator!= (const RulerSteps& other) const noexcept { return ! operator== (other); }
};

/**
    The steps for a duration (seconds) spread over a width (pixels): the
    finest of the program's round steps whose major step is at least the time
    that one and a half labels cover. The finest major step is a millisecond,
    the resolution of the labels; the coarsest ten hours. Nothing (all zero)
    for a duration that is not positive or a negative width. Any thread.
*/
RulerSteps chooseRulerSteps (const juce::Font& font, int pixelWidth, double duration);
