/*
 * Checks the drawer dock and the horizontal split layout through the bounds, depths, cursors and
 * button arrows they produce, and through a settings round trip. MainPaneLayout builds the
 * first-start main pane: a split with a plain tree component on the left and a dock on the right,
 * whose main part is a file list and whose drawer is a player. DockWithParts builds a dock on its
 * own. Window tests show the component in a real TestWindow and drive it with Mouse, which feeds
 * events to the window's peer with timestamps that only rise. readArrow draws the toggle button's
 * image off screen and reads its direction from where the ink lies.
 */
#include "app/DrawerDockLayoutComponent.h"
#include "app/HorizontalSplitLayoutComponent.h"
#include "app/SettingsKeys.h"

#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <cmath>
#include <vector>

namespace
{
    using Rect = juce::Rectangle<int>;

    // Lower bound for the tree column. MainPaneLayout uses the larger of this and its own
    // argument, so the default 0 gives 200 and 260 gives 260.
    constexpr int treeColumnMinimum = 200;

    // The main window's content as it is built at first start: the folder tree
    // on the left, the dock with the player drawer at the top of the file list
    // on the right.
    class MainPaneLayout final : public HorizontalSplitLayoutComponent
    {
    public:
        explicit MainPaneLayout (int treePaneMinimumWidth = 0)
        {
            // The pane fills its whole area, which FirstStartLayout checks by sampling pixels
            // where the plain child components paint nothing.
            setOpaque (true);
            // The minimum is the larger of the two values and the last argument is the first-start
            // width. With a 260 minimum the tree still starts at 260, as SplitBarDragging checks
            // at its first step.
            setItemLayout (leftItem, juce::jmax (treeColumnMinimum, treePaneMinimumWidth), -1.0, 200);
            // The right side keeps at least 4, so a far drag to the right stops the tree at 1280 -
            // 5 - 4 = 1271. The last value, 1075, is the dock's first-start width.
            setItemLayout (rightItem, 4, -1.0, 1080 - 5);
            setLeftComponent (&folderTree);
            setRightComponent (&drawerDock);
            // Comes after both item layouts, so the first layout already uses their limits: 200
            // for the tree, 5 for the bar and 1075 for the dock.
            setSize (1280, 960);

            // Relies on setSize above having laid out the dock at 960 high: jmax (14, jmin (200,
            // 960)) = 200. A dock with no height yet would give 14.
            drawerDock.setDrawerDepth (juce::jmax (14, juce::jmin (200, drawerDock.getHeight())));
            drawerDock.setSide (DrawerDockLayoutComponent::top);
            // The drawer opens here and restore never changes that, so every new pane starts with
            // the drawer open whatever was saved.
            drawerDock.setDrawerOpen (true);
            drawerDock.setMainComponent (&fileList);
            drawerDock.setDrawerComponent (&player);
        }

        // What the window does after showing the pane, with the stored values.
        void restore (const juce::PropertiesFile& settings)
        {
            // Any stored value of 0 or more is applied, even an out-of-range one. Moving the bar
            // to that x makes the tree that wide, and the split clamps it: 0 gives 200 and 4000
            // gives 1271 in RestoredValuesWithinLimits.
            if (const auto treeWidth = settings.getIntValue (SettingsKeys::folderTreePaneDepth, -1); treeWidth >= 0)
                setItemPosition (barItem, treeWidth);

            // The dock clamps this to at least the bar's 14 and at most its own height, so a
            // stored 5000 becomes 960 and a stored 3 becomes 14.
            if (const auto depth = settings.getIntValue (SettingsKeys::audioPlayerDrawerDepth, -1); depth >= 0)
                drawerDock.setDrawerDepth (depth);
        }

        // What the pane stores when it goes.
        void save (juce::PropertiesFile& settings) const
        {
            // Stores the tree item's current width. In SavedAndRestoredAcrossInstances, after a
            // drag of 150, that is 350.
            settings.setValue (SettingsKeys::folderTreePaneDepth, getItemCurrentAbsoluteSize (leftItem));
            // The depth survives closing, so a pane saved with its drawer closed still stores its
            // last open depth, for example 320.
            settings.setValue (SettingsKeys::audioPlayerDrawerDepth, drawerDock.getDrawerDepth());
        }

        // Public so the tests can read the bounds each part receives. They stand in for the real
        // panes and paint nothing.
        juce::Component folderTree, fileList, player;
        DrawerDockLayoutComponent drawerDock;
    };

    // A dock with a drawer and a main component of its own.
    struct DockWithParts
    {
        // The size and side are set before the depth because the depth is clamped against the
        // dock's extent along the side's axis. A left dock 1075 wide allows 1075, while a top dock
        // 960 high allows 960.
        DockWithParts (int side, int width, int height, int depth, bool open)
        {
            dock.setSize (width, height);
            dock.setSide (side);
            dock.setMainComponent (&main);
            dock.setDrawerComponent (&drawer);
            dock.setDrawerDepth (depth);
            dock.setDrawerOpen (open);
        }

        // Declared before the dock, so they are built before it and destroyed after it.
        juce::Component main, drawer;
        DrawerDockLayoutComponent dock;
    };

    // A real top-level window that shows a component without owning it.
    class TestWindow final : public juce::DocumentWindow
    {
    public:
        explicit TestWindow (juce::Component& content)
            : juce::DocumentWindow ("Layout test", juce::Colours::black, juce::DocumentWindow::allButtons, true)
        {
            setUsingNativeTitleBar (true);
            // The content is not owned. Passing true makes the window fit the content's size,
            // which FirstStartLayout checks as a 1280 by 960 peer.
            setContentNonOwned (&content, true);
            setTopLeftPosition (40, 40);
            setVisible (true);
        }

        // Removes the content before the window goes, leaving the test-owned component to be
        // destroyed by its own owner.
        ~TestWindow() override { clearContentComponent(); }

        // Closing does nothing. The window lasts until its unique_ptr goes.
        void closeButtonPressed() override {}
    };

    // Sends mouse events into a component's window as its peer receives them
    // from the system, at real screen positions.
    class Mouse
    {
    public:
        // press and moveTo send the same event: a move with the button still held is a drag to the
        // peer.
        void press (juce::Component& target, juce::Point<int> at)   { send (target, at, true); }
        void moveTo (juce::Component& target, juce::Point<int> at)  { send (target, at, true); }
        void release (juce::Component& target, juce::Point<int> at) { send (target, at, false); }

        // Presses at a point, drags through the offsets from it (in steps), releases at the last.
        void drag (juce::Component& target, juce::Point<int> from, const std::vector<juce::Point<int>>& offsets)
        {
            // Every offset is measured from the press position, not from the previous step. So the
            // path { 100, 140 } ends 140 to the right of the press, not 240.
            startGesture();
            const auto screenFrom = target.localPointToGlobal (from);
            // Taken once for the whole drag. Only the press below goes through send's null check.
            auto* peer = target.getPeer();
            press (target, from);

            for (const auto& offset : offsets)
                sendToPeer (*peer, screenFrom + offset, true);

            // Releases at the last offset, or at the press point when no offsets were given.
            sendToPeer (*peer, screenFrom + (offsets.empty() ? juce::Point<int>() : offsets.back()), false);
        }

        void click (juce::Component& target, juce::Point<int> at)
        {
            // The press and the release are each 20 ms apart on the mouse's own clock.
            startGesture();
            press (target, at);
            release (target, at);
        }

        void doubleClick (juce::Component& target, juce::Point<int> at)
        {
            // Only one gesture gap for all four events, so the second press comes 40 ms after the
            // first. The peer sees a double-click, while separate gestures are 2000 ms apart and
            // never pair up.
            startGesture();
            press (target, at);
            release (target, at);
            press (target, at);
            release (target, at);
        }

    private:
        // Starts at the real clock and only grows: 20 per event and 2000 per gesture. Timestamps
        // therefore never run backwards, across the cases of a test as well.
        juce::int64 time = juce::Time::currentTimeMillis();

        // Gestures far apart in time, so that two never make a double-click.
        void startGesture() { time += 2000; }

        void send (juce::Component& target, juce::Point<int> at, bool buttonDown)
        {
            auto* peer = target.getPeer();
            // A fatal assertion returns from this function only, so no event is sent for a
            // component that has no window.
            ASSERT_NE (peer, nullptr);
            // Goes through screen coordinates so that the same point works for a target nested
            // anywhere inside the window.
            sendToPeer (*peer, target.localPointToGlobal (at), buttonDown);
        }

        void sendToPeer (juce::ComponentPeer& peer, juce::Point<int> screenPosition, bool buttonDown)
        {
            time += 20;
            // Button state travels only in this modifier. The peer works out presses, drags and
            // releases from how it changes between events.
            const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
            // The peer takes positions in its own coordinates, so the screen position is converted
            // back to them.
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                   peer.globalToLocal (screenPosition.toFloat()),
                                   mods,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation,
                                   time);
        }
    };

    // The offset that moves the mouse the given distance away from the drawer's side.
    juce::Point<int> awayFromSide (int side, int distance)
    {
        // A positive distance moves into the dock, away from the drawer's side, and a negative one
        // moves toward it. With the right side, 50 gives (-50, 0). Left falls to the default.
        switch (side)
        {
            case DrawerDockLayoutComponent::top:    return { 0, distance };
            case DrawerDockLayoutComponent::bottom: return { 0, -distance };
            case DrawerDockLayoutComponent::right:  return { -distance, 0 };
            default:                                return { distance, 0 };
        }
    }

    // A point on the drawer's bar, well clear of its button.
    juce::Point<int> grabPointOnBar (int side)
    {
        const auto horizontal = side == DrawerDockLayoutComponent::top || side == DrawerDockLayoutComponent::bottom;
        // 7 is the middle of the 14-thick bar. 150 along the bar is well short of the button,
        // which sits at 382 on a 400-wide horizontal bar, or at 4 to 18 on a vertical one.
        return horizontal ? juce::Point<int> (150, 7) : juce::Point<int> (7, 150);
    }

    enum class Pointing { up, down, left, right };

    // Which way the triangle on the drawer bar's button points, and its colour,
    // from the button's image drawn large.
    std::pair<Pointing, juce::Colour> readArrow (DrawerDockLayoutComponent::SplitBar& bar)
    {
        auto* image = bar.getToggleButton().getNormalImage();
        // Records a failure but carries on, so the null check below can still return a
        // placeholder.
        EXPECT_NE (image, nullptr);

        if (image == nullptr)
            return { Pointing::up, {} };

        // The button has placed its image within itself; undo that to draw it alone.
        const auto arrow = image->createCopy();
        // Only the copy loses its placement, so the button's own image stays as it was.
        arrow->setTransform ({});

        constexpr int size = 84;
        // The canvas is transparent to start with, so only pixels the arrow covers have alpha.
        juce::Image canvas (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (canvas);
            // Scales the arrow to fill the 84 square, keeping its proportions and centring it, so
            // even a 14-pixel icon gives enough pixels to count.
            arrow->drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::centred, 1.0f);
        }

        // Ink in each half of the triangle's bounding box: the tip's half has less.
        int top = size, bottom = -1, left = size, right = -1;

        // First pass: the bounding box of pixels more than half opaque. The starting values size
        // and -1 mean an empty canvas leaves bottom below top.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (canvas.getPixelAt (x, y).getAlpha() > 128)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }

        EXPECT_GT (bottom, top);

        // With no ink there is no direction to read, so a default answer is returned after the
        // failure recorded above.
        if (bottom <= top)
            return { Pointing::up, {} };

        int upperInk = 0, lowerInk = 0, leftInk = 0, rightInk = 0;
        // The midlines are doubles. With top 10 and bottom 30, middleY is 20.0, and row 20 counts
        // as lower because it is not less than 20.
        const auto middleY = (top + bottom) / 2.0, middleX = (left + right) / 2.0;

        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (canvas.getPixelAt (x, y).getAlpha() > 128)
                {
                    (y < middleY ? upperInk : lowerInk) += 1;
                    (x < middleX ? leftInk : rightInk) += 1;
                }

        // Sampled at the box's centre, taken to lie inside the filled triangle.
        const auto colour = canvas.getPixelAt ((left + right) / 2, (top + bottom) / 2);
        // A triangle pointing up has its narrow tip in the upper half. With a 40-wide base and a
        // 20-high body, about 100 of its 400 pixels lie above the midline and 300 below, giving a
        // vertical skew of about 200. The symmetric horizontal skew stays near 0.
        const auto verticalSkew = std::abs (upperInk - lowerInk), horizontalSkew = std::abs (leftInk - rightInk);

        // Ties go to the horizontal reading.
        if (verticalSkew > horizontalSkew)
            return { upperInk < lowerInk ? Pointing::up : Pointing::down, colour };

        return { leftInk < rightInk ? Pointing::left : Pointing::right, colour };
    }

    bool sameCursor (const juce::MouseCursor& a, juce::MouseCursor::StandardCursorType type)
    {
        return a == juce::MouseCursor (type);
    }

    class LayoutComponentsTest : public testing::Test
    {
    protected:
        // One mouse per test, so its clock keeps running across all the cases of a looped test.
        Mouse mouse;

        // Shows the component in a real window and waits until it is on screen.
        static std::unique_ptr<TestWindow> showInWindow (juce::Component& content)
        {
            auto window = std::make_unique<TestWindow> (content);
            // A timeout is only recorded. The window is returned in any case, and the caller keeps
            // it alive for as long as the content must stay on screen.
            EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return content.isShowing() && content.getPeer() != nullptr; }));
            return window;
        }
    };

    class LayoutComponentsWindowTest : public LayoutComponentsTest
    {
    protected:
        // The tests derived from this fixture need a real window and peer. Tests on
        // LayoutComponentsTest itself lay out components that are never shown.
        void SetUp() override { WAVEBAY_SKIP_WITHOUT_DISPLAY(); }
    };
}

// First start: a 1280 by 960 content, the tree column 200 wide, the player drawer open at the top, 200 deep.
TEST_F (LayoutComponentsWindowTest, FirstStartLayout)
{
    MainPaneLayout pane;
    auto window = showInWindow (pane);

    EXPECT_EQ (window->getContentComponent(), &pane);
    EXPECT_EQ (pane.getLocalBounds(), Rect (0, 0, 1280, 960));
    EXPECT_EQ (window->getPeer()->getBounds().getWidth(), 1280);
    EXPECT_EQ (window->getPeer()->getBounds().getHeight(), 960);

    EXPECT_EQ (pane.folderTree.getBounds(), Rect (0, 0, 200, 960));
    EXPECT_EQ (pane.getSplitBar().getBounds(), Rect (200, 0, 5, 960));
    // 1280 - 200 - 5 = 1075 wide, starting right after the bar at 205.
    EXPECT_EQ (pane.drawerDock.getBounds(), Rect (205, 0, 1075, 960));
    EXPECT_EQ (pane.getItemCurrentAbsoluteSize (HorizontalSplitLayoutComponent::leftItem), 200);
    EXPECT_EQ (pane.getBarThickness(), 5);
    EXPECT_EQ (pane.getLaidOutWidth(), 1280);
    EXPECT_TRUE (pane.getSplitBar().isVisible());

    EXPECT_EQ (pane.drawerDock.getSide(), DrawerDockLayoutComponent::top);
    EXPECT_TRUE (pane.drawerDock.isDrawerOpen());
    EXPECT_EQ (pane.drawerDock.getDrawerDepth(), 200);
    EXPECT_EQ (pane.drawerDock.getBarThickness(), 14);
    // The 200-deep drawer includes its 14 bar, so the player gets 186 and the bar sits at 186.
    EXPECT_EQ (pane.player.getBounds(), Rect (0, 0, 1075, 186));
    EXPECT_EQ (pane.drawerDock.getSplitBar().getBounds(), Rect (0, 186, 1075, 14));
    // The file list starts below the drawer's full depth: 960 - 200 = 760 high.
    EXPECT_EQ (pane.fileList.getBounds(), Rect (0, 200, 1075, 760));

    // The background shows the look and feel's window colour where the panes leave it uncovered.
    const auto snapshot = pane.createComponentSnapshot (pane.getLocalBounds());
    const auto background = pane.findColour (juce::ResizableWindow::backgroundColourId);
    // (100, 480) falls inside the tree's area and (700, 600) inside the file list's. Neither
    // paints, so only the pane's background appears there.
    EXPECT_EQ (snapshot.getPixelAt (100, 480), background);
    EXPECT_EQ (snapshot.getPixelAt (700, 600), background);

    auto& button = pane.drawerDock.getSplitBar().getToggleButton();
    EXPECT_EQ (button.getName(), "open");
    EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageFitted);
    // On a horizontal bar the button sits 4 from the far end: 1075 - 14 - 4 = 1057.
    EXPECT_EQ (button.getBounds(), Rect (1057, 0, 14, 14));
    EXPECT_TRUE (sameCursor (pane.drawerDock.getSplitBar().getMouseCursor(), juce::MouseCursor::UpDownResizeCursor));
}

// A new dock: the drawer on the left, closed, as deep as the bar.
TEST_F (LayoutComponentsTest, NewDockStartsClosedOnTheLeft)
{
    DrawerDockLayoutComponent dock;
    EXPECT_EQ (dock.getSide(), DrawerDockLayoutComponent::left);
    EXPECT_FALSE (dock.isDrawerOpen());
    // A new dock's depth equals the bar's thickness, the smallest depth the dock accepts.
    EXPECT_EQ (dock.getDrawerDepth(), 14);
    EXPECT_TRUE (dock.getSplitBar().isVisible());
    EXPECT_EQ (dock.getSplitBar().getParentComponent(), &dock);
    // On the default left side the bar resizes sideways.
    EXPECT_TRUE (sameCursor (dock.getSplitBar().getMouseCursor(), juce::MouseCursor::LeftRightResizeCursor));

    HorizontalSplitLayoutComponent split;
    EXPECT_EQ (split.getLeftComponent(), nullptr);
    EXPECT_EQ (split.getRightComponent(), nullptr);
    EXPECT_EQ (split.getSplitBar().getParentComponent(), &split);
}

// The dock's layout on each side, open and closed, and in a dock smaller than the drawer.
TEST_F (LayoutComponentsTest, DockLayoutBySideAndState)
{
    struct Case
    {
        const char* scenario;
        int side, height, depth;
        bool open;
        Rect drawer, bar, main, button;
        juce::MouseCursor::StandardCursorType cursor;
    };

    using DD = DrawerDockLayoutComponent;
    constexpr auto upDown = juce::MouseCursor::UpDownResizeCursor, leftRight = juce::MouseCursor::LeftRightResizeCursor;
    // Each dock is 400 wide. Top open at depth 100: the drawer gets 100 - 14 = 86, the bar sits at
    // 86, and the main part gets 300 - 100 = 200. Bottom mirrors this: the bar is at 200 and the
    // drawer at 214. Closed, the drawer has no size, the bar sits against the side and the main
    // part gets 286.
    const std::vector<Case> cases {
        { "top, open",      DD::top,    300, 100, true,  { 0, 0, 400, 86 },   { 0, 86, 400, 14 },  { 0, 100, 400, 200 }, { 382, 0, 14, 14 }, upDown },
        { "bottom, open",   DD::bottom, 300, 100, true,  { 0, 214, 400, 86 }, { 0, 200, 400, 14 }, { 0, 0, 400, 200 },   { 382, 0, 14, 14 }, upDown },
        { "left, open",     DD::left,   300, 100, true,  { 0, 0, 86, 300 },   { 86, 0, 14, 300 },  { 100, 0, 300, 300 }, { 0, 4, 14, 14 },   leftRight },
        { "right, open",    DD::right,  300, 100, true,  { 314, 0, 86, 300 }, { 300, 0, 14, 300 }, { 0, 0, 300, 300 },   { 0, 4, 14, 14 },   leftRight },
        { "top, closed",    DD::top,    300, 100, false, { 0, 0, 400, 0 },    { 0, 0, 400, 14 },   { 0, 14, 400, 286 },  { 382, 0, 14, 14 }, upDown },
        { "bottom, closed", DD::bottom, 300, 100, false, { 0, 300, 400, 0 },  { 0, 286, 400, 14 }, { 0, 0, 400, 286 },   { 382, 0, 14, 14 }, upDown },
        { "left, closed",   DD::left,   300, 100, false, { 0, 0, 0, 300 },    { 0, 0, 14, 300 },   { 14, 0, 386, 300 },  { 0, 4, 14, 14 },   leftRight },
        { "right, closed",  DD::right,  300, 100, false, { 400, 0, 0, 300 },  { 386, 0, 14, 300 }, { 0, 0, 386, 300 },   { 0, 4, 14, 14 },   leftRight },
        { "top, the dock shrunk to 200 below a 300 depth: all drawer",
                            DD::top,    200, 300, true,  { 0, 0, 400, 200 },  { 0, 200, 400, 0 },  { 0, 200, 400, 0 },   { 396, 0, 0, 0 },   upDown },
        { "top, a dock 20 high with the drawer closed: the bar, then 6 for the rest",
                            DD::top,    20,  100, false, { 0, 0, 400, 0 },    { 0, 0, 400, 14 },   { 0, 14, 400, 6 },    { 382, 0, 14, 14 }, upDown },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        // Built at 300 high, so the requested depth is clamped against 300 before the resize
        // below. Resizing does not re-clamp it: the shrunk case keeps a 300 depth in a 200-high
        // dock, gives the drawer all 200, and leaves the bar, the main part and the button with no
        // size.
        DockWithParts parts (c.side, 400, 300, c.depth, c.open);
        parts.dock.setSize (400, c.height);

        EXPECT_EQ (parts.dock.getDrawerDepth(), c.depth);
        EXPECT_EQ (parts.drawer.getBounds(), c.drawer);
        EXPECT_EQ (parts.dock.getSplitBar().getBounds(), c.bar);
        EXPECT_EQ (parts.main.getBounds(), c.main);
        EXPECT_EQ (parts.dock.getSplitBar().getToggleButton().getBounds(), c.button);
        EXPECT_TRUE (sameCursor (parts.dock.getSplitBar().getMouseCursor(), c.cursor));
        EXPECT_EQ (parts.dock.getSplitBar().getSide(), c.side);
        EXPECT_EQ (parts.dock.getSplitBar().isDrawerOpen(), c.open);
    }
}

// Depths are clamped to the bar's thickness and to the dock's size along the drawer's axis.
TEST_F (LayoutComponentsTest, DrawerDepthClamping)
{
    struct Case { const char* scenario; int side, requested, expected; };
    using DD = DrawerDockLayoutComponent;
    // Every dock here is 1075 wide by 960 high with an open drawer 300 deep. The lower limit is
    // the bar's 14 and the upper limit is the dock's extent along the side's axis: the height for
    // top and bottom, the width for left and right.
    const std::vector<Case> cases {
        { "larger than a 960 high dock",   DD::top,    5000, 960 },
        { "one more than the dock",        DD::top,    961,  960 },
        { "exactly the dock",              DD::top,    960,  960 },
        { "the first start's depth",       DD::top,    200,  200 },
        { "just more than the bar",        DD::top,    15,   15 },
        { "exactly the bar",               DD::top,    14,   14 },
        { "smaller than the bar",          DD::top,    13,   14 },
        { "zero",                          DD::top,    0,    14 },
        { "negative",                      DD::top,    -1,   14 },
        { "bottom side, larger than the dock", DD::bottom, 2000, 960 },
        { "left side: the width counts",   DD::left,   2000, 1075 },
        { "right side: the width counts",  DD::right,  1000, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        DockWithParts parts (c.side, 1075, 960, 300, true);
        parts.dock.setDrawerDepth (c.requested);
        EXPECT_EQ (parts.dock.getDrawerDepth(), c.expected);
        // Setting any depth, even zero or a negative one, leaves the drawer open.
        EXPECT_TRUE (parts.dock.isDrawerOpen());
    }

    // A dock with no size yet keeps room for the bar, as the main pane's dock has before it is laid out.
    DrawerDockLayoutComponent unsized;
    unsized.setDrawerDepth (200);
    // With no size the upper limit is 0, yet the bar's 14 still wins, so the lower limit takes
    // precedence.
    EXPECT_EQ (unsized.getDrawerDepth(), 14);
}

// The arrow points where the drawer would move when toggled, in the look and feel's label text colour.
TEST_F (LayoutComponentsTest, ArrowDirectionAndColour)
{
    struct Case { const char* scenario; int side; bool open; Pointing expected; };
    using DD = DrawerDockLayoutComponent;
    // An open drawer's arrow points toward its side, where it would fold away. A closed drawer's
    // arrow points away from the side, where it would come out.
    const std::vector<Case> cases {
        { "top, open",      DD::top,    true,  Pointing::up },
        { "top, closed",    DD::top,    false, Pointing::down },
        { "bottom, open",   DD::bottom, true,  Pointing::down },
        { "bottom, closed", DD::bottom, false, Pointing::up },
        { "left, open",     DD::left,   true,  Pointing::left },
        { "left, closed",   DD::left,   false, Pointing::right },
        { "right, open",    DD::right,  true,  Pointing::right },
        { "right, closed",  DD::right,  false, Pointing::left },
    };

    juce::LookAndFeel_V4 dark (juce::LookAndFeel_V4::getDarkColourScheme());
    juce::LookAndFeel_V4 light (juce::LookAndFeel_V4::getLightColourScheme());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        DockWithParts parts (c.side, 400, 300, 100, c.open);
        // Set on the dock, not on the button. The bar's button takes its colour from the look and
        // feel it inherits from the dock.
        parts.dock.setLookAndFeel (&light);

        const auto [pointing, colour] = readArrow (parts.dock.getSplitBar());
        EXPECT_EQ (pointing, c.expected);
        EXPECT_EQ (colour, light.findColour (juce::Label::textColourId));

        // Toggling turns the arrow round; a new look and feel recolours it.
        parts.dock.toggleDrawer();
        // Both the toggle above and this change rebuild the arrow: the direction and the colour
        // are checked on the same image.
        parts.dock.setLookAndFeel (&dark);
        const auto [turned, recoloured] = readArrow (parts.dock.getSplitBar());
        EXPECT_NE (turned, c.expected);
        EXPECT_EQ (recoloured, dark.findColour (juce::Label::textColourId));
        EXPECT_NE (recoloured, colour);

        // Drops the dock's pointer to the stack look and feel before the dock goes at the end of
        // the iteration.
        parts.dock.setLookAndFeel (nullptr);
    }
}

// The arrow button and a double-click on the bar both toggle the drawer; the depth survives closing.
TEST_F (LayoutComponentsWindowTest, ToggleByButtonAndDoubleClick)
{
    enum class Way { button, doubleClickOnBar, call };
    const std::vector<std::pair<const char*, Way>> cases {
        { "the arrow button clicked", Way::button },
        { "the bar double-clicked", Way::doubleClickOnBar },
        { "setDrawerOpen called", Way::call },
    };

    for (const auto& [scenario, way] : cases)
    {
        SCOPED_TRACE (scenario);
        // A fresh pane and window for each way, so every case starts open at depth 200.
        MainPaneLayout pane;
        auto window = showInWindow (pane);
        auto& dock = pane.drawerDock;
        auto& bar = dock.getSplitBar();

        const auto toggle = [&]
        {
            switch (way)
            {
                // (7, 7) is the middle of the 14-square button.
                case Way::button:           mouse.click (bar.getToggleButton(), { 7, 7 }); break;
                // x 300 on the bar is far from the button at 1057, so only the double-click
                // toggles the drawer.
                case Way::doubleClickOnBar: mouse.doubleClick (bar, { 300, 7 }); break;
                case Way::call:             dock.setDrawerOpen (! dock.isDrawerOpen()); break;
            }
        };

        toggle();
        EXPECT_FALSE (dock.isDrawerOpen());
        EXPECT_FALSE (bar.isDrawerOpen());
        // Closing keeps the depth for the next opening.
        EXPECT_EQ (dock.getDrawerDepth(), 200);
        EXPECT_EQ (bar.getBounds(), Rect (0, 0, 1075, 14));
        // Closed, the drawer shrinks to its bar, so the file list gets 960 - 14 = 946.
        EXPECT_EQ (pane.fileList.getBounds(), Rect (0, 14, 1075, 946));
        EXPECT_EQ (readArrow (bar).first, Pointing::down);

        toggle();
        EXPECT_TRUE (dock.isDrawerOpen());
        EXPECT_TRUE (bar.isDrawerOpen());
        EXPECT_EQ (dock.getDrawerDepth(), 200);
        EXPECT_EQ (pane.player.getBounds(), Rect (0, 0, 1075, 186));
        EXPECT_EQ (pane.fileList.getBounds(), Rect (0, 200, 1075, 760));
        EXPECT_EQ (readArrow (bar).first, Pointing::up);
    }
}

// Dragging the drawer's bar: resizing, closing towards the side, opening away from it, clamping.
TEST_F (LayoutComponentsWindowTest, DrawerBarDragging)
{
    struct Case
    {
        const char* scenario;
        int side;
        bool startOpen;
        // Each distance is an offset from the press, not a step from the previous position: { -90,
        // 40 } ends 40 below the press on the top side.
        std::vector<int> path; // distances from the press, away from the drawer's side
        bool endOpen;
        int endDepth;
    };

    using DD = DrawerDockLayoutComponent;
    // Each dock is 400 by 300, and each drawer starts 100 deep. Down 50 gives 150, and up 85
    // leaves 15. Up 86 would leave only the bar's 14, so the drawer closes and keeps the depth it
    // had before the drag. A closed drawer pulled 60 opens 60 deep, one pulled 5 opens at the
    // bar's 14, and pulls are clamped to the dock's height, or to its width of 400 for left and
    // right.
    const std::vector<Case> cases {
        { "top: down 50 deepens",                        DD::top,    true,  { 20, 50 },       true,  150 },
        { "top: up 50 shallows",                         DD::top,    true,  { -20, -50 },     true,  50 },
        { "top: up 85 leaves 15",                        DD::top,    true,  { -85 },          true,  15 },
        { "top: up 86 would leave 14: closes, keeps 100", DD::top,   true,  { -40, -86 },     false, 100 },
        { "top: far past the side: closes, keeps 100",   DD::top,    true,  { -500 },         false, 100 },
        { "top: far down: clamped to the dock's 300",    DD::top,    true,  { 1000 },         true,  300 },
        { "top, closed: down 60 opens 60 deep",          DD::top,    false, { 30, 60 },       true,  60 },
        { "top, closed: down 5 opens as deep as the bar", DD::top,   false, { 5 },            true,  14 },
        { "top, closed: up stays closed",                DD::top,    false, { -30 },          false, 100 },
        { "top: closed and pulled open in one drag",     DD::top,    true,  { -90, 40 },      true,  40 },
        { "top: opened in the drag, then shut again: bar-deep", DD::top, false, { 40, 10 },   false, 14 },
        { "bottom: up 50 deepens",                       DD::bottom, true,  { 50 },           true,  150 },
        { "bottom: down 86 closes",                      DD::bottom, true,  { -86 },          false, 100 },
        { "left: right 50 deepens",                      DD::left,   true,  { 50 },           true,  150 },
        { "left, closed: right 500 opens, clamped to 400", DD::left, false, { 500 },          true,  400 },
        { "right: left 50 deepens",                      DD::right,  true,  { 50 },           true,  150 },
        { "right: right 90 closes",                      DD::right,  true,  { -90 },          false, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        DockWithParts parts (c.side, 400, 300, 100, c.startOpen);
        // A window per case, sized to the dock it shows.
        auto window = showInWindow (parts.dock);
        auto& bar = parts.dock.getSplitBar();

        std::vector<juce::Point<int>> offsets;

        for (auto distance : c.path)
            offsets.push_back (awayFromSide (c.side, distance));

        // The grab point is on the bar away from its button, so the press starts a drag rather
        // than a click.
        mouse.drag (bar, grabPointOnBar (c.side), offsets);

        EXPECT_EQ (parts.dock.isDrawerOpen(), c.endOpen);
        EXPECT_EQ (bar.isDrawerOpen(), c.endOpen);
        EXPECT_EQ (parts.dock.getDrawerDepth(), c.endDepth);

        // The layout follows: the drawer takes the depth less the bar, or nothing when closed.
        const auto shown = c.endOpen ? c.endDepth - 14 : 0;
        const auto horizontal = c.side == DD::top || c.side == DD::bottom;
        EXPECT_EQ (horizontal ? parts.drawer.getHeight() : parts.drawer.getWidth(), shown);
        // The bar keeps 14 unless the drawer leaves less room. Open at 150 on top, the drawer gets
        // 136 and the bar jmin (14, 300 - 136) = 14. At the 300 limit the drawer gets 286 and the
        // bar again 14.
        EXPECT_EQ (horizontal ? bar.getHeight() : bar.getWidth(), juce::jmin (14, (horizontal ? 300 : 400) - shown));
    }
}

// Dragging the split bar: the tree column follows within its limits, the right side reaches the right edge.
TEST_F (LayoutComponentsWindowTest, SplitBarDragging)
{
    struct Case { const char* scenario; int treeMinimum; std::vector<int> path; int expectedTreeWidth; };
    const std::vector<Case> cases {
        { "right 100",                                200, { 100 },        300 },
        { "right 100 then 40 more",                   200, { 100, 140 },   340 },
        { "back and forth",                           200, { 300, 50 },    250 },
        { "left 150: never below 200",                200, { -150 },       200 },
        { "far right: the right side keeps 4",        200, { 5000 },       1271 },
        { "a tree pane needing 260: left stops there", 260, { -100 },      260 },
        { "a tree pane needing 260: right 40",        260, { 40 },         300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        MainPaneLayout pane (c.treeMinimum);
        auto window = showInWindow (pane);
        // The tree starts at its minimum, because the 200 first-start width is never below it.
        EXPECT_EQ (pane.folderTree.getWidth(), c.treeMinimum);

        std::vector<juce::Point<int>> offsets;

        for (auto distance : c.path)
            offsets.push_back ({ distance, 0 });

        // x 2 is inside the 5-wide bar, and y 480 is halfway down it.
        mouse.drag (pane.getSplitBar(), { 2, 480 }, offsets);

        const auto width = c.expectedTreeWidth;
        EXPECT_EQ (pane.getItemCurrentAbsoluteSize (HorizontalSplitLayoutComponent::leftItem), width);
        EXPECT_EQ (pane.folderTree.getBounds(), Rect (0, 0, width, 960));
        EXPECT_EQ (pane.getSplitBar().getBounds(), Rect (width, 0, 5, 960));
        // The dock takes the rest. A tree 300 wide leaves 1280 - 300 - 5 = 975 for it.
        EXPECT_EQ (pane.drawerDock.getBounds(), Rect (width + 5, 0, 1280 - width - 5, 960));

        // The dock laid itself out again at its new width.
        EXPECT_EQ (pane.drawerDock.getSplitBar().getWidth(), 1280 - width - 5);
        // Only the dock's width changes, and the top drawer's depth is measured along its 960
        // height, so the depth stays 200.
        EXPECT_EQ (pane.drawerDock.getDrawerDepth(), 200);
    }
}

// Replacing a side's component takes the old one out of the children and lays out the new one.
TEST_F (LayoutComponentsTest, ReplacingComponents)
{
    // Never shown in a window: replacement and layout happen without a peer.
    MainPaneLayout pane;
    juce::Component otherTree, otherList;

    pane.setLeftComponent (&otherTree);
    EXPECT_EQ (pane.folderTree.getParentComponent(), nullptr);
    EXPECT_EQ (otherTree.getParentComponent(), &pane);
    EXPECT_TRUE (otherTree.isVisible());
    // The new component at once gets the old one's bounds and is made visible.
    EXPECT_EQ (otherTree.getBounds(), Rect (0, 0, 200, 960));

    pane.drawerDock.setMainComponent (&otherList);
    EXPECT_EQ (pane.fileList.getParentComponent(), nullptr);
    EXPECT_EQ (otherList.getBounds(), Rect (0, 200, 1075, 760));

    pane.setRightComponent (nullptr);
    pane.drawerDock.setDrawerComponent (nullptr);
    // Clearing the right side also takes the dock out of the pane's children.
    EXPECT_EQ (pane.drawerDock.getParentComponent(), nullptr);
    EXPECT_EQ (pane.player.getParentComponent(), nullptr);
    EXPECT_EQ (pane.getRightComponent(), nullptr);
    EXPECT_EQ (pane.drawerDock.getDrawerComponent(), nullptr);
}

// The tree width and drawer depth stored by one pane come back in the next; the drawer always starts open.
TEST_F (LayoutComponentsWindowTest, SavedAndRestoredAcrossInstances)
{
    wavebay::test::TemporaryFolder folder;
    const auto settingsFile = folder.getChildFile ("settings.xml");
    juce::PropertiesFile::Options options;
    // The same options are used for writing and reading back, so both use the XML format.
    options.storageFormat = juce::PropertiesFile::storeAsXML;

    {
        juce::PropertiesFile settings (settingsFile, options);
        MainPaneLayout pane;
        auto window = showInWindow (pane);
        // Nothing stored yet: restore reads -1 for both keys and changes nothing.
        pane.restore (settings); // nothing stored yet: the first start's layout stays
        EXPECT_EQ (pane.folderTree.getWidth(), 200);
        EXPECT_EQ (pane.drawerDock.getDrawerDepth(), 200);

        // The split bar moves 150 to the right, making the tree 350 wide.
        mouse.drag (pane.getSplitBar(), { 2, 480 }, { { 150, 0 } });
        // The drawer's bar moves 120 down, deepening the drawer from 200 to 320.
        mouse.drag (pane.drawerDock.getSplitBar(), { 300, 7 }, { { 0, 120 } });
        // Closing keeps the depth at 320, so that is what save stores.
        mouse.doubleClick (pane.drawerDock.getSplitBar(), { 300, 7 }); // closed when the program ends

        EXPECT_FALSE (pane.drawerDock.isDrawerOpen());
        pane.save (settings);
        // save above only sets the values, while this writes them to the file that the next
        // PropertiesFile reads.
        ASSERT_TRUE (settings.save());
    }

    juce::PropertiesFile settings (settingsFile, options);
    EXPECT_EQ (settings.getIntValue (SettingsKeys::folderTreePaneDepth, -1), 350);
    EXPECT_EQ (settings.getIntValue (SettingsKeys::audioPlayerDrawerDepth, -1), 320);

    MainPaneLayout pane;
    auto window = showInWindow (pane);
    pane.restore (settings);

    EXPECT_EQ (pane.folderTree.getBounds(), Rect (0, 0, 350, 960));
    // The dock starts after the 350 tree and the 5 bar: 1280 - 355 = 925 wide.
    EXPECT_EQ (pane.drawerDock.getBounds(), Rect (355, 0, 925, 960));
    // The drawer was saved closed, yet it opens, because only the widths and depths are stored.
    EXPECT_TRUE (pane.drawerDock.isDrawerOpen());
    EXPECT_EQ (pane.drawerDock.getDrawerDepth(), 320);
    // 320 - 14 = 306 for the player, and 960 - 320 = 640 for the file list below it.
    EXPECT_EQ (pane.player.getBounds(), Rect (0, 0, 925, 306));
    EXPECT_EQ (pane.fileList.getBounds(), Rect (0, 320, 925, 640));
}

// Stored values out of range are brought within the limits when restored.
TEST_F (LayoutComponentsTest, RestoredValuesWithinLimits)
{
    struct Case { const char* scenario; int storedTreeWidth, storedDepth, treeWidth, depth; };
    // These panes are never shown. The tree is clamped between its 200 minimum and 1280 - 5 - 4 =
    // 1271. The depth is clamped between the bar's 14 and the dock's 960 height.
    const std::vector<Case> cases {
        { "nothing stored",                               -1,   -1,   200,  200 },
        { "values in range",                              420,  500,  420,  500 },
        { "a depth larger than the dock",                 300,  5000, 300,  960 },
        { "a depth smaller than the bar",                 300,  3,    300,  14 },
        { "a zero depth",                                 300,  0,    300,  14 },
        { "a tree narrower than its minimum",             50,   200,  200,  200 },
        { "a zero tree width",                            0,    200,  200,  200 },
        { "a tree wider than the window leaves 4 to the right", 4000, 200, 1271, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        wavebay::test::TemporaryFolder folder;
        juce::PropertiesFile::Options options;
        juce::PropertiesFile settings (folder.getChildFile ("settings.xml"), options);

        // -1 marks an unstored value here, matching the default restore reads for a missing key.
        if (c.storedTreeWidth != -1)
            settings.setValue (SettingsKeys::folderTreePaneDepth, c.storedTreeWidth);

        if (c.storedDepth != -1)
            settings.setValue (SettingsKeys::audioPlayerDrawerDepth, c.storedDepth);

        MainPaneLayout pane;
        pane.restore (settings);

        EXPECT_EQ (pane.folderTree.getWidth(), c.treeWidth);
        EXPECT_EQ (pane.drawerDock.getDrawerDepth(), c.depth);
        // Whatever width the tree takes, the dock still ends at the pane's right edge.
        EXPECT_EQ (pane.drawerDock.getRight(), 1280);
        EXPECT_TRUE (pane.drawerDock.isDrawerOpen());
    }
}
