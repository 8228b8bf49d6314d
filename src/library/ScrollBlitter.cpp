// This file reaches the X server through JUCE's own connection, the way JUCE's
// extra modules do: the copy must be queued on the same connection as the
// window's image uploads, so that the server does them in order.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ScrollBlitter.h"

//==============================================================================
/** Stands in the component's cached image: takes its invalidations (but lets
    them through while the blitter passes its own on), and paints it as usual.
*/
class ScrollBlitter::Interceptor final : public juce::CachedComponentImage
{
public:
    using Handler = void (ScrollBlitter::*) (juce::Rectangle<int>);

    Interceptor (ScrollBlitter& b, juce::Component& c, Handler invalidated, Handler painted)
        : blitter (b), component (c), onInvalidated (invalidated), onPainted (painted)
    {
    }

    void paint (juce::Graphics& g) override
    {
        if (onPainted != nullptr)
            (blitter.*onPainted) (g.getClipBounds());

        component.paintEntireComponent (g, false);
    }

    bool invalidateAll() override  { return invalidate (component.getLocalBounds()); }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        if (blitter.propagating)
            return true;

        (blitter.*onInvalidated) (area);
        return false;
    }

    void releaseResources() override {}

private:
    ScrollBlitter& blitter;
    juce::Component& component;
    const Handler onInvalidated, onPainted;
};

//==============================================================================
ScrollBlitter::ScrollBlitter (juce::Viewport& v)
    : viewport (v), content (*v.getViewedComponent())
{
    jassert (viewport.getCachedComponentImage() == nullptr && content.getCachedComponentImage() == nullptr);

    viewportImage = new Interceptor (*this, viewport, &ScrollBlitter::frameInvalidated, &ScrollBlitter::viewportPainted);
    contentImage = new Interceptor (*this, content, &ScrollBlitter::contentInvalidated, nullptr);
    viewport.setCachedComponentImage (viewportImage);
    content.setCachedComponentImage (contentImage);

    // What is on the screen now is unknown: the first flush repaints it all.
    takeShownState();
    frameDirty.push_back (viewport.getLocalBounds());
    triggerAsyncUpdate();
}

ScrollBlitter::~ScrollBlitter()
{
    cancelPendingUpdate();
    stopTimer();

    if (content.getCachedComponentImage() == contentImage)
        content.setCachedComponentImage (nullptr);

    if (viewport.getCachedComponentImage() == viewportImage)
        viewport.setCachedComponentImage (nullptr);

    // Whatever was held back goes to the window after all.
    viewport.repaint();

    if (gc != nullptr)
        if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
            if (auto* display = system->getDisplay())
            {
                juce::XWindowSystemUtilities::ScopedXLock lock;
                XFreeGC (display, static_cast<GC> (gc));
            }
}

//==============================================================================
void ScrollBlitter::contentInvalidated (juce::Rectangle<int> area)
{
    contentDirty.add (area);
    triggerAsyncUpdate();
}

void ScrollBlitter::frameInvalidated (juce::Rectangle<int> area)
{
    frameDirty.push_back (area);
    triggerAsyncUpdate();
}

void ScrollBlitter::viewportPainted (juce::Rectangle<int> clip)
{
    // Painted with the content where it is now, while the window may still
    // show it where it was: a later copy would carry these pixels along.
    if (getContentOrigin() != shownContentOrigin)
        paintedSinceShown.add (clip);
}

juce::Rectangle<int> ScrollBlitter::getViewAreaInViewport() const
{
    if (auto* holder = content.getParentComponent())
        return viewport.getLocalArea (holder, holder->getLocalBounds());

    return {};
}

juce::Point<int> ScrollBlitter::getContentOrigin() const
{
    return viewport.getLocalPoint (&content, juce::Point<int>());
}

void ScrollBlitter::handleAsyncUpdate()
{
    flushNow();
}

void ScrollBlitter::timerCallback()
{
    stopTimer();
    flushNow();
}

//==============================================================================
void ScrollBlitter::flushNow()
{
    if (propagating)
        return;

    cancelPendingUpdate();

    const auto move = getContentOrigin() - shownContentOrigin;
    const auto viewArea = getViewAreaInViewport();
    juce::RectangleList<int> repaint;

    const auto addContentDirty = [&]
    {
        for (const auto& r : contentDirty)
            repaint.add (viewport.getLocalArea (&content, r));
    };

    if (move.isOrigin())
    {
        addContentDirty();

        for (const auto& r : frameDirty)
            repaint.add (r);

        repaint.add (paintedSinceShown);
    }
    else if (viewArea != shownViewArea || ! canBlit (move))
    {
        repaint.add (viewport.getLocalBounds());
        ++statistics.fullRepaints;
    }
    else
    {
        // Moving the viewed component invalidates the whole view area, before
        // and after the move; the copy takes care of that. Anything else the
        // viewport itself asked for is repainted.
        const auto span = viewport.getLocalArea (&content, content.getLocalBounds()).getIntersection (viewArea);
        const juce::Rectangle<int> moveArea (span.getX(), viewArea.getY(), span.getWidth(), viewArea.getHeight());

        for (const auto& r : frameDirty)
            if (r != moveArea)
                repaint.add (r);

        addContentDirty();

        if (! blit (move, repaint))
        {
            // The window's last image is still on its way to the server; the
            // copy has to come after it.
            startTimer (1);
            return;
        }

        ++statistics.blits;

        for (const auto& r : repaint)
            statistics.pixelsRepaintedAfterBlits += (juce::int64) r.getWidth() * r.getHeight();

        // The strip is painted now, while the content is where it was copied
        // to. Left to the window's own timer, it could be painted after the
        // next scroll step, and would then have to be repainted twice over.
        propagate (repaint);
        takeShownState();
        paintPendingNow();
        return;
    }

    propagate (repaint);
    takeShownState();
}

bool ScrollBlitter::canBlit (juce::Point<int> move) const
{
    const auto viewArea = getViewAreaInViewport();

    if (move.x != 0 || std::abs (move.y) >= viewArea.getHeight() || viewArea.isEmpty())
        return false;

    if (! viewport.isShowing() || juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        return false;

    auto* peer = viewport.getPeer();

    if (peer == nullptr || peer->getNativeHandle() == nullptr || peer->isMinimised()
        || peer->getPlatformScaleFactor() != 1.0
        || juce::Component::getApproximateScaleFactorForComponent (&viewport) != 1.0f)
        return false;

    // Pixels can be moved only where they are the viewport's own, whole.
    for (auto* c = static_cast<const juce::Component*> (&viewport); c != nullptr; c = c->getParentComponent())
        if (c->isTransformed() || c->getAlpha() < 1.0f || c->getComponentEffect() != nullptr)
            return false;

    return ! isOverlappedFromAbove (viewArea);
}

bool ScrollBlitter::isOverlappedFromAbove (juce::Rectangle<int> area) const
{
    const juce::Component* c = &viewport;
    auto areaInParent = area + viewport.getPosition();

    while (auto* parent = c->getParentComponent())
    {
        for (int i = parent->getIndexOfChildComponent (c) + 1; i < parent->getNumChildComponents(); ++i)
        {
            auto* sibling = parent->getChildComponent (i);

            if (sibling->isVisible() && sibling->getBoundsInParent().intersects (areaInParent))
                return true;
        }

        areaInParent += parent->getPosition();
        c = parent;
    }

    return false;
}

bool ScrollBlitter::blit (juce::Point<int> move, juce::RectangleList<int>& repaint)
{
    auto* peer = viewport.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system->getDisplay();
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    system->processPendingPaintsForWindow (window);

    if (system->getNumPaintsPendingForWindow (window) > 0)
        return false;

    // Everything the window was waiting to paint goes out now, ahead of the
    // copy. Whatever of it fell inside the view was painted with the content
    // already moved; viewportPainted() noted it and it is repainted below.
    peer->performAnyPendingRepaintsNow();

    const auto viewArea = getViewAreaInViewport();
    const auto source = viewArea.getIntersection (viewArea - move);
    const auto destination = source + move;
    const auto inWindow = peer->getComponent().getLocalPoint (&viewport, juce::Point<int>());

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;

        if (gc == nullptr || gcWindow != (unsigned long) window)
        {
            if (gc != nullptr)
                XFreeGC (display, static_cast<GC> (gc));

            XGCValues values {};
            values.graphics_exposures = True;
            gc = XCreateGC (display, window, GCGraphicsExposures, &values);
            gcWindow = (unsigned long) window;
        }

        XCopyArea (display, window, window, static_cast<GC> (gc),
                   source.getX() + inWindow.x, source.getY() + inWindow.y,
                   (unsigned int) source.getWidth(), (unsigned int) source.getHeight(),
                   destination.getX() + inWindow.x, destination.getY() + inWindow.y);

        // Where the source was covered by another window, the server could
        // not copy; it says so before the reply to the sync.
        XSync (display, False);

        XEvent event;

        while (XCheckTypedWindowEvent (display, window, GraphicsExpose, &event))
        {
            const auto& e = event.xgraphicsexpose;
            repaint.add (juce::Rectangle<int> (e.x, e.y, e.width, e.height) - inWindow);
            ++statistics.exposedByServer;
        }

        while (XCheckTypedWindowEvent (display, window, NoExpose, &event))
        {
        }
    }

    // The strip that scrolled in.
    juce::RectangleList<int> strip (viewArea);
    strip.subtract (destination);
    repaint.add (strip);

    // Pixels painted since the last flush were carried along by the copy:
    // repaint them where they were and where they went.
    for (const auto& r : paintedSinceShown)
    {
        repaint.add (r);
        repaint.add ((r.getIntersection (source) + move).getIntersection (destination));
    }

    return true;
}

void ScrollBlitter::paintPendingNow()
{
    auto* peer = viewport.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();

    if (peer == nullptr || system == nullptr)
        return;

    // The copy's sync has brought in the completion of the last image upload.
    system->processPendingPaintsForWindow ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle());
    peer->performAnyPendingRepaintsNow();
}

void ScrollBlitter::propagate (const juce::RectangleList<int>& areas)
{
    const juce::ScopedValueSetter<bool> setter (propagating, true);

    for (const auto& r : areas)
        viewport.repaint (r);
}

void ScrollBlitter::takeShownState()
{
    shownContentOrigin = getContentOrigin();
    shownViewArea = getViewAreaInViewport();
    contentDirty.clear();
    frameDirty.clear();
    paintedSinceShown.clear();
}

