/*
 * Turns a summary into pixel bars. drawChannels cuts an area into one integer lane per channel and
 * hands each lane to drawChannel. drawChannel maps each pixel column inside the clip to a span of
 * frames, asks the summary for that span's peak, and gathers one bar per column, filling them all
 * in one call with the context's current colour.
 */
#include "library/WaveformPainter.h"

namespace WaveformPainter
{
    void drawChannel (juce::Graphics& g, juce::Rectangle<int> lane, const WaveformSummary& summary,
                      double startFrame, double endFrame, int channel, float verticalZoom)
    {
        // An empty lane, an empty or reversed frame range, or a channel the summary lacks draws
        // nothing; a non-empty lane also keeps the division by its width below away from zero.
        if (lane.isEmpty() || ! (endFrame > startFrame) || channel < 0 || channel >= summary.getNumChannels())
            return;

        // Only columns inside both the lane and the clip are computed, so repainting a narrow
        // strip costs only its columns.
        const auto clip = g.getClipBounds().getIntersection (lane);

        if (clip.isEmpty())
            return;

        // Example: 48000 frames over 480 pixels gives 100 frames per column, so the fourth column
        // covers frames 300 to 400.
        const auto framesPerPixel = (endFrame - startFrame) / lane.getWidth();
        const auto centre = (float) lane.getY() + (float) lane.getHeight() * 0.5f;
        const auto halfHeight = (float) lane.getHeight() * 0.5f * verticalZoom;
        const auto top = (float) lane.getY(), bottom = (float) lane.getBottom();
        // Whole pixels: JUCE fills a list of integer rectangles many times
        // faster than one of fractional ones.
        juce::RectangleList<int> bars;
        bars.ensureStorageAllocated (clip.getWidth());

        for (int x = clip.getX(); x < clip.getRight(); ++x)
        {
            const auto from = startFrame + (x - lane.getX()) * framesPerPixel;
            const auto to = from + framesPerPixel;
            const auto first = (juce::int64) std::floor (from);
            // Floor and ceiling take in every frame a column touches, and at least one. At 0.25
            // frames per pixel, from 10.25 to 10.5 gives [10, 11).
            const auto last = juce::jmax (first + 1, (juce::int64) std::ceil (to));

            // Columns before frame 0 or past the recording's end are skipped and keep their
            // background.
            if (last <= 0 || first >= summary.getLengthInFrames())
                continue;

            const auto peak = summary.getPeak (channel, first, last);
            // Screen y grows downward, so the high sample gives the upper edge; zoomed values past
            // the lane are clamped to it.
            const auto y1 = juce::jlimit (top, bottom, centre - peak.high * halfHeight);
            const auto y2 = juce::jlimit (top, bottom, centre - peak.low * halfHeight);
            const auto barTop = juce::roundToInt (y1);
            // Silence has a zero-height span, so the one-pixel minimum draws it as a line at the
            // centre.
            bars.addWithoutMerging ({ x, barTop, 1, juce::jmax (1, juce::roundToInt (y2) - barTop) });
        }

        g.fillRectList (bars);
    }

    void drawChannels (juce::Graphics& g, juce::Rectangle<int> area, const WaveformSummary& summary,
                       double startFrame, double endFrame, int firstChannel, int numChannels, float verticalZoom)
    {
        if (numChannels < 1 || area.isEmpty())
            return;

        for (int i = 0; i < numChannels; ++i)
        {
            // Integer division spreads the remainder, and each lane's bottom is the next lane's
            // top. Height 10 with 3 channels gives lanes 0–3, 3–6 and 6–10.
            const auto laneTop = area.getY() + i * area.getHeight() / numChannels;
            const auto laneBottom = area.getY() + (i + 1) * area.getHeight() / numChannels;
            drawChannel (g, { area.getX(), laneTop, area.getWidth(), laneBottom - laneTop }, summary,
                         startFrame, endFrame, firstChannel + i, verticalZoom);
        }
    }
}
