/*
 * Keeps a window's outer bounds on a connected display. placeOnDisplays is pure geometry: it
 * leaves bounds that one user area shows enough of, and otherwise clamps them into the user area
 * that shows most of them, or into the first area. getUserAreas reads those areas from JUCE's
 * Desktop with the primary display first. keepOnDisplays adds the native frame around a window
 * before placing it and takes the frame off again afterwards, and restoreWindowState calls
 * keepOnDisplays only after a restore succeeds.
 */
#include "app/WindowPlacement.h"

namespace
{
    juce::int64 areaOf (juce::Rectangle<int> r)
    {
        // An empty rectangle counts as zero; the width is widened to 64 bits before multiplying,
        // so a very large rectangle cannot overflow int.
        return r.isEmpty() ? 0 : (juce::int64) r.getWidth() * (juce::int64) r.getHeight();
    }

    bool showsEnoughOf (juce::Rectangle<int> userArea, juce::Rectangle<int> bounds)
    {
        // The top edge must lie within the area vertically: with an area spanning y 0 to 1080,
        // bounds starting at y -10 fail even when 90% of them is shown.
        const auto topEdgeShown = bounds.getY() >= userArea.getY() && bounds.getY() < userArea.getBottom();
        return topEdgeShown
            && (double) areaOf (userArea.getIntersection (bounds)) >= WindowPlacement::minimumShownShare * (double) areaOf (bounds);
    }
}

juce::Rectangle<int> WindowPlacement::placeOnDisplays (juce::Rectangle<int> bounds, const juce::Array<juce::Rectangle<int>>& userAreas)
{
    if (userAreas.isEmpty() || bounds.isEmpty())
        return bounds;

    for (const auto& area : userAreas)
        if (showsEnoughOf (area, bounds))
            return bounds;

    // When no area overlaps the bounds at all, mostShown stays 0, and the first area (the main
    // display, from getUserAreas) is the target.
    auto target = userAreas.getFirst();
    juce::int64 mostShown = 0;

    for (const auto& area : userAreas)
    {
        if (const auto shown = areaOf (area.getIntersection (bounds)); shown > mostShown)
        {
            mostShown = shown;
            target = area;
        }
    }

    // For example, 2000x900 bounds at (3000, 100) with a target of 0,0 1920x1080 give 1920x900, x
    // = jlimit (0, 0, 3000) = 0, and y = jlimit (0, 180, 100) = 100.
    const auto width = juce::jmin (bounds.getWidth(), target.getWidth());
    const auto height = juce::jmin (bounds.getHeight(), target.getHeight());

    return { juce::jlimit (target.getX(), target.getRight() - width, bounds.getX()),
             juce::jlimit (target.getY(), target.getBottom() - height, bounds.getY()),
             width, height };
}

juce::Array<juce::Rectangle<int>> WindowPlacement::getUserAreas()
{
    juce::Array<juce::Rectangle<int>> areas;
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (const auto* main = displays.getPrimaryDisplay())
        areas.add (main->userArea);

    for (const auto& display : displays.displays)
        if (! display.isMain)
            areas.add (display.userArea);

    return areas;
}

bool WindowPlacement::keepOnDisplays (juce::ResizableWindow& window)
{
    if (! window.isOnDesktop() || window.isFullScreen() || window.isMinimised())
        return false;

    juce::BorderSize<int> frame;

    if (auto* peer = window.getPeer())
        if (const auto frameSize = peer->getFrameSizeIfPresent())
            frame = *frameSize;

    // The placement is judged on the outer bounds, so that the title bar is what must stay
    // visible.
    const auto outer = frame.addedTo (window.getBounds());
    const auto placed = placeOnDisplays (outer, getUserAreas());

    if (placed == outer)
        return false;

    // Takes the frame off again, because setBounds expects the bounds without it.
    window.setBounds (frame.subtractedFrom (placed));
    return true;
}

bool WindowPlacement::restoreWindowState (juce::ResizableWindow& window, const juce::String& state)
{
    if (state.trim().isEmpty() || ! window.restoreWindowStateFromString (state))
        return false;

    keepOnDisplays (window);
    return true;
}
