#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    Docks a collapsible drawer on one side of a main component.

    A bar separates the drawer from the main component. Its arrow button and a
    double-click on it open or close the drawer; dragging it changes the
    drawer's depth, closes the drawer when dragged towards the drawer's side
    until nothing of the drawer would be left, and opens a closed drawer when
    dragged away from that side. A closed drawer shows only the bar.

    The depth is the drawer's size measured perpendicular to its side,
    including the bar. It is kept while the drawer is closed, and is always at
    least the bar's thickness and at most the dock's size along that axis (as
    it was when the depth was set).

    The components shown are not owned. Message thread only.
*/
class DrawerDockLayoutComponent : public juce::Component
{
public:
    /** The side of the dock the drawer sits on. */
    enum Side
    {
        left = 0,
        right = 1,
        top = 2,
        bottom = 3
    };

    /** The bar between the drawer and the main component, with the button
        that opens and closes the drawer. The dock sets its callbacks; events
        without a callback are ignored.
    */
    class SplitBar final : public juce::Component
    {
    public:
        SplitBar();
        ~SplitBar() override;

        /** Called on a mouse-down on the bar (not on its button). */
        std::function<void (const juce::MouseEvent&)> onMouseDown;
        /** Called while the mouse is dragged on the bar. */
        std::function<void (const juce::MouseEvent&)> onMouseDrag;
        /** Called on a double-click on the bar. */
        std::function<void (const juce::MouseEvent&)> onDoubleClick;
        /** Called when the button is clicked. */
        std::function<void()> onToggle;

        /** Sets the side and state that choose the arrow, and redraws it. */
        void setSideAndState (int newSide, bool isDrawerOpen);

        /** The side the bar's arrow is drawn for. */
        int getSide() const noexcept { return side; }

        /** The state the bar's arrow is drawn for. */
        bool isDrawerOpen() const noexcept { return drawerOpen; }

        /** The arrow button, named "open". */
        juce::DrawableButton& getToggleButton() noexcept { return toggleButton; }

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void resized() override;
        /** @internal */
        void lookAndFeelChanged() override;
        /** @internal */
        void mouseDown (const juce::MouseEvent& e) override;
        /** @internal */
        void mouseDrag (const juce::MouseEvent& e) override;
        /** @internal */
        void mouseDoubleClick (const juce::MouseEvent& e) override;

    private:
        juce::DrawableButton toggleButton { "open", juce::DrawableButton::ImageFitted };
        int side = left;
        bool drawerOpen = false;

        bool isHorizontal() const noexcept { return side == top || side == bottom; }
        void updateArrow();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplitBar)
    };

    /** Creates a dock with the drawer on the left, closed, with the smallest
        depth (the bar's thickness).
    */
    DrawerDockLayoutComponent();
    ~DrawerDockLayoutComponent() override;

    /** Shows the main component (or nothing, for nullptr). The one shown
        before is removed from the children; the new one is made visible as a
        child. It is not owned. Lays out again.
    */
    void setMainComponent (juce::Component* newMainComponent);

    /** Shows the drawer's component; otherwise as setMainComponent. */
    void setDrawerComponent (juce::Component* newDrawerComponent);

    /** The main component, or nullptr. */
    juce::Component* getMainComponent() const noexcept { return mainComponent; }

    /** The drawer's component, or nullptr. */
    juce::Component* getDrawerComponent() const noexcept { return drawerComponent; }

    /** Puts the drawer on a side (see Side; other values count as left), sets
        the bar's resize cursor and arrow, and lays out again.
    */
    void setSide (int newSide);

    /** The drawer's side (see Side). */
    int getSide() const noexcept { return side; }

    /** Sets the depth, clamped to the bar's thickness at least and the dock's
        size along the drawer's axis at most, and lays out again. The state
        (open or closed) does not change.
    */
    void setDrawerDepth (int newDepth);

    /** The depth in pixels, including the bar; kept while the drawer is closed. */
    int getDrawerDepth() const noexcept { return drawerDepth; }

    /** Opens or closes the drawer, updates the bar's arrow and lays out again. */
    void setDrawerOpen (bool shouldBeOpen);

    /** True while the drawer is open. */
    bool isDrawerOpen() const noexcept { return drawerOpen; }

    /** Opens a closed drawer or closes an open one, as the bar's button does. */
    void toggleDrawer();

    /** The bar's thickness in pixels (14); a closed drawer takes this much. */
    int getBarThickness() const noexcept { return barThickness; }

    /** The bar between the drawer and the main component. */
    SplitBar& getSplitBar() noexcept { return splitBar; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void lookAndFeelChanged() override;

private:
    SplitBar splitBar;
    juce::Component* mainComponent = nullptr;
    juce::Component* drawerComponent = nullptr;
    int side = left;
    int drawerDepth = 0;
    const int barThickness = 14;
    bool drawerOpen = false;
    int dragStartDepth = 0;

    bool isHorizontal() const noexcept { return side == top || side == bottom; }
    int getSizeAlongAxis() const noexcept;
    int clampDepth (int depth) const noexcept;
    int getDragDistance (const juce::MouseEvent& e) const;
    void barMouseDown();
    void barMouseDrag (const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawerDockLayoutComponent)
};
