#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/**
    Scrolls a viewport's pixels on the X server instead of repainting them.

    JUCE on Linux repaints a viewport's whole visible area on every scroll step:
    moving the viewed component invalidates all of it. For a table that fills a
    large window, that is a full-window paint, image clear and image upload for
    each row the list moves. This object takes over the viewport's invalidations
    (as a cached component image on the viewport and on its viewed component),
    and once the scroll step's message is over it:

    - copies the pixels still valid within the window (XCopyArea on the server),
    - and repaints only the strip that scrolled in, plus whatever changed.

    It never guesses. Whatever it cannot account for makes it repaint the
    whole visible area, which is what JUCE would have done:
    - a horizontal scroll, or one of a page or more;
    - a display scale other than 1, or a transform;
    - a component that overlaps the viewport from above it in the window;
    - the viewport area painted while the move was waiting to be copied
      (those pixels are repainted at both places instead);
    - source pixels hidden by another window (the server reports them, and they
      are repainted).

    Invalidations from the viewed component's children are kept in the viewed
    component's coordinates, so a row that changed in the same turn as a
    scroll is repainted where it is after the scroll.

    Without an X display (or where the window cannot be reached) everything is
    passed through unchanged. Message thread only.
*/
class ScrollBlitter final : private juce::AsyncUpdater,
                            private juce::Timer
{
public:
    /** Starts taking over the viewport's invalidations. The viewport and its
        viewed component must outlive this object, and keep their cached
        component images for it (it removes them when it goes).
    */
    explicit ScrollBlitter (juce::Viewport& viewport);
    ~ScrollBlitter() override;

    /** What the blitter has done since it was made, for tests and benchmarks. */
    struct Statistics
    {
        int blits = 0;                ///< scrolls moved on the server
        int fullRepaints = 0;         ///< scrolls repainted whole
        int exposedByServer = 0;      ///< source areas the server could not copy
        juce::int64 pixelsRepaintedAfterBlits = 0;
    };

    const Statistics& getStatistics() const noexcept { return statistics; }

    /** Does now what would otherwise wait for the next message. */
    void flushNow();

private:
    class Interceptor;

    void handleAsyncUpdate() override;
    void timerCallback() override;

    void contentInvalidated (juce::Rectangle<int> areaInContent);
    void frameInvalidated (juce::Rectangle<int> areaInViewport);
    void viewportPainted (juce::Rectangle<int> clipInViewport);

    juce::Rectangle<int> getViewAreaInViewport() const;
    juce::Point<int> getContentOrigin() const;
    bool isOverlappedFromAbove (juce::Rectangle<int> areaInViewport) const;
    bool canBlit (juce::Point<int> move) const;

    /** Returns false when the window still has an image upload in flight. */
    bool blit (juce::Point<int> move, juce::RectangleList<int>& repaintInViewport);

    void propagate (const juce::RectangleList<int>& areasInViewport);
    void paintPendingNow();
    void takeShownState();

    juce::Viewport& viewport;
    juce::Component& content;
    juce::CachedComponentImage* viewportImage = nullptr;
    juce::CachedComponentImage* contentImage = nullptr;

    bool propagating = false;

    juce::RectangleList<int> contentDirty;   // in the viewed component's coordinates
    std::vector<juce::Rectangle<int>> frameDirty;   // in the viewport's, as asked for
    juce::RectangleList<int> paintedSinceShown;

    juce::Point<int> shownContentOrigin;
    juce::Rectangle<int> shownViewArea;

    unsigned long gcWindow = 0;
    void* gc = nullptr;

    Statistics statistics;

    JUCE_DECLARE_NON_COPYABLE (ScrollBlitter)
};

