#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    A small magnifier handle that zooms by dragging: sideways for one axis,
    up and down for the other. It reports whole steps of a given number of
    pixels counted from where the drag began; up counts positive. With the
    axis lock on, the first axis to produce a step is the only one reported
    until the button is let go.

    A drag begins once the pointer has moved more than 3 pixels from the
    press, so a click reports nothing. Message thread only.
*/
class ZoomDragComponent final : public juce::Component,
                                public juce::SettableTooltipClient
{
public:
    ZoomDragComponent();
    ~ZoomDragComponent() override;

    //==============================================================================
    /** Pixels of sideways movement per reported step; at least 1. */
    void setHorizontalStep (int pixels);
    int getHorizontalStep() const noexcept              { return horizontalStep; }

    /** Pixels of vertical movement per reported step; at least 1. */
    void setVerticalStep (int pixels);
    int getVerticalStep() const noexcept                { return verticalStep; }

    void setHorizontalEnabled (bool shouldBeEnabled);
    bool isHorizontalEnabled() const noexcept           { return horizontalEnabled; }

    void setVerticalEnabled (bool shouldBeEnabled);
    bool isVerticalEnabled() const noexcept             { return verticalEnabled; }

    /** With the lock on, one drag reports steps along one axis only. */
    void setLockToOneAxis (bool shouldLock) noexcept    { lockToOneAxis = shouldLock; }
    bool isLockedToOneAxis() const noexcept             { return lockToOneAxis; }

    /** True while a drag is under way (after the first 3 pixels). */
    bool isDragging() const noexcept                    { return dragging; }

    /** The icon currently shown (rebuilt on look-and-feel and enablement changes). */
    const juce::Drawable* getIcon() const noexcept      { return icon.get(); }

    //==============================================================================
    /** Called when a drag begins and when it ends. */
    std::function<void()> onDragStart, onDragEnd;

    /** Called with the steps gained since the last call (negative for left or down). */
    std::function<void (int steps)> onHorizontalDrag, onVerticalDrag;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    void lookAndFeelChanged() override;
    void enablementChanged() override;

private:
    enum class Axis
    {
        none,
        horizontal,
        vertical
    };

    bool isAnyAxisEnabled() const noexcept { return horizontalEnabled || verticalEnabled; }
    void rebuildIcon();
    void resetGesture();

    int horizontalStep = 1, verticalStep = 1;
    bool horizontalEnabled = false, verticalEnabled = false;
    bool lockToOneAxis = false;

    bool dragging = false;
    int horizontalSteps = 0, verticalSteps = 0;
    Axis lockedAxis = Axis::none;

    std::unique_ptr<juce::Drawable> icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomDragComponent)
};
