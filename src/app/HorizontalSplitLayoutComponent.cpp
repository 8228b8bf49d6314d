/*
 * Lays out two components side by side with a fixed-width bar between them, using a
 * juce::StretchableLayoutManager whose items 0, 1 and 2 are the left component, the bar and the
 * right component. The bar is created on that layout and moves item 1 when dragged. Every setter
 * changes the layout or a component and then calls resized(), which applies the layout to the
 * three components across the full width and height.
 */
#include "app/HorizontalSplitLayoutComponent.h"

#include "app/ChildSlot.h"

//==============================================================================
HorizontalSplitLayoutComponent::VertSplitBar::VertSplitBar (juce::StretchableLayoutManager* layoutToUse, int itemIndexInLayout)
    : juce::StretchableLayoutResizerBar (layoutToUse, itemIndexInLayout, true)
{
}

void HorizontalSplitLayoutComponent::VertSplitBar::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    const auto width = (float) getWidth();

    // A slight relief across the bar: lighter on its left edge, darker on its right.
    g.setGradientFill (juce::ColourGradient (background.brighter (0.15f), 0.0f, 0.0f,
                                             background.darker (0.35f), width, 0.0f, false));
    // Fills the whole bar with the gradient as a background for the base class drawing that
    // follows.
    g.fillAll();

    // The standard resizer bar is drawn over the gradient, so the look and feel's own bar drawing
    // stays visible.
    juce::StretchableLayoutResizerBar::paint (g);
}

void HorizontalSplitLayoutComponent::VertSplitBar::lookAndFeelChanged()
{
    // The colours are read from the look and feel at paint time, so a repaint is all a theme
    // change needs.
    repaint();
}

//==============================================================================
HorizontalSplitLayoutComponent::HorizontalSplitLayoutComponent()
    : splitBar (&layout, barItem)
{
    // Each side may range from 0 pixels to the whole width (-1.0) and prefers half of the total
    // width (-0.5).
    layout.setItemLayout (leftItem, 0.0, -1.0, -0.5);
    layout.setItemLayout (barItem, barThickness, barThickness, barThickness);
    layout.setItemLayout (rightItem, 0.0, -1.0, -0.5);
    addAndMakeVisible (splitBar);
}

HorizontalSplitLayoutComponent::~HorizontalSplitLayoutComponent() = default;

void HorizontalSplitLayoutComponent::setLeftComponent (juce::Component* newLeftComponent)
{
    // resized() follows so the new component gets its bounds at once rather than at the next size
    // change.
    replaceChildInSlot (*this, leftComponent, newLeftComponent);
    resized();
}

void HorizontalSplitLayoutComponent::setRightComponent (juce::Component* newRightComponent)
{
    replaceChildInSlot (*this, rightComponent, newRightComponent);
    resized();
}

void HorizontalSplitLayoutComponent::setItemLayout (int itemIndex, double minimumSize, double maximumSize, double preferredSize)
{
    layout.setItemLayout (itemIndex, minimumSize, maximumSize, preferredSize);
    resized();
}

void HorizontalSplitLayoutComponent::setItemPosition (int itemIndex, int newPosition)
{
    // The manager keeps the move within the items' limits; resized() then applies the new
    // positions to the components.
    layout.setItemPosition (itemIndex, newPosition);
    resized();
}

int HorizontalSplitLayoutComponent::getItemCurrentPosition (int itemIndex) const
{
    return layout.getItemCurrentPosition (itemIndex);
}

int HorizontalSplitLayoutComponent::getItemCurrentAbsoluteSize (int itemIndex) const
{
    return layout.getItemCurrentAbsoluteSize (itemIndex);
}

void HorizontalSplitLayoutComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void HorizontalSplitLayoutComponent::resized()
{
    // The last item is stretched to the right edge when the items leave room.
    juce::Component* components[] = { leftComponent, &splitBar, rightComponent };
    // Stored before laying out, so getLaidOutWidth() reports the width these positions were
    // computed for.
    laidOutWidth = getWidth();
    // false arranges the items left to right, each spanning the component's full height.
    layout.layOutComponents (components, 3, 0, 0, getWidth(), getHeight(), false, true);
}

void HorizontalSplitLayoutComponent::lookAndFeelChanged()
{
    repaint();
}
