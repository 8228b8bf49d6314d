#include "editor/WaveformScalePane.h"

#include "app/TimeText.h"

#include <cmath>

namespace
{
    // Lines closer together than this (in pixels) are not drawn at all.
    constexpr double minimumLineSpacing = 2.0;
}

//==============================================================================
WaveformScalePane::ContentPane::ContentPane()
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void WaveformScalePane::ContentPane::setTimeOffset (double seconds)
{
    if (timeOffset != seconds)
    {
        timeOffset = seconds;
        repaint();
    }
}

void WaveformScalePane::ContentPane::setDuration (double seconds)
{
    duration = seconds;
    updateSteps();
}

void WaveformScalePane::ContentPane::setMargins (int left, int right)
{
    leftMargin = left;
    rightMargin = right;
    updateSteps();
}

void WaveformScalePane::ContentPane::updateSteps()
{
    steps = chooseRulerSteps (getLabelFont(), getWidth() - leftMargin - rightMargin, duration);
    repaint();
}

double WaveformScalePane::ContentPane::timeOfDayToX (double timeOfDay) const noexcept
{
    if (! (duration > 0.0))
        return leftMargin;

    // Rounded as the plot rounds its positions, so that lines meet the grid's.
    const auto usable = (double) (getWidth() - leftMargin - rightMargin);
    return std::round (usable * (timeOfDay - timeOffset) / duration) + leftMargin;
}

void WaveformScalePane::ContentPane::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundArgb));

    if (steps.isEmpty() || ! (duration > 0.0))
        return;

    const auto usable = (double) (getWidth() - leftMargin - rightMargin);
    const auto pixelsPerSecond = usable / duration;

    if (pixelsPerSecond * steps.majorStep < minimumLineSpacing)
        return;

    const auto font = getLabelFont();
    const auto lineTop = 1.0f + font.getHeight();
    const auto tickTop = (lineTop + (float) getHeight()) * 0.5f;
    const auto bottom = (float) getHeight();
    const auto baseline = 1 + juce::roundToInt (font.getAscent());
    const auto drawTicks = pixelsPerSecond * steps.minorStep >= minimumLineSpacing;
    const auto ticksPerMajor = juce::roundToInt (steps.majorStep / steps.minorStep);

    // A label may stick out of its line by half its width, so the majors
    // just outside the painted area are drawn too. The content can be far
    // wider than floats count exactly, so drawing happens relative to the
    // painted area's left edge.
    const auto clip = g.getClipBounds();
    const auto reach = steps.labelWidth / 2 + 1;
    const auto firstTime = (clip.getX() - reach - leftMargin) / pixelsPerSecond + timeOffset;
    const auto lastTime = (clip.getRight() + reach - leftMargin) / pixelsPerSecond + timeOffset;
    // No time of day comes before midnight.
    const auto firstMajor = juce::jmax ((juce::int64) 0, (juce::int64) std::floor (firstTime / steps.majorStep));
    const auto lastMajor = (juce::int64) std::ceil (lastTime / steps.majorStep);
    const auto originX = clip.getX();

    g.setOrigin (originX, 0);
    g.setColour (juce::Colour (foregroundArgb));
    g.setFont (font);

    // Only what falls in the painted area is drawn: far outside it, positions
    // exceed what the renderer's fixed-point edges hold.
    const auto isNearClip = [&clip] (double x, int extra)
    {
        return x >= clip.getX() - extra && x < clip.getRight() + extra;
    };

    for (auto k = firstMajor; k <= lastMajor; ++k)
    {
        const auto major = (double) k * steps.majorStep;
        const auto x = timeOfDayToX (major);

        // A line outside the content is never drawn, nor its label.
        if (isNearClip (x, reach) && x >= 0.0 && x < getWidth())
        {
            const auto localX = (int) (x - originX);
            g.drawVerticalLine (localX, lineTop, bottom);
            g.drawSingleLineText (formatTimeText (major, false), localX, baseline, juce::Justification::horizontallyCentred);
        }

        if (! drawTicks)
            continue;

        for (int tick = 1; tick < ticksPerMajor; ++tick)
            if (const auto tickX = timeOfDayToX (major + tick * steps.minorStep); isNearClip (tickX, 0))
                g.drawVerticalLine ((int) (tickX - originX), tickTop, bottom);
    }
}

void WaveformScalePane::ContentPane::resized()
{
    updateSteps();
}

void WaveformScalePane::ContentPane::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setSize (getWidth(), parent->getHeight());
}

//==============================================================================
WaveformScalePane::WaveformScalePane()
{
    addAndMakeVisible (content);
}

void WaveformScalePane::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ContentPane::backgroundArgb));
}
