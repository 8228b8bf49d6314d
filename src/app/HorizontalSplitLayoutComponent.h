#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Lays out two components side by side, with a draggable vertical bar
    between them.

    The arrangement is a juce::StretchableLayoutManager with three items:
    0 is the left component, 1 the bar and 2 the right component. Item sizes
    follow that class's convention: positive numbers are pixels, negative
    numbers proportions of the total width (-1 = 100 %). The right component
    always reaches the right edge.

    The components shown are not owned. Message thread only.
*/
class HorizontalSplitLayoutComponent : public juce::Component
{
public:
    /** The index of each item in the layout. */
    enum ItemIndex
    {
        leftItem = 0,
        barItem = 1,
        rightItem = 2
    };

    /** The draggable bar between the two sides. It moves item 1 of the
        layout it was created on and asks its parent to lay out again.
    */
    class VertSplitBar final : public juce::StretchableLayoutResizerBar
    {
    public:
        VertSplitBar (juce::StretchableLayoutManager* layoutToUse, int itemIndexInLayout);

        /** Fills the bar with a shade of the look and feel's colours, then
            draws the standard resizer bar over it.
        */
        void paint (juce::Graphics& g) override;

        /** Repaints in the new colours. */
        void lookAndFeelChanged() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VertSplitBar)
    };

    /** Creates an empty split: the bar is barThickness pixels wide, the two
        sides start at half of the rest each, from 0 pixels to the whole width.
        Subclasses and owners usually set their own item layouts.
    */
    HorizontalSplitLayoutComponent();
    ~HorizontalSplitLayoutComponent() override;

    /** Shows the component on the left (or nothing, for nullptr). The one
        shown before is removed from the children; the new one is made
        visible as a child. It is not owned. Lays out again.
    */
    void setLeftComponent (juce::Component* newLeftComponent);

    /** Shows the component on the right; otherwise as setLeftComponent. */
    void setRightComponent (juce::Component* newRightComponent);

    /** The component on the left, or nullptr. */
    juce::Component* getLeftComponent() const noexcept { return leftComponent; }

    /** The component on the right, or nullptr. */
    juce::Component* getRightComponent() const noexcept { return rightComponent; }

    /** Sets the limits and preferred size of an item (see ItemIndex) and lays
        out again.
    */
    void setItemLayout (int itemIndex, double minimumSize, double maximumSize, double preferredSize);

    /** Moves the start of an item, within the limits of all items, and lays
        out again. setItemPosition (barItem, x) puts the bar's left edge at x,
        which makes the left component x pixels wide as far as the limits allow.
    */
    void setItemPosition (int itemIndex, int newPosition);

    /** The start of an item as last laid out, in pixels. */
    int getItemCurrentPosition (int itemIndex) const;

    /** The size of an item as last laid out, in pixels (0 before the first layout). */
    int getItemCurrentAbsoluteSize (int itemIndex) const;

    /** The total width last laid out. */
    int getLaidOutWidth() const noexcept { return laidOutWidth; }

    /** The bar's width in pixels (5). */
    int getBarThickness() const noexcept { return barThickness; }

    /** The bar between the two sides. */
    VertSplitBar& getSplitBar() noexcept { return splitBar; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void lookAndFeelChanged() override;

private:
    juce::StretchableLayoutManager layout;
    int laidOutWidth = 0;
    VertSplitBar splitBar;
    juce::Component* leftComponent = nullptr;
    juce::Component* rightComponent = nullptr;
    const int barThickness = 5;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalSplitLayoutComponent)
};
