/*
 * Lays out a main component and a collapsible drawer along one side of the dock, separated by a
 * split bar that shows an arrow button and a grip. The bar passes its clicks, drags and
 * double-clicks through callbacks to the dock. The dock turns drag distance into drawer depth,
 * opening or closing the drawer as the drag crosses the bar's thickness. Every setter updates the
 * state, tells the bar its side and open state so its arrow matches, and lays out again. resized
 * splits the length along the drawer's axis into drawer content, bar and the rest.
 */
#include "app/DrawerDockLayoutComponent.h"

#include "app/ChildSlot.h"

namespace
{
    // Isosceles triangles in a 4.2-unit box, filled and outlined in black; the
    // black is swapped for the look and feel's text colour when shown.
    constexpr const char* upArrowPoints = "0.6,3.0 3.6,3.0 2.1,1.2";
    constexpr const char* downArrowPoints = "0.6,1.2 3.6,1.2 2.1,3.0";
    constexpr const char* leftArrowPoints = "3.0,0.6 3.0,3.6 1.2,2.1";
    constexpr const char* rightArrowPoints = "1.2,0.6 1.2,3.6 3.0,2.1";

    // The direction the drawer moves when toggled: towards its side when it
    // is open, away from it when closed.
    const char* arrowPointsFor (int side, bool drawerOpen)
    {
        switch (side)
        {
            case DrawerDockLayoutComponent::top:    return drawerOpen ? upArrowPoints : downArrowPoints;
            case DrawerDockLayoutComponent::bottom: return drawerOpen ? downArrowPoints : upArrowPoints;
            case DrawerDockLayoutComponent::right:  return drawerOpen ? rightArrowPoints : leftArrowPoints;
            // Any side other than top, bottom and right is treated as left, matching the fallback
            // in setSide.
            default:                                return drawerOpen ? leftArrowPoints : rightArrowPoints;
        }
    }

    std::unique_ptr<juce::Drawable> createArrow (int side, bool drawerOpen, juce::Colour colour)
    {
        const auto svgText = juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4.2\" height=\"4.2\" viewBox=\"0 0 4.2 4.2\">"
                                           "<polygon points=\"") + arrowPointsFor (side, drawerOpen)
                             + "\" fill=\"#000000\" stroke=\"#000000\" stroke-width=\"0.53\" stroke-linejoin=\"round\"/></svg>";

        // The polygon is drawn in black and recoloured afterwards, so one SVG text serves every
        // colour.
        auto drawable = juce::Drawable::createFromSVG (*juce::parseXML (svgText));

        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::black, colour);

        return drawable;
    }
}

//==============================================================================
DrawerDockLayoutComponent::SplitBar::SplitBar()
{
    addAndMakeVisible (toggleButton);
    // The button only forwards the click; the dock decides what toggling means.
    toggleButton.onClick = [this]
    {
        if (onToggle != nullptr)
            onToggle();
    };
    updateArrow();
}

DrawerDockLayoutComponent::SplitBar::~SplitBar() = default;

void DrawerDockLayoutComponent::SplitBar::setSideAndState (int newSide, bool isDrawerOpen)
{
    side = newSide;
    drawerOpen = isDrawerOpen;
    updateArrow();
    // The button's place depends on whether the bar lies horizontally, so a change of side needs a
    // new layout of the bar.
    resized();
}

void DrawerDockLayoutComponent::SplitBar::updateArrow()
{
    const auto arrow = createArrow (side, drawerOpen, findColour (juce::Label::textColourId));
    toggleButton.setImages (arrow.get());
}

void DrawerDockLayoutComponent::SplitBar::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    const auto bounds = getLocalBounds().toFloat();
    const auto horizontal = isHorizontal();

    // A slight relief across the bar, lighter on the side nearer the top or left.
    g.setGradientFill (juce::ColourGradient (background.brighter (0.2f), 0.0f, 0.0f,
                                             background.darker (0.3f),
                                             horizontal ? 0.0f : bounds.getWidth(),
                                             horizontal ? bounds.getHeight() : 0.0f, false));
    g.fillAll();

    // A grip of three short lines across the middle of the bar.
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.35f));
    const auto centre = bounds.getCentre();
    // Each line spans half the bar's thickness, centred on it, and the three lines are 3 pixels
    // apart along the bar.
    const auto across = (horizontal ? bounds.getHeight() : bounds.getWidth()) * 0.25f;

    for (int i = -1; i <= 1; ++i)
    {
        const auto offset = 3.0f * (float) i;

        if (horizontal)
            g.drawLine (centre.x + offset, centre.y - across, centre.x + offset, centre.y + across, 1.0f);
        else
            g.drawLine (centre.x - across, centre.y + offset, centre.x + across, centre.y + offset, 1.0f);
    }
}

void DrawerDockLayoutComponent::SplitBar::resized()
{
    if (isHorizontal())
    {
        // A square as high as the bar, 4 pixels from its right end.
        const auto available = juce::jmax (getWidth() - 8, 0);
        const auto size = juce::jmin (available, getHeight());
        // For a bar 200 wide and 8 high, available is 192 and size 8, so the button spans x 188 to
        // 196 and leaves 4 pixels at the right end.
        toggleButton.setBounds (available - size + 4, 0, size, getHeight());
    }
    else
    {
        // A square as wide as the bar, 4 pixels from its top.
        const auto available = juce::jmax (getHeight() - 8, 0);
        const auto size = juce::jmin (available, getWidth());
        toggleButton.setBounds (0, 4, getWidth(), size);
    }
}

void DrawerDockLayoutComponent::SplitBar::lookAndFeelChanged()
{
    // The arrow is rebuilt because the look and feel's text colour is baked into it.
    updateArrow();
    repaint();
}

void DrawerDockLayoutComponent::SplitBar::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown != nullptr)
        onMouseDown (e);
}

void DrawerDockLayoutComponent::SplitBar::mouseDrag (const juce::MouseEvent& e)
{
    if (onMouseDrag != nullptr)
        onMouseDrag (e);
}

void DrawerDockLayoutComponent::SplitBar::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onDoubleClick != nullptr)
        onDoubleClick (e);
}

//==============================================================================
DrawerDockLayoutComponent::DrawerDockLayoutComponent()
{
    // A double-click on the bar toggles just like the arrow button; a mouse down records the depth
    // that the drag then adjusts.
    splitBar.onToggle = [this] { toggleDrawer(); };
    splitBar.onMouseDown = [this] (const juce::MouseEvent&) { barMouseDown(); };
    splitBar.onMouseDrag = [this] (const juce::MouseEvent& e) { barMouseDrag (e); };
    splitBar.onDoubleClick = [this] (const juce::MouseEvent&) { toggleDrawer(); };
    addAndMakeVisible (splitBar);

    drawerDepth = clampDepth (drawerDepth);
    setSide (side);
}

DrawerDockLayoutComponent::~DrawerDockLayoutComponent() = default;

void DrawerDockLayoutComponent::setMainComponent (juce::Component* newMainComponent)
{
    replaceChildInSlot (*this, mainComponent, newMainComponent);
    resized();
}

void DrawerDockLayoutComponent::setDrawerComponent (juce::Component* newDrawerComponent)
{
    replaceChildInSlot (*this, drawerComponent, newDrawerComponent);
    resized();
}

void DrawerDockLayoutComponent::setSide (int newSide)
{
    // A side out of range falls back to left, so every switch on side sees one of the four values.
    side = (newSide >= left && newSide <= bottom) ? newSide : left;
    // When isHorizontal(), the bar lies across the dock and is dragged up and down; otherwise it
    // is dragged left and right.
    splitBar.setMouseCursor (isHorizontal() ? juce::MouseCursor::UpDownResizeCursor
                                            : juce::MouseCursor::LeftRightResizeCursor);
    splitBar.setSideAndState (side, drawerOpen);
    resized();
}

void DrawerDockLayoutComponent::setDrawerDepth (int newDepth)
{
    drawerDepth = clampDepth (newDepth);
    resized();
}

void DrawerDockLayoutComponent::setDrawerOpen (bool shouldBeOpen)
{
    drawerOpen = shouldBeOpen;
    splitBar.setSideAndState (side, drawerOpen);
    resized();
}

void DrawerDockLayoutComponent::toggleDrawer()
{
    setDrawerOpen (! drawerOpen);
}

int DrawerDockLayoutComponent::getSizeAlongAxis() const noexcept
{
    return isHorizontal() ? getHeight() : getWidth();
}

// With a dock 300 long on the axis, a depth of 500 becomes 300 and any depth below barThickness
// becomes barThickness; when the dock is shorter than barThickness, barThickness wins.
int DrawerDockLayoutComponent::clampDepth (int depth) const noexcept
{
    // The bar always fits, even in a dock smaller than the bar.
    return juce::jmax (barThickness, juce::jmin (depth, getSizeAlongAxis()));
}

int DrawerDockLayoutComponent::getDragDistance (const juce::MouseEvent& e) const
{
    // Both positions are in the bar's current coordinates, so the distance
    // is the mouse's own movement, however far the bar has moved since.
    const auto offset = e.position - e.mouseDownPosition;

    // The sign makes a drag away from the drawer's side positive, so the drawer grows: down for
    // top, up for bottom, left for right and right for left.
    switch (side)
    {
        case top:    return juce::roundToInt (offset.y);
        case bottom: return juce::roundToInt (-offset.y);
        case right:  return juce::roundToInt (-offset.x);
        default:     return juce::roundToInt (offset.x);
    }
}

void DrawerDockLayoutComponent::barMouseDown()
{
    // Each drag measures its distance from this start depth rather than adding up steps.
    dragStartDepth = drawerDepth;
}

void DrawerDockLayoutComponent::barMouseDrag (const juce::MouseEvent& e)
{
    const auto distance = getDragDistance (e);

    if (drawerOpen)
    {
        const auto newDepth = dragStartDepth + distance;

        // For example, a drawer open at 200 and dragged 250 towards its side gives newDepth -50,
        // which closes it and keeps 200 for the next opening.
        if (newDepth > barThickness)
        {
            drawerDepth = clampDepth (newDepth);
        }
        else
        {
            // Dragged shut: the drawer keeps the depth it had when the drag began.
            drawerDepth = clampDepth (dragStartDepth);
            drawerOpen = false;
            splitBar.setSideAndState (side, drawerOpen);
        }
    }
    else if (distance > 0)
    {
        // Pulled open: the depth follows the mouse from the side on.
        dragStartDepth = 0;
        drawerOpen = true;
        splitBar.setSideAndState (side, drawerOpen);
        drawerDepth = clampDepth (distance);
    }

    resized();
}

void DrawerDockLayoutComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void DrawerDockLayoutComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // A closed drawer takes just the bar's thickness.
    const auto depth = drawerOpen ? drawerDepth : barThickness;
    const auto extent = isHorizontal() ? height : width;

    // Sizes along the drawer's axis: the drawer's content, then the bar, then the rest.
    const auto content = juce::jlimit (0, extent, depth - barThickness);
    const auto bar = juce::jmin (extent - content, barThickness);
    const auto rest = extent - content - bar;

    juce::Rectangle<int> drawerArea, barArea, mainArea;

    switch (side)
    {
        case top:
            drawerArea = { 0, 0, width, content };
            barArea = { 0, content, width, bar };
            mainArea = { 0, content + bar, width, rest };
            break;

        case bottom:
            drawerArea = { 0, height - content, width, content };
            // Bottom and right mirror top and left: the main area starts at 0 and the bar begins
            // just after it, at rest.
            barArea = { 0, rest, width, bar };
            mainArea = { 0, 0, width, rest };
            break;

        case right:
            drawerArea = { width - content, 0, content, height };
            barArea = { rest, 0, bar, height };
            mainArea = { 0, 0, rest, height };
            break;

        default:
            drawerArea = { 0, 0, content, height };
            barArea = { content, 0, bar, height };
            mainArea = { content + bar, 0, rest, height };
            break;
    }

    if (drawerComponent != nullptr)
        drawerComponent->setBounds (drawerArea);

    splitBar.setBounds (barArea);

    if (mainComponent != nullptr)
        mainComponent->setBounds (mainArea);
}

void DrawerDockLayoutComponent::lookAndFeelChanged()
{
    // Only the background here comes from the look and feel; the bar rebuilds its own arrow.
    repaint();
}
