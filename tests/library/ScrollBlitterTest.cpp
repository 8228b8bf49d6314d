// The list's scrolling by copying on the X server: after every kind of scroll,
// what the real window shows must be exactly what painting it whole gives.

#include "library/ScrollBlitter.h"

#include "support/AppProcess.h"
#include "support/UiSupport.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int rowHeight = 18;
    constexpr int numRows = 400;

    /** Rows whose pixels differ from row to row and change with a version. */
    struct StripedModel final : public juce::TableListBoxModel
    {
        std::vector<int> versions = std::vector<int> (numRows, 0);       // the row's painting
        std::vector<int> cellVersions = std::vector<int> (numRows, 0);   // the cell component's

        int getNumRows() override { return numRows; }

        void paintRowBackground (juce::Graphics& g, int row, int, int, bool selected) override
        {
            const auto hue = (float) ((row * 37 + versions[(size_t) row] * 101) % 360) / 360.0f;
            g.fillAll (selected ? juce::Colours::darkblue : juce::Colour::fromHSV (hue, 0.3f, 0.9f, 1.0f));
        }

        /** Column 3 is a component of its own, as the list's thumbnails are. */
        struct VersionCell final : public juce::Component
        {
            explicit VersionCell (StripedModel& m) : model (m) { setInterceptsMouseClicks (false, false); }

            void paint (juce::Graphics& g) override
            {
                const auto version = model.cellVersions[(size_t) row];
                g.fillAll (juce::Colour::fromHSV ((float) ((row * 53 + version * 71) % 360) / 360.0f, 0.6f, 0.7f, 1.0f));
                g.setColour (juce::Colours::white);
                g.fillRect (2 + (row % 7) * 4 + version * 3, 3, 6, getHeight() - 6);
            }

            StripedModel& model;
            int row = 0;
        };

        juce::Component* refreshComponentForCell (int row, int column, bool, juce::Component* existing) override
        {
            if (column != 3)
            {
                delete existing;
                return nullptr;
            }

            auto* cell = existing != nullptr ? static_cast<VersionCell*> (existing) : new VersionCell (*this);

            if (cell->row != row)
            {
                cell->row = row;
                cell->repaint();
            }

            return cell;
        }

        void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool) override
        {
            g.setColour (juce::Colours::black);
            g.setFont (13.0f);
            g.drawText ("row " + juce::String (row) + " col " + juce::String (column) + " v" + juce::String (versions[(size_t) row]),
                        2, 0, width - 4, height, juce::Justification::centredLeft);
        }
    };

    struct Window final : public juce::Component
    {
        Window()
        {
            setOpaque (true);
            table.setModel (&model);
            table.setRowHeight (rowHeight);
            table.getHeader().addColumn ("A", 1, 180);
            table.getHeader().addColumn ("B", 2, 140);
            table.getHeader().addColumn ("C", 3, 60);
            // Wider than the window: a horizontal scroll bar under the rows, as in the program.
            table.getHeader().addColumn ("D", 4, 200);
            addAndMakeVisible (table);
            setBounds (40, 40, 420, 330);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
        void resized() override                 { table.setBounds (getLocalBounds().reduced (5)); }

        StripedModel model;
        juce::TableListBox table;
    };

}

class ScrollBlitterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WAVEBAY_SKIP_WITHOUT_DISPLAY();

        window = std::make_unique<Window>();
        window->addToDesktop (0);
        window->setVisible (true);
        blitter = std::make_unique<ScrollBlitter> (*window->table.getViewport());
        wavebay::test::pumpFor (300);
    }

    void TearDown() override
    {
        blitter.reset();
        window.reset();
    }

    juce::Viewport& viewport() { return *window->table.getViewport(); }

    void scrollTo (int y) { viewport().setViewPosition (0, y); }

    /** The pixels of the list's view that differ between the window on the
        server and a fresh paint of the whole window.
    */
    int differingPixels (juce::Rectangle<int> hiddenInWindow = {})
    {
        wavebay::test::pumpFor (150);

        const auto shot = wavebay::test::captureWindow ((unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle());
        EXPECT_TRUE (shot.isValid());

        if (! shot.isValid())
            return -1;

        const auto fresh = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        const auto area = window->getLocalArea (&viewport(), viewport().getLocalBounds());
        const auto differing = wavebay::test::countDifferingPixels (shot, fresh, area, 0, hiddenInWindow);

        if (differing > 0)
        {
            const juce::File folder (WAVEBAY_SCREENSHOT_DIR);
            static int failures = 0;
            ++failures;
            wavebay::test::saveScreenshot (shot, folder.getChildFile ("scroll-blitter-window-" + juce::String (failures) + ".png"));
            wavebay::test::saveScreenshot (fresh, folder.getChildFile ("scroll-blitter-expected-" + juce::String (failures) + ".png"));
        }

        return differing;
    }

    std::unique_ptr<Window> window;
    std::unique_ptr<ScrollBlitter> blitter;
};

TEST_F (ScrollBlitterFixture, EveryKindOfScrollShowsWhatAWholePaintShows)
{
    struct Case
    {
        const char* what;
        std::vector<int> positions;   // set one after the other within one message
    };

    const Case cases[] = {
        { "one row down", { rowHeight } },
        { "one row down again", { 2 * rowHeight } },
        { "three rows down", { 5 * rowHeight } },
        { "half a row down", { 5 * rowHeight + 9 } },
        { "one pixel up", { 5 * rowHeight + 8 } },
        { "two rows up", { 3 * rowHeight + 8 } },
        { "three steps in one turn", { 4 * rowHeight, 5 * rowHeight, 6 * rowHeight + 3 } },
        { "there and back in one turn", { 8 * rowHeight, 6 * rowHeight + 3 } },
        { "almost a page", { 6 * rowHeight + 3 + 250 } },
        { "more than a page", { 60 * rowHeight } },
        { "to the end", { numRows * rowHeight } },
        { "to the start", { 0 } },
    };

    for (const auto& c : cases)
    {
        for (auto y : c.positions)
            scrollTo (y);

        EXPECT_EQ (differingPixels(), 0) << c.what;
    }

    const auto& statistics = blitter->getStatistics();
    EXPECT_GE (statistics.blits, 8);
    EXPECT_GE (statistics.fullRepaints, 2);   // the page and the jumps to the ends
}

TEST_F (ScrollBlitterFixture, AOneRowStepRepaintsAboutOneRow)
{
    const auto before = blitter->getStatistics();

    for (int step = 1; step <= 20; ++step)
    {
        scrollTo (step * rowHeight);
        wavebay::test::pumpFor (40);
    }

    EXPECT_EQ (differingPixels(), 0);

    const auto& after = blitter->getStatistics();
    const auto blits = after.blits - before.blits;
    ASSERT_EQ (blits, 20);

    // The strip that came in, the row moved to the bottom, the scroll bar's
    // thumb: far less than the view (a small view here; a fifth of a full list's).
    const auto perStep = (double) (after.pixelsRepaintedAfterBlits - before.pixelsRepaintedAfterBlits) / blits;
    const auto view = (double) viewport().getViewWidth() * viewport().getViewHeight();
    std::cout << "[ figures  ] pixels repainted per one-row step: " << perStep << " of " << view << std::endl;
    EXPECT_LT (perStep, view / 3.0);
}

TEST_F (ScrollBlitterFixture, RowsChangedInTheSameTurnAsTheScrollAreRepaintedWhereTheyGo)
{
    scrollTo (10 * rowHeight);
    ASSERT_EQ (differingPixels(), 0);

    // Each case changes rows and scrolls within one turn, and the copy comes
    // before the window paints anything; then the window is left to settle.
    const auto cellOf = [this] (int row) { return window->table.getCellComponent (3, row); };

    // The list repaints a changed row (from above the viewport), then scrolls.
    window->model.versions[14] = 1;
    window->table.repaintRow (14);
    scrollTo (11 * rowHeight);
    blitter->flushNow();
    EXPECT_EQ (differingPixels(), 0) << "list row repainted, then scrolled";

    // A cell component repaints itself, then the list scrolls.
    window->model.cellVersions[17] = 2;
    ASSERT_NE (cellOf (17), nullptr);
    cellOf (17)->repaint();
    scrollTo (12 * rowHeight);
    blitter->flushNow();
    EXPECT_EQ (differingPixels(), 0) << "cell repainted, then scrolled";

    // The other order: the scroll first.
    scrollTo (13 * rowHeight);
    window->model.versions[16] = 2;
    window->table.repaintRow (16);
    window->model.cellVersions[18] = 3;
    cellOf (18)->repaint();
    blitter->flushNow();
    EXPECT_EQ (differingPixels(), 0) << "scrolled, then rows repainted";

    // Selection moved by the keys scrolls and repaints two rows.
    window->table.selectRow (12 + viewport().getViewHeight() / rowHeight);
    window->table.selectRow (13 + viewport().getViewHeight() / rowHeight);
    EXPECT_EQ (differingPixels(), 0);
}

TEST_F (ScrollBlitterFixture, APaintBetweenTheScrollAndTheCopyIsNotCarriedAlong)
{
    scrollTo (4 * rowHeight);
    ASSERT_EQ (differingPixels(), 0);

    // The window paints part of the view with the rows already moved, before
    // the copy: those pixels must not be moved again.
    window->model.versions[7] = 3;
    window->table.repaint();    // from above the viewport: straight to the window
    scrollTo (5 * rowHeight);
    window->getPeer()->performAnyPendingRepaintsNow();

    EXPECT_EQ (differingPixels(), 0);
}

TEST_F (ScrollBlitterFixture, ACoveringComponentOrWindowIsNotSmearedAlong)
{
    // A component of the same window over part of the list.
    juce::Component cover;
    cover.setOpaque (false);
    cover.setBounds (100, 100, 120, 60);
    window->addAndMakeVisible (cover);
    wavebay::test::pumpFor (100);

    const auto fullBefore = blitter->getStatistics().fullRepaints;
    scrollTo (2 * rowHeight);
    EXPECT_EQ (differingPixels(), 0);
    EXPECT_EQ (blitter->getStatistics().fullRepaints, fullBefore + 1);
    window->removeChildComponent (&cover);
    wavebay::test::pumpFor (100);

    // Another window over part of the list: the server cannot copy what it hides.
    struct Other final : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
    } other;

    other.setOpaque (true);
    other.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    other.setBounds (window->getScreenX() + 150, window->getScreenY() + 150, 200, 60);
    other.setVisible (true);
    wavebay::test::pumpFor (200);

    const auto exposedBefore = blitter->getStatistics().exposedByServer;
    scrollTo (4 * rowHeight);

    // What the other window hides reads as the other window; the rows moved
    // up from under it must not show as what was there before.
    EXPECT_EQ (differingPixels (window->getLocalArea (nullptr, other.getScreenBounds())), 0);
    EXPECT_GT (blitter->getStatistics().exposedByServer, exposedBefore);
}
