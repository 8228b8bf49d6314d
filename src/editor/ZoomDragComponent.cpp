/*
 * Turns a left-button drag on a magnifier handle into whole zoom steps along two axes. A press
 * clears the gesture state. The first move past the threshold sets a baseline and fires
 * onDragStart. Later moves compare the total offset from the press with the last counts, so the
 * callbacks get only the difference. mouseUp clears the state and fires onDragEnd.
 */
#include "editor/ZoomDragComponent.h"

namespace
{
    // The pointer must move further than this (in pixels) before a press becomes a drag.
    constexpr int dragThreshold = 3;

    // The highlight under the pointer: the label text colour, barely visible,
    // in a rectangle whose corners round by a fifth of the width.
    constexpr juce::uint8 highlightAlpha = 0x1a;
    constexpr float highlightCornerShare = 0.2f;

    // A magnifier in black, drawn in the label text colour. The faint square
    // fixes the drawing's bounds, so the lens sits where it is drawn here.
    constexpr const char* magnifierSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="8.4667" height="8.4667" viewBox="0 0 8.4667 8.4667">)"
        R"(<rect x="0" y="0" width="8.4667" height="8.4667" fill="none" stroke="#000" stroke-opacity=".01" stroke-width=".26458"/>)"
        R"(<circle cx="3.8365" cy="3.5719" r="2.9104" fill="none" stroke="#000" stroke-width=".79375" )"
        R"(stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(<path d="M 6.6146,6.6146 L 7.9375,7.9375" fill="none" stroke="#000" stroke-width=".79375" )"
        R"(stroke-linecap="round" stroke-linejoin="round"/>)"
        R"(</svg>)";
}

ZoomDragComponent::ZoomDragComponent()
{
    rebuildIcon();
}

ZoomDragComponent::~ZoomDragComponent() = default;

//==============================================================================
void ZoomDragComponent::setHorizontalStep (int pixels)
{
    // Clamped to 1 because mouseDrag divides the drag offset by this value.
    horizontalStep = juce::jmax (1, pixels);
}

void ZoomDragComponent::setVerticalStep (int pixels)
{
    verticalStep = juce::jmax (1, pixels);
}

void ZoomDragComponent::setHorizontalEnabled (bool shouldBeEnabled)
{
    if (horizontalEnabled != shouldBeEnabled)
    {
        horizontalEnabled = shouldBeEnabled;
        repaint();
    }
}

void ZoomDragComponent::setVerticalEnabled (bool shouldBeEnabled)
{
    if (verticalEnabled != shouldBeEnabled)
    {
        verticalEnabled = shouldBeEnabled;
        repaint();
    }
}

//==============================================================================
void ZoomDragComponent::paint (juce::Graphics& g)
{
    const auto textColour = findColour (juce::Label::textColourId);

    // The highlight shows only while the pointer is over the handle or a child of it and at least
    // one axis can zoom.
    if (isMouseOver (true) && isAnyAxisEnabled())
    {
        g.setColour (textColour.withAlpha (highlightAlpha));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), highlightCornerShare * (float) getWidth());
    }

    if (icon != nullptr)
        icon->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void ZoomDragComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ZoomDragComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void ZoomDragComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        resetGesture();
}

void ZoomDragComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;

    const auto offset = e.getOffsetFromDragStart();
    // Integer division truncates toward zero: with a step of 4, an offset of 5 gives 1 and -5
    // gives -1, so a count changes only after a full step's pixels. Y is negated so that moving up
    // counts positive.
    const auto newHorizontal = offset.x / horizontalStep;
    const auto newVertical = -offset.y / verticalStep;

    if (! dragging)
    {
        // Moves of 3 pixels or less from the press do nothing, so a click never zooms.
        if (e.getDistanceFromDragStart() <= dragThreshold)
            return;

        // What the pointer covered before the drag began is not reported.
        dragging = true;
        // The counts already reached become the baseline, so the next callback fires only when a
        // count changes from it.
        horizontalSteps = newHorizontal;
        verticalSteps = newVertical;

        if (onDragStart != nullptr)
            onDragStart();

        return;
    }

    // Once the lock has chosen vertical, sideways movement is ignored until the gesture resets.
    // When both counts change in one event under the lock, horizontal is checked first and wins.
    if (horizontalEnabled && newHorizontal != horizontalSteps && lockedAxis != Axis::vertical)
    {
        if (lockToOneAxis)
            lockedAxis = Axis::horizontal;

        // Only the change since the last report is passed on: counts going from 2 to 5 report 3.
        const auto steps = newHorizontal - horizontalSteps;
        horizontalSteps = newHorizontal;

        if (onHorizontalDrag != nullptr)
            onHorizontalDrag (steps);
    }

    if (verticalEnabled && newVertical != verticalSteps && lockedAxis != Axis::horizontal)
    {
        if (lockToOneAxis)
            lockedAxis = Axis::vertical;

        const auto steps = newVertical - verticalSteps;
        verticalSteps = newVertical;

        if (onVerticalDrag != nullptr)
            onVerticalDrag (steps);
    }
}

void ZoomDragComponent::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // The state is reset before onDragEnd runs, so isDragging is already false inside the
    // callback. A release that never crossed the threshold reports nothing.
    resetGesture();

    if (onDragEnd != nullptr)
        onDragEnd();
}

juce::MouseCursor ZoomDragComponent::getMouseCursor()
{
    if (isEnabled() && isAnyAxisEnabled())
        return juce::MouseCursor::DraggingHandCursor;

    return juce::MouseCursor::ParentCursor;
}

void ZoomDragComponent::lookAndFeelChanged()
{
    rebuildIcon();
}

void ZoomDragComponent::enablementChanged()
{
    rebuildIcon();
}

//==============================================================================
void ZoomDragComponent::rebuildIcon()
{
    // The icon takes the label text colour, at half its alpha while the component is disabled.
    auto colour = findColour (juce::Label::textColourId);

    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    const auto svg = juce::parseXML (magnifierSvg);
    // The SVG is parsed again on each rebuild. If parsing or conversion fails, the icon stays null
    // and paint draws only the highlight.
    icon = svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;

    if (icon != nullptr)
        icon->replaceColour (juce::Colours::black, colour);

    repaint();
}

void ZoomDragComponent::resetGesture()
{
    dragging = false;
    horizontalSteps = 0;
    verticalSteps = 0;
    lockedAxis = Axis::none;
}
