#include "editor/WaveCutListView.h"

namespace
{
    /** The nearest lane boundary at or before a vertical position (toward the top). */
    int floorToLane (int y, int laneHeight) noexcept
    {
        return (y >= 0 ? y / laneHeight : -((-y + laneHeight - 1) / laneHeight)) * laneHeight;
    }

    /** The nearest lane boundary at or after a vertical position (toward the bottom). */
    int ceilToLane (int y, int laneHeight) noexcept
    {
        return -floorToLane (-y, laneHeight);
    }
}

WaveCutListView::WaveCutListView (WaveformSummaryCache& summaries, juce::AudioFormatManager& formats)
    : plot (*this, summaries, formats)
{
    setViewedComponent (&plot, false);
    setWantsKeyboardFocus (true);
}

WaveCutListView::~WaveCutListView()
{
    setViewedComponent (nullptr, false);
}

//==============================================================================
void WaveCutListView::setCutList (WaveFormat format, const WaveCutList& list, bool reset)
{
    plot.setCutList (format, list, reset);
}

juce::Range<double> WaveCutListView::getVisibleTimeRange() const
{
    if (! (plot.getDuration() > 0.0) || getViewWidth() <= 0 || getViewHeight() <= 0)
        return {};

    const auto x = getViewPositionX();
    return { juce::jmax (plot.xToTime (x), 0.0), juce::jmin (plot.xToTime (x + getViewWidth()), plot.getDuration()) };
}

void WaveCutListView::setHorizontalZoom (double factor, double centreTime, bool keepCentre)
{
    plot.setHorizontalZoom (factor, centreTime, keepCentre);
}

void WaveCutListView::setVerticalZoomIndex (int index)
{
    plot.setVerticalZoomIndex (index);
}

int WaveCutListView::getVisibleWidth() const noexcept
{
    return juce::jmax (0, getWidth() - getScrollBarThickness());
}

int WaveCutListView::getVisibleHeight() const noexcept
{
    return juce::jmax (0, getHeight() - getScrollBarThickness());
}

void WaveCutListView::scrollByLanes (int lanes)
{
    const auto laneHeight = plot.getLaneHeight();

    if (laneHeight <= 0 || lanes == 0)
        return;

    // From a position between boundaries, the first lane of the way is the
    // part up to the next boundary in that direction.
    const auto y = getViewPositionY();
    const auto target = lanes < 0 ? ceilToLane (y, laneHeight) + lanes * laneHeight
                                  : floorToLane (y, laneHeight) + lanes * laneHeight;
    setViewPosition (getViewPositionX(), target);
}

//==============================================================================
void WaveCutListView::resized()
{
    juce::Viewport::resized();
    plot.layout();
    updateThumbColours();
}

void WaveCutListView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Alt belongs to the plot's zoom.
    if (e.mods.isAltDown())
        return;

    if (e.mods.isShiftDown())
    {
       #if JUCE_MAC
        const auto delta = wheel.deltaX;
       #else
        const auto delta = wheel.deltaY;
       #endif

        if (delta != 0.0f)
            scrollByLanes (delta > 0.0f ? -1 : 1);

        return;
    }

    // The plain wheel scrolls sideways: the viewport does so with Shift held.
    const juce::MouseEvent shifted (e.source, e.position, e.mods.withFlags (juce::ModifierKeys::shiftModifier),
                                    e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY,
                                    e.eventComponent, e.originalComponent, e.eventTime,
                                    e.mouseDownPosition, e.mouseDownTime, e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown());
    juce::Viewport::mouseWheelMove (shifted, wheel);
}

bool WaveCutListView::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::upKey))
    {
        scrollByLanes (-1);
        return true;
    }

    if (key == juce::KeyPress (juce::KeyPress::downKey))
    {
        scrollByLanes (1);
        return true;
    }

    return juce::Viewport::keyPressed (key);
}

void WaveCutListView::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    const auto laneHeight = plot.getLaneHeight();

    if (bar != &getVerticalScrollBar() || laneHeight <= 0)
    {
        juce::Viewport::scrollBarMoved (bar, newRangeStart);
        return;
    }

    // The view stops only at lane boundaries; moving it puts the bar there too.
    setViewPosition (getViewPositionX(), ceilToLane (juce::roundToInt (newRangeStart), laneHeight));
}

void WaveCutListView::componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized)
{
    juce::Viewport::componentMovedOrResized (component, wasMoved, wasResized);

    if (&component != &plot)
        return;

    updateThumbColours();
    plot.updateSamples();

    if (onVisibleAreaChanged != nullptr)
        onVisibleAreaChanged();
}

void WaveCutListView::lookAndFeelChanged()
{
    juce::Viewport::lookAndFeelChanged();
    updateThumbColours();
}

void WaveCutListView::visibleAreaChanged (const juce::Rectangle<int>&)
{
    plot.updateSamples();
}

void WaveCutListView::updateThumbColours()
{
    // Whether the plot reaches beyond the visible area, scroll bars left out
    // (the viewport's own test counts the area under the bars as visible).
    const auto canScrollSideways = plot.getX() < 0 || plot.getRight() > getViewWidth();
    const auto canScrollUpOrDown = plot.getY() < 0 || plot.getBottom() > getViewHeight();

    const auto thumb = getLookAndFeel().findColour (juce::ScrollBar::thumbColourId);
    getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, canScrollSideways ? thumb : thumb.withSaturation (0.0f));
    getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, canScrollUpOrDown ? thumb : thumb.withSaturation (0.0f));
}
