#pragma once

#include "library/WaveformSummary.h"

#include <juce_graphics/juce_graphics.h>

/**
    Draws waveforms from summaries: the one way the file list's thumbnails
    and the editor's view draw them. Each pixel column gets a vertical bar
    from the lowest to the highest sample of the frames under it (at least
    one pixel, so silence shows as a line). Only the columns inside the
    graphics context's clip are drawn.
*/
namespace WaveformPainter
{
    /** Draws channels [firstChannel, firstChannel + numChannels) of the summary
        stacked in equal lanes of the area, the frames [startFrame, endFrame)
        spread over its width, in the context's current colour. Channels the
        summary does not have, and frames outside it, draw nothing.
    */
    void drawChannels (juce::Graphics& g, juce::Rectangle<int> area, const WaveformSummary& summary,
                       double startFrame, double endFrame, int firstChannel, int numChannels,
                       float verticalZoom = 1.0f);

    /** Draws one lane for one channel; the building block of drawChannels. */
    void drawChannel (juce::Graphics& g, juce::Rectangle<int> lane, const WaveformSummary& summary,
                      double startFrame, double endFrame, int channel, float verticalZoom = 1.0f);
}
