// The waveform view with its ruler, channel labels and zoom handles, in a real
// window over real files: recordings are written to a temporary folder, opened
// as sources, summarised by a real summary cache, and the mouse, wheel and keys
// come through the X server.

#include "editor/WaveCutListView.h"
#include "editor/WaveformChannelHeaderPane.h"
#include "editor/WaveformScalePane.h"
#include "editor/ZoomDragComponent.h"
#include "edit/WaveSourceFileImpl.h"
#include "app/AppLookAndFeel.h"
#include "app/TimeText.h"
#include "formats/AppAudioFormats.h"

#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <X11/keysym.h>

#include <cmath>
#include <functional>
#include <iostream>

using wavebay::test::pumpFor;
using wavebay::test::pumpUntil;
using wavebay::test::TemporaryFolder;
namespace RealInput = wavebay::test::RealInput;

namespace
{
    /** Presses (or lets go) a mouse button through the X server: 1 left, 3 right. */
    bool sendButton (int button, bool down);

    /** Holds modifier keys down (or lets them go): "alt", "shift" or "shift+alt". */
    bool holdModifiers (const juce::String& modifiers, bool down);

    /** Turns the wheel by notches: positive away from the user (up). */
    bool turnWheel (int notches);

    // Defined at the end of the file, away from the X headers' macros.

    constexpr double sampleRate = 48000.0;
    constexpr int margin = 8;

    // The player pane's sizes: the scroll bars' thickness, the ruler's height,
    // the channel labels' width and the zoom handles' size.
    constexpr int scrollBarThickness = 16;
    constexpr int rulerHeight = 24;
    constexpr int headerWidth = 32;
    constexpr int handleSize = 16;

    // A view whose plot is 1016 pixels wide and 400 high at zoom 1.
    constexpr int visibleWidth = 1016;
    constexpr int visibleHeight = 400;

    using Generator = std::function<float (int channel, juce::int64 frame)>;

    /** Writes a 24-bit WAV file of the generator's samples. */
    bool writeWav (const juce::File& file, double rate, int numChannels, juce::int64 frames, const Generator& generator)
    {
        file.deleteFile();
        auto stream = file.createOutputStream();

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) numChannels, 24, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        constexpr int blockSize = 8192;
        juce::AudioBuffer<float> buffer (numChannels, blockSize);

        for (juce::int64 position = 0; position < frames; position += blockSize)
        {
            const auto count = (int) juce::jmin ((juce::int64) blockSize, frames - position);

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < count; ++i)
                    buffer.setSample (channel, i, generator (channel, position + i));

            if (! writer->writeFromAudioSampleBuffer (buffer, 0, count))
                return false;
        }

        return true;
    }

    float silence (int, juce::int64) { return 0.0f; }

    /**
        What the player pane puts around the view, laid out as it does below
        its status row: the ruler above, the channel labels to the left, the
        zoom handles in the corners, all kept in line with the plot.
    */
    class ViewHost final : public juce::Component
    {
    public:
        ViewHost (WaveformSummaryCache& cache, juce::AudioFormatManager& formats)
            : view (cache, formats)
        {
            view.setScrollBarThickness (scrollBarThickness);
            view.setScrollBarsShown (true, true);
            view.getHorizontalScrollBar().setAutoHide (false);
            view.getVerticalScrollBar().setAutoHide (false);
            view.onVisibleAreaChanged = [this] { alignRulerAndLabels(); };
            scale.getContent().setMargins (margin, margin);

            for (auto* handle : { &zoomHandles[0], &zoomHandles[1] })
            {
                handle->setTooltip ("drag to zoom");
                handle->setLockToOneAxis (true);
                handle->setHorizontalEnabled (true);
                handle->setHorizontalStep (8);
                handle->setVerticalStep (32);
                handle->setEnabled (false);
                addAndMakeVisible (*handle);
            }

            addAndMakeVisible (scale);
            addAndMakeVisible (header);
            addAndMakeVisible (view);
            zoomHandles[0].toFront (false);
            zoomHandles[1].toFront (false);
        }

        /** Shows a list, as the pane does when the document reports a change. */
        void load (WaveFormat format, const WaveCutList& list, bool reset, double timeOffset = 0.0)
        {
            view.setCutList (format, list, reset);
            auto& plot = view.getPlot();
            plot.setTimeOffset (timeOffset);
            plot.repaint();
            scale.getContent().setTimeOffset (timeOffset);
            scale.getContent().setDuration (plot.getDuration());
            header.getContent().setNumChannels (format.numChannels);

            for (auto* handle : { &zoomHandles[0], &zoomHandles[1] })
            {
                handle->setEnabled (! list.isEmpty());
                handle->setVerticalEnabled (format.numChannels > 1);
            }

            alignRulerAndLabels();
        }

        void alignRulerAndLabels()
        {
            auto& plot = view.getPlot();
            scale.getContent().setBounds (plot.getX(), 0, plot.getWidth(), scale.getHeight());
            scale.repaint();
            header.getContent().setBounds (0, plot.getY(), header.getWidth(), plot.getHeight());
            header.repaint();
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
        }

        void resized() override
        {
            const auto available = juce::jmax (0, getHeight() - 4);
            const auto h = juce::jmin (available, rulerHeight);
            const auto w8 = juce::jmax (0, getWidth() - 8);
            const auto hw = juce::jmin (w8, headerWidth);

            scale.setBounds (36, 0, juce::jmax (0, juce::jmax (w8, 32) - 32 - scrollBarThickness), h);
            header.setBounds (4, h, hw, juce::jmax (0, available - h - scrollBarThickness));
            view.setBounds (hw + 4, h, w8 - hw, available - h);
            zoomHandles[0].setBounds (scale.getX() - handleSize, scale.getBottom() - handleSize, handleSize, handleSize);
            zoomHandles[1].setBounds (view.getRight() - handleSize, view.getBottom() - handleSize, handleSize, handleSize);
            alignRulerAndLabels();
        }

        WaveCutListView view;
        WaveformScalePane scale;
        WaveformChannelHeaderPane header;
        ZoomDragComponent zoomHandles[2];
    };

    /** The host's size for a view that shows a plot of the given visible size. */
    juce::Rectangle<int> hostBoundsFor (int plotWidth, int plotHeight)
    {
        return { 0, 0, plotWidth + scrollBarThickness + headerWidth + 8, plotHeight + scrollBarThickness + rulerHeight + 4 };
    }

    /** True when the colours are within a few steps of each other on every component. */
    bool isNear (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    const juce::Colour waveformColour (WaveformViewColours::waveform);
    const juce::Colour laneColour (WaveformViewColours::laneBackground);
    const juce::Colour gridColour (WaveformViewColours::grid);

    struct WaveformViewUi : public testing::Test
    {
        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            registerAppAudioFormats (formats);
            cache = std::make_unique<WaveformSummaryCache> (formats);
            juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        }

        void TearDown() override
        {
            window.reset();
            host.reset();
            cache.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        /** Opens the host in a window, its plot of the given visible size. */
        ViewHost& openHost (int plotWidth = visibleWidth, int plotHeight = visibleHeight)
        {
            host = std::make_unique<ViewHost> (*cache, formats);
            host->setBounds (hostBoundsFor (plotWidth, plotHeight));
            host->view.onCursorMoved = [this] (double t) { cursorMoves.push_back (t); };
            host->view.onSelectionChanged = [this] (const juce::Range<double>& r) { selections.push_back (r); };
            host->view.onContextMenu = [this] (const juce::MouseEvent&) { ++contextMenus; };

            window = std::make_unique<juce::DocumentWindow> ("Waveform view", juce::Colours::black, 0);
            window->setUsingNativeTitleBar (false);
            window->setContentNonOwned (host.get(), true);
            window->setTopLeftPosition (40, 40);
            window->setVisible (true);
            EXPECT_TRUE (pumpUntil ([this] { return window->isShowing(); }, 5000));
            pumpFor (100);
            return *host;
        }

        WaveCutListView& view() { return host->view; }
        WaveCutListView::PlotPane& plot() { return host->view.getPlot(); }

        /** A source over the files (two or more: a multi-mono set). */
        WaveSourceFile::Ptr openSource (const juce::Array<juce::File>& files)
        {
            WaveSourceFile::Ptr source (new WaveSourceFileImpl (formats, files, false));
            EXPECT_NE (source->getReader(), nullptr) << files[0].getFullPathName();
            return source;
        }

        /** Writes and opens a recording of one file. */
        WaveSourceFile::Ptr makeRecording (const juce::String& name, int numChannels, juce::int64 frames,
                                           const Generator& generator = silence, double rate = sampleRate)
        {
            const auto file = temp.getChildFile (name);
            EXPECT_TRUE (writeWav (file, rate, numChannels, frames, generator));
            return openSource ({ file });
        }

        /** Shows the whole source and waits until every file's summary is there. */
        void show (WaveSourceFile::Ptr source, double timeOffset = 0.0)
        {
            showList (WaveCutList::ofWholeSource (source), source->getFormat(), timeOffset);
        }

        void showList (const WaveCutList& list, WaveFormat format, double timeOffset = 0.0)
        {
            host->load (format, list, true, timeOffset);

            for (const auto& segment : list.getSegments())
                for (const auto& file : segment.source->getFiles())
                    EXPECT_TRUE (pumpUntil ([this, file] { return plot().getSummary (file) != nullptr; }, 20000))
                        << "no summary of " << file.getFullPathName();

            pumpFor (50);
            cursorMoves.clear();
            selections.clear();
        }

        /** The plot's visible part as the screen shows it. */
        juce::Image snapshotOfVisiblePlot()
        {
            const juce::Rectangle<int> area (view().getViewPositionX(), view().getViewPositionY(), view().getViewWidth(), view().getViewHeight());
            return plot().createComponentSnapshot (area, true, 1.0f);
        }

        /** A point of the plot on the screen (exact while the plot is narrower than 2^24 pixels). */
        juce::Point<int> onScreen (int plotX, int plotY)
        {
            return plot().localPointToGlobal (juce::Point<int> (plotX, plotY));
        }

        /** Presses the left button at one plot x, moves through the others, lets go at the last. */
        void drag (const std::vector<int>& xs, int y = 100)
        {
            ASSERT_TRUE (RealInput::moveTo (onScreen (xs.front(), y)));
            ASSERT_TRUE (sendButton (1, true));

            for (size_t i = 1; i < xs.size(); ++i)
                ASSERT_TRUE (RealInput::moveTo (onScreen (xs[i], y)));

            ASSERT_TRUE (sendButton (1, false));
            pumpFor (30);
        }

        juce::AudioFormatManager formats;
        std::unique_ptr<WaveformSummaryCache> cache;
        AppLookAndFeel lookAndFeel;
        TemporaryFolder temp;
        std::unique_ptr<ViewHost> host;
        std::unique_ptr<juce::DocumentWindow> window;

        std::vector<double> cursorMoves;
        std::vector<juce::Range<double>> selections;
        int contextMenus = 0;
    };
}

//==============================================================================
// The ruler's steps: the first row whose major step is at least the time one
// and a half labels cover, exactly at a threshold and just above it.
TEST (RulerSteps, ThresholdsPickTheFirstRowThatFits)
{
    const juce::Font font;
    const auto labelWidth = (int) std::ceil (font.getStringWidthFloat (formatTimeText (0.0, false)));
    ASSERT_GT (labelWidth, 20) << "the test needs a font that draws";

    const struct
    {
        double covered, major, minor;
    } cases[] {
        { 0.0005, 0.001, 0.0002 }, { 0.001, 0.001, 0.0002 }, { 0.0011, 0.002, 0.0005 }, { 0.004, 0.005, 0.001 },
        { 0.006, 0.01, 0.002 }, { 0.01, 0.01, 0.002 }, { 0.0101, 0.02, 0.005 }, { 0.05, 0.05, 0.01 },
        { 0.2, 0.2, 0.05 }, { 0.7, 1.0, 0.2 }, { 1.0, 1.0, 0.2 }, { 1.5, 2.0, 0.5 }, { 4.0, 5.0, 1.0 },
        { 10.0, 10.0, 2.0 }, { 10.5, 30.0, 5.0 }, { 45.0, 60.0, 10.0 }, { 100.0, 120.0, 30.0 },
        { 300.0, 300.0, 60.0 }, { 301.0, 600.0, 120.0 }, { 1000.0, 1800.0, 300.0 }, { 3000.0, 3600.0, 600.0 },
        { 7200.0, 7200.0, 1800.0 }, { 10000.0, 18000.0, 3600.0 }, { 18000.0, 18000.0, 3600.0 },
        { 18001.0, 36000.0, 7200.0 }, { 1.0e9, 36000.0, 7200.0 },
    };

    constexpr int width = 1000;

    for (const auto& c : cases)
    {
        // covered = label width x 1.5 x duration / width
        const auto duration = c.covered * width / (labelWidth * 1.5);
        const auto steps = chooseRulerSteps (font, width, duration);
        EXPECT_EQ (steps.labelWidth, labelWidth) << c.covered;
        EXPECT_EQ (steps.majorStep, c.major) << "covered " << c.covered;
        EXPECT_EQ (steps.minorStep, c.minor) << "covered " << c.covered;
    }

    // Nothing to divide: no steps; no width: the coarsest.
    EXPECT_EQ (chooseRulerSteps (font, width, 0.0), RulerSteps());
    EXPECT_EQ (chooseRulerSteps (font, width, -1.0), RulerSteps());
    EXPECT_EQ (chooseRulerSteps (font, -1, 10.0), RulerSteps());
    EXPECT_EQ (chooseRulerSteps (font, 0, 10.0).majorStep, 36000.0);
}

//==============================================================================
// A plot 1016 pixels wide showing 10 s maps x = 8 to 0 s and x = 1008 to 10 s,
// with 8 free pixels at either side; frames map alike.
TEST_F (WaveformViewUi, GeometryKeepsEightPixelMargins)
{
    openHost();
    show (makeRecording ("ten.wav", 1, 480000));

    ASSERT_EQ (plot().getWidth(), 1016);
    ASSERT_EQ (plot().getDuration(), 10.0);

    const struct
    {
        double seconds;
        int x;
    } cases[] { { 0.0, 8 }, { 10.0, 1008 }, { 5.0, 508 }, { 0.0049, 8 }, { 0.0051, 9 }, { 2.5, 258 } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (plot().timeToX (c.seconds), c.x) << c.seconds;
        EXPECT_EQ (plot().frameToX ((juce::int64) std::llround (c.seconds * sampleRate)), c.x) << c.seconds;
    }

    EXPECT_EQ (plot().xToTime (8), 0.0);
    EXPECT_EQ (plot().xToTime (1008), 10.0);
    EXPECT_EQ (plot().xToTime (508), 5.0);

    // From the mouse, positions in the margins clamp to the recording.
    EXPECT_EQ (plot().xToClampedTime (0), 0.0);
    EXPECT_EQ (plot().xToClampedTime (1015), 10.0);
    EXPECT_DOUBLE_EQ (plot().xToTime (0), -0.08);

    EXPECT_EQ (view().getVisibleTimeRange(), juce::Range<double> (0.0, 10.0));
    EXPECT_EQ (plot().getCursorBar().getBounds(), juce::Rectangle<int> (8, 0, 1, visibleHeight));

    // The ruler lines up with the plot.
    auto& ruler = host->scale.getContent();
    EXPECT_EQ (ruler.getWidth(), 1016);
    EXPECT_EQ (ruler.getScreenX(), plot().getScreenX());
    EXPECT_EQ (ruler.timeOfDayToX (5.0), 508.0);
    EXPECT_EQ (ruler.getSteps(), plot().getGridSteps());
}

// A plot of 16 pixels or less has no time at any x; an empty view draws and
// takes clicks without a recording.
TEST_F (WaveformViewUi, NarrowAndEmptyPlots)
{
    openHost (16, 100);
    show (makeRecording ("short.wav", 2, 4800));
    EXPECT_EQ (plot().getWidth(), 16);
    EXPECT_EQ (plot().xToTime (12), 0.0);
    EXPECT_EQ (plot().xToTime (100), 0.0);

    host->load ({}, {}, true);
    EXPECT_EQ (plot().getDuration(), 0.0);
    EXPECT_EQ (plot().getVerticalZoomTable().size(), 0);
    EXPECT_EQ (plot().getHeight(), 100);
    EXPECT_EQ (plot().getLaneHeight(), 0);
    EXPECT_EQ (view().getVisibleTimeRange(), juce::Range<double>());
    EXPECT_EQ (plot().getCursorBar().getX(), 0);
    ASSERT_TRUE (RealInput::click (plot(), juce::Point<int> (10, 10), 1, 2));
    EXPECT_EQ (plot().getSelection(), juce::Range<double>());
    snapshotOfVisiblePlot();
}

//==============================================================================
// A press puts the cursor and an empty selection at the time under the
// pointer; moving 2 pixels or less before the release changes nothing, more is
// a drag.
TEST_F (WaveformViewUi, PressAndClickWithoutMoving)
{
    openHost();
    show (makeRecording ("ten.wav", 1, 480000));

    const struct
    {
        int to;
        bool drags;
    } cases[] { { 308, false }, { 310, false }, { 306, false }, { 311, true }, { 305, true } };

    for (const auto& c : cases)
    {
        // Long enough apart that two presses are never one double click.
        pumpFor (500);
        cursorMoves.clear();
        selections.clear();
        drag ({ 308, c.to });

        const auto t = plot().xToTime (308);
        ASSERT_FALSE (selections.empty()) << "to " << c.to;
        EXPECT_EQ (selections.front(), juce::Range<double> (t, t)) << "to " << c.to;
        EXPECT_EQ (cursorMoves.front(), t) << "to " << c.to;

        if (c.drags)
        {
            const auto other = plot().xToTime (c.to);
            EXPECT_EQ (plot().getSelection(), juce::Range<double> (juce::jmin (t, other), juce::jmax (t, other))) << "to " << c.to;
            EXPECT_EQ (cursorMoves, (std::vector<double> { t, juce::jmin (t, other) })) << "to " << c.to;
        }
        else
        {
            EXPECT_EQ (plot().getSelection(), juce::Range<double> (t, t)) << "to " << c.to;
            EXPECT_EQ (cursorMoves, std::vector<double> { t }) << "to " << c.to;
            EXPECT_EQ (selections.size(), 1u) << "to " << c.to;
        }
    }

    // A plain click, through the ordinary path.
    pumpFor (500);
    cursorMoves.clear();
    ASSERT_TRUE (RealInput::click (plot(), juce::Point<int> (758, 50)));
    EXPECT_EQ (cursorMoves, std::vector<double> { 7.5 });
    EXPECT_EQ (plot().getSelection(), juce::Range<double> (7.5, 7.5));

    // The margins clamp to the recording.
    ASSERT_TRUE (RealInput::click (plot(), juce::Point<int> (2, 50)));
    EXPECT_EQ (cursorMoves.back(), 0.0);
    ASSERT_TRUE (RealInput::click (plot(), juce::Point<int> (1013, 50)));
    EXPECT_EQ (cursorMoves.back(), 10.0);
}

// Dragging either way selects the same range, and the release puts the
// cursor at its start.
TEST_F (WaveformViewUi, DragSelectsInBothDirections)
{
    openHost();
    show (makeRecording ("ten.wav", 1, 480000));

    const struct
    {
        std::vector<int> xs;
        double pressTime;
    } cases[] { { { 208, 300, 450, 608 }, 2.0 }, { { 608, 500, 350, 208 }, 6.0 } };

    for (const auto& c : cases)
    {
        cursorMoves.clear();
        selections.clear();
        drag (c.xs);
        EXPECT_EQ (plot().getSelection(), juce::Range<double> (2.0, 6.0)) << c.pressTime;
        EXPECT_EQ (selections.back(), juce::Range<double> (2.0, 6.0)) << c.pressTime;
        EXPECT_EQ (cursorMoves, (std::vector<double> { c.pressTime, 2.0 }));
        EXPECT_GE (selections.size(), c.xs.size()) << "every move reports the selection";
    }

    // A drag out of the plot clamps to the recording.
    drag ({ 508, 900, 1060 });
    EXPECT_EQ (plot().getSelection(), juce::Range<double> (5.0, 10.0));
}

// While dragging near the edge of a zoomed plot the view scrolls so that the
// pointer stays inside the visible width less the margins.
TEST_F (WaveformViewUi, DragScrollsToFollowThePointer)
{
    openHost();
    show (makeRecording ("ten.wav", 1, 480000));
    view().setHorizontalZoom (4.0, 0.0, false);
    view().setViewPosition (1000, 0);
    pumpFor (30);

    // Two pixels from the right edge: 6 pixels past the margin.
    const auto viewWidth = view().getViewWidth();
    const auto screenY = onScreen (0, 100).y;
    const auto viewLeft = view().getScreenX();
    ASSERT_TRUE (RealInput::moveTo ({ viewLeft + 300, screenY }));
    ASSERT_TRUE (sendButton (1, true));
    ASSERT_TRUE (RealInput::moveTo ({ viewLeft + viewWidth - 2, screenY }));
    EXPECT_EQ (view().getViewPositionX(), 1000 + 6);

    // Into the left margin: the pointer comes to lie 8 pixels in.
    ASSERT_TRUE (RealInput::moveTo ({ viewLeft + 3, screenY }));
    const auto scrolled = view().getViewPositionX();
    EXPECT_EQ (scrolled, 1006 + 3 - 8);
    ASSERT_TRUE (sendButton (1, false));
    pumpFor (30);

    // The selection runs from the press to where the pointer was last.
    EXPECT_DOUBLE_EQ (plot().getSelection().getStart(), plot().xToTime (1006 + 3));
    EXPECT_DOUBLE_EQ (plot().getSelection().getEnd(), plot().xToTime (1000 + 300));
}

// A double click selects the whole recording; a right click asks for the
// context menu and nothing else.
TEST_F (WaveformViewUi, DoubleClickSelectsAllAndRightClickAsksForTheMenu)
{
    openHost();
    show (makeRecording ("ten.wav", 2, 480000));

    ASSERT_TRUE (RealInput::click (plot(), juce::Point<int> (400, 50), 1, 2));
    EXPECT_EQ (plot().getSelection(), juce::Range<double> (0.0, 10.0));
    EXPECT_EQ (selections.back(), juce::Range<double> (0.0, 10.0));

    cursorMoves.clear();
    selections.clear();
    ASSERT_TRUE (RealInput::rightClick (plot(), juce::Point<int> (600, 50)));
    EXPECT_EQ (contextMenus, 1);
    EXPECT_TRUE (cursorMoves.empty());
    EXPECT_TRUE (selections.empty());
    EXPECT_EQ (plot().getSelection(), juce::Range<double> (0.0, 10.0));
}

//==============================================================================
// Alt-wheel zooms around the pointer: the time under it stays under it, and
// as many notches back return to the same width. Zooming out never makes the
// plot narrower than the view.
TEST_F (WaveformViewUi, AltWheelZoomsAroundThePointer)
{
    openHost();
    show (makeRecording ("ten.wav", 1, 480000));

    int widthChanges = 0;
    view().onVisibleAreaChanged = [this, &widthChanges]
    {
        ++widthChanges;
        host->alignRulerAndLabels();
    };

    // Where the view sees the pointer.
    ASSERT_TRUE (RealInput::moveTo (view().localPointToGlobal (juce::Point<int> (300, 100))));
    const auto pointerOnView = juce::roundToInt (view().getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).x);
    EXPECT_NEAR (pointerOnView, 300, 1);
    const auto timeUnderPointer = [this, pointerOnView] { return plot().xToTime (view().getViewPositionX() + pointerOnView); };
    const auto pixelTime = [this] { return 10.0 / (plot().getWidth() - 16); };

    for (const auto notches : { 5, 20 })
    {
        // Notch by notch the time under the pointer moves by half a pixel at
        // most, the rounding of the plot's positions.
        for (int i = 0; i < notches; ++i)
        {
            const auto before = timeUnderPointer();
            ASSERT_TRUE (holdModifiers ("alt", true));
            ASSERT_TRUE (turnWheel (1));
            ASSERT_TRUE (holdModifiers ("alt", false));
            EXPECT_NEAR (timeUnderPointer(), before, 0.5 * pixelTime() + 1.0e-12) << "notch " << i + 1 << " of " << notches;
        }

        const auto zoom = std::pow (1.1, notches * 50.0 / 256.0);
        EXPECT_NEAR (plot().getHorizontalZoom(), zoom, 1.0e-9) << notches;
        EXPECT_EQ (plot().getWidth(), juce::roundToInt (visibleWidth * zoom)) << notches;
        EXPECT_GT (widthChanges, 0);

        // The ruler follows.
        EXPECT_EQ (host->scale.getContent().getWidth(), plot().getWidth());
        EXPECT_EQ (host->scale.getContent().getScreenX(), plot().getScreenX());

        ASSERT_TRUE (holdModifiers ("alt", true));
        ASSERT_TRUE (turnWheel (-notches));
        ASSERT_TRUE (holdModifiers ("alt", false));
        pumpFor (30);
        EXPECT_EQ (plot().getWidth(), visibleWidth) << notches;
        EXPECT_EQ (view().getViewPositionX(), 0) << notches;
    }

    ASSERT_TRUE (holdModifiers ("alt", true));
    ASSERT_TRUE (turnWheel (-3));
    ASSERT_TRUE (holdModifiers ("alt", false));
    EXPECT_EQ (plot().getHorizontalZoom(), 1.0);
    EXPECT_EQ (plot().getWidth(), visibleWidth);
}

// setHorizontalZoom clamps to [1, the maximum] and, with keepCentre, keeps the
// centre time in its place on the screen; without it the position stays.
TEST_F (WaveformViewUi, HorizontalZoomClampsAndKeepsTheCentre)
{
    openHost();
    show (makeRecording ("ten.wav", 1, 480000));

    view().setHorizontalZoom (0.25, 5.0, true);
    EXPECT_EQ (plot().getHorizontalZoom(), 1.0);
    EXPECT_EQ (plot().getWidth(), visibleWidth);

    view().setHorizontalZoom (8.0, 2.5, true);
    EXPECT_EQ (plot().getWidth(), 8 * visibleWidth);
    EXPECT_EQ (plot().timeToX (2.5) - view().getViewPositionX(), 258);
    EXPECT_NEAR (view().getVisibleTimeRange().getStart(), 2.5 - 258.0 * 10.0 / (8 * visibleWidth - 16), 1.0e-9);

    const auto viewX = view().getViewPositionX();
    view().setHorizontalZoom (16.0, 0.0, false);
    EXPECT_EQ (view().getViewPositionX(), viewX) << "the position stays when the centre is not kept";

    // The maximum: 2^24 pixels for a short recording.
    view().setHorizontalZoom (1.0, 0.0, false);
    view().setHorizontalZoom (1.0e12, 5.0, true);
    EXPECT_EQ (plot().getMaximumPlotWidth(), 1 << 24);
    EXPECT_EQ (plot().getWidth(), 1 << 24);
    EXPECT_EQ (plot().getHorizontalZoom(), plot().getMaximumHorizontalZoom());
    EXPECT_EQ (plot().timeToX (5.0) - view().getViewPositionX(), 508);
}

//==============================================================================
// The vertical zoom steps are N / N ... N / 1: with 4 channels 1, 4/3, 2 and
// 4, a mono recording has one step. Lanes take whole pixels.
TEST_F (WaveformViewUi, VerticalZoomSteps)
{
    openHost();

    const struct
    {
        int numChannels;
        std::vector<double> table;
        std::vector<int> laneHeights;
    } cases[] {
        { 1, { 1.0 }, { 400 } },
        { 2, { 1.0, 2.0 }, { 200, 400 } },
        { 4, { 1.0, 4.0 / 3.0, 2.0, 4.0 }, { 100, 133, 200, 400 } },
    };

    for (const auto& c : cases)
    {
        show (makeRecording ("channels" + juce::String (c.numChannels) + ".wav", c.numChannels, 4800));
        const auto& table = plot().getVerticalZoomTable();
        ASSERT_EQ ((size_t) table.size(), c.table.size()) << c.numChannels;

        for (size_t i = 0; i < c.table.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (table[(int) i], c.table[i]) << c.numChannels << " channels, step " << i;
            view().setVerticalZoomIndex ((int) i);
            EXPECT_EQ (plot().getVerticalZoomIndex(), (int) i);
            EXPECT_EQ (plot().getLaneHeight(), c.laneHeights[i]) << c.numChannels << " channels, step " << i;
            EXPECT_EQ (plot().getHeight(), c.numChannels * c.laneHeights[i]);
            EXPECT_EQ (host->header.getContent().getHeight(), plot().getHeight());
        }

        view().setVerticalZoomIndex (99);
        EXPECT_EQ (plot().getVerticalZoomIndex(), (int) c.table.size() - 1);
        view().setVerticalZoomIndex (-3);
        EXPECT_EQ (plot().getVerticalZoomIndex(), 0);
    }
}

// Shift-Alt-wheel steps the vertical zoom, two notches a step, within the table.
TEST_F (WaveformViewUi, ShiftAltWheelStepsTheVerticalZoom)
{
    openHost();
    show (makeRecording ("four.wav", 4, 48000));
    ASSERT_TRUE (RealInput::moveTo (onScreen (300, 100)));

    const struct
    {
        int notches, index;
    } steps[] { { 1, 0 }, { 1, 1 }, { 2, 2 }, { 2, 3 }, { 4, 3 }, { -2, 2 }, { -9, 0 } };

    for (const auto& s : steps)
    {
        ASSERT_TRUE (holdModifiers ("shift+alt", true));
        ASSERT_TRUE (turnWheel (s.notches));
        ASSERT_TRUE (holdModifiers ("shift+alt", false));
        EXPECT_EQ (plot().getVerticalZoomIndex(), s.index) << s.notches;
    }

    EXPECT_EQ (plot().getHorizontalZoom(), 1.0) << "the vertical zoom leaves the width alone";
}

// Shift-wheel and the up and down keys scroll by whole lanes; the plain wheel
// scrolls sideways; the vertical scroll bar stops only at lane boundaries.
TEST_F (WaveformViewUi, ScrollingByLanes)
{
    openHost();
    show (makeRecording ("four.wav", 4, 480000));
    view().setVerticalZoomIndex (2);
    view().setHorizontalZoom (4.0, 0.0, false);
    ASSERT_EQ (plot().getLaneHeight(), 200);
    ASSERT_EQ (plot().getHeight(), 800);

    ASSERT_TRUE (RealInput::click (plot(), juce::Point<int> (300, 100)));
    ASSERT_TRUE (pumpUntil ([this] { return view().hasKeyboardFocus (true); }, 2000));
    const auto y = [this] { return view().getViewPositionY(); };

    const struct
    {
        const char* what;
        std::function<bool()> act;
        int expectedY;
    } cases[] {
        { "shift-wheel down", [] { return holdModifiers ("shift", true) && turnWheel (-1) && holdModifiers ("shift", false); }, 200 },
        { "down key", [] { return RealInput::pressKey (XK_Down); }, 400 },
        { "down key at the end", [] { return RealInput::pressKey (XK_Down); }, 400 },
        { "shift-wheel up", [] { return holdModifiers ("shift", true) && turnWheel (1) && holdModifiers ("shift", false); }, 200 },
        { "up key", [] { return RealInput::pressKey (XK_Up); }, 0 },
        { "up key at the top", [] { return RealInput::pressKey (XK_Up); }, 0 },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.act()) << c.what;
        EXPECT_TRUE (pumpUntil ([&] { return y() == c.expectedY; }, 1000)) << c.what << ": at " << y();
        EXPECT_EQ (view().getViewPositionX(), 0) << c.what;
    }

    // From between two boundaries a lane up or down ends on a boundary.
    view().setViewPosition (0, 250);
    view().scrollByLanes (1);
    EXPECT_EQ (y(), 400);
    view().setViewPosition (0, 250);
    view().scrollByLanes (-1);
    EXPECT_EQ (y(), 200);

    // The scroll bar snaps down to the next boundary, and shows it.
    view().getVerticalScrollBar().setCurrentRangeStart (230.0);
    EXPECT_TRUE (pumpUntil ([&] { return y() == 400; }, 1000)) << y();
    EXPECT_EQ (view().getVerticalScrollBar().getCurrentRangeStart(), 400.0);
    view().getVerticalScrollBar().setCurrentRangeStart (200.0);
    EXPECT_TRUE (pumpUntil ([&] { return y() == 200; }, 1000)) << y();

    // The plain wheel scrolls sideways only.
    ASSERT_TRUE (RealInput::moveTo (onScreen (view().getViewPositionX() + 300, y() + 100)));
    ASSERT_TRUE (turnWheel (-1));
    EXPECT_TRUE (pumpUntil ([this] { return view().getViewPositionX() > 0; }, 1000));
    EXPECT_EQ (y(), 200);

    // Alt over the view (outside the plot's zoom) is ignored by the view.
    const auto x = view().getViewPositionX();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    view().mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys (juce::ModifierKeys::altModifier),
                                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view(), &view(), juce::Time::getCurrentTime(), {},
                                             juce::Time::getCurrentTime(), 1, false),
                           wheel);
    EXPECT_EQ (view().getViewPositionX(), x);
    EXPECT_EQ (y(), 200);
}

// The scroll bars' thumbs take the look and feel's colour when they can
// scroll and the same colour without saturation when they cannot.
TEST_F (WaveformViewUi, ThumbColoursShowWhetherABarCanScroll)
{
    openHost();
    show (makeRecording ("two.wav", 2, 48000));
    const auto thumb = juce::Colour (0xff3080e0);
    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, thumb);
    view().sendLookAndFeelChange();

    const auto colours = [this]
    {
        return std::pair { view().getHorizontalScrollBar().findColour (juce::ScrollBar::thumbColourId),
                           view().getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId) };
    };

    EXPECT_EQ (colours(), std::pair (thumb.withSaturation (0.0f), thumb.withSaturation (0.0f)));

    // Ten pixels beyond the visible width, still inside the view's own width.
    view().setHorizontalZoom (1026.0 / visibleWidth, 0.0, false);
    ASSERT_EQ (plot().getWidth(), 1026);
    EXPECT_EQ (colours(), std::pair (thumb, thumb.withSaturation (0.0f)));

    view().setVerticalZoomIndex (1);
    EXPECT_EQ (colours(), std::pair (thumb, thumb));

    view().setHorizontalZoom (1.0, 0.0, false);
    EXPECT_EQ (colours(), std::pair (thumb.withSaturation (0.0f), thumb));
}

//==============================================================================
// A recording whose time of day starts at 10.3 s: the grid and the ruler put
// their lines where the time of day is a whole number of major steps, not
// where the list's own seconds are.
TEST_F (WaveformViewUi, GridAndRulerFollowTheTimeOfDay)
{
    openHost();
    show (makeRecording ("ten.wav", 1, 480000), 10.3);

    const auto steps = plot().getGridSteps();
    ASSERT_GT (steps.majorStep, 0.0);
    ASSERT_EQ (host->scale.getContent().getSteps(), steps);
    ASSERT_LT (steps.majorStep, 5.0) << "the test wants several lines";

    const auto firstMajor = std::ceil (10.3 / steps.majorStep) * steps.majorStep;
    const auto image = snapshotOfVisiblePlot();
    const auto rulerImage = host->scale.getContent().createComponentSnapshot (host->scale.getContent().getLocalBounds());
    const auto& ruler = host->scale.getContent();
    const auto font = ruler.getLabelFont();
    const auto lineTop = (int) std::ceil (1.0f + font.getHeight());
    const auto rulerForeground = juce::Colour (WaveformScalePane::ContentPane::foregroundArgb);

    for (auto timeOfDay = firstMajor; timeOfDay < 20.3; timeOfDay += steps.majorStep)
    {
        const auto x = plot().timeToX (timeOfDay - 10.3);
        EXPECT_TRUE (isNear (image.getPixelAt (x, 10), gridColour, 2)) << "grid at " << timeOfDay;
        EXPECT_EQ ((int) ruler.timeOfDayToX (timeOfDay), x);
        EXPECT_TRUE (isNear (rulerImage.getPixelAt (x, lineTop + 1), rulerForeground, 40)) << "ruler line at " << timeOfDay;
        EXPECT_TRUE (isNear (rulerImage.getPixelAt (x, rulerImage.getHeight() - 1), rulerForeground, 40));
    }

    // Where the list's own seconds are whole steps, there is no line.
    for (auto t = steps.majorStep; t < 10.0; t += steps.majorStep)
    {
        const auto x = plot().timeToX (t);
        EXPECT_TRUE (isNear (image.getPixelAt (x, 10), laneColour, 2)) << "no grid at " << t << " s into the list";
        EXPECT_TRUE (isNear (rulerImage.getPixelAt (x, rulerImage.getHeight() - 2),
                             juce::Colour (WaveformScalePane::ContentPane::backgroundArgb), 2)
                     || std::fmod (t + 10.3, steps.minorStep) < 1.0e-9)
            << "no ruler line at " << t << " s into the list";
    }

    // Minor ticks reach from half-way down; majors from below the labels.
    const auto tickX = juce::roundToInt (ruler.timeOfDayToX (firstMajor + steps.minorStep));
    const auto halfWay = (lineTop + rulerImage.getHeight()) / 2;
    EXPECT_TRUE (isNear (rulerImage.getPixelAt (tickX, halfWay + 2), rulerForeground, 40));
    EXPECT_TRUE (isNear (rulerImage.getPixelAt (tickX, halfWay - 3), juce::Colour (WaveformScalePane::ContentPane::backgroundArgb), 2));
}

// The ruler content takes its parent's height and chooses its steps for its
// width between the margins; the labels take their parent's width and stack.
TEST_F (WaveformViewUi, RulerAndChannelLabelsFollowTheirPanes)
{
    openHost();
    show (makeRecording ("four.wav", 4, 480000));

    auto& ruler = host->scale.getContent();
    host->scale.setSize (host->scale.getWidth(), 30);
    EXPECT_EQ (ruler.getHeight(), 30);
    ruler.setSize (2016, 30);
    EXPECT_EQ (ruler.getSteps(), chooseRulerSteps (ruler.getLabelFont(), 2000, 10.0));

    auto& labels = host->header.getContent();
    ASSERT_EQ (labels.getLabels().size(), 4);
    EXPECT_EQ (labels.getWidth(), headerWidth);

    for (int i = 0; i < 4; ++i)
    {
        auto& label = *labels.getLabels()[i];
        EXPECT_EQ (label.getText(), juce::String (i + 1));
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (0, i * 100, headerWidth - 4, 100));
        EXPECT_EQ (label.findColour (juce::Label::textColourId),
                   lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId).interpolatedWith (lookAndFeel.findColour (juce::Label::textColourId), 0.5f));
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), juce::Font().getHeight() * 0.75f);
    }

    host->header.setSize (50, host->header.getHeight());
    EXPECT_EQ (labels.getWidth(), 50);
    EXPECT_EQ (labels.getLabels()[3]->getWidth(), 46);

    labels.setNumChannels (2);
    EXPECT_EQ (labels.getLabels().size(), 2);
    EXPECT_EQ (labels.getLabels()[1]->getBounds(), juce::Rectangle<int> (0, 200, 46, 200));

    // The colour follows the scheme.
    lookAndFeel.setColourScheme (lookAndFeel.getColourScheme() == 0 ? 3 : 0);
    pumpFor (30);
    EXPECT_EQ (labels.getLabels()[0]->findColour (juce::Label::textColourId),
               lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId).interpolatedWith (lookAndFeel.findColour (juce::Label::textColourId), 0.5f));
}

//==============================================================================
// The waveform shows each file's summary in its lane: a multi-mono set of
// four files, one lane each, loud files drawn tall and silent ones as a line.
TEST_F (WaveformViewUi, WaveformsComeFromTheSummaries)
{
    openHost();
    juce::Array<juce::File> files;

    for (int i = 0; i < 4; ++i)
    {
        files.add (temp.getChildFile ("take_TR" + juce::String (i + 1) + ".wav"));
        const auto level = i == 2 ? 0.0f : 0.25f * (float) (i + 1);
        ASSERT_TRUE (writeWav (files.getLast(), sampleRate, 1, 480000,
                               [level] (int, juce::int64 frame) { return level * (float) std::sin ((double) frame * 0.05); }));
    }

    show (openSource (files));
    ASSERT_EQ (plot().getNumWaveformFiles(), 4);
    ASSERT_FALSE (plot().wantsSamples());

    const auto image = snapshotOfVisiblePlot();

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto level = lane == 2 ? 0.0 : 0.25 * (lane + 1);
        const auto centre = lane * 100 + 50;
        int top = centre, bottom = centre;

        for (int y = lane * 100; y < (lane + 1) * 100; ++y)
        {
            if (isNear (image.getPixelAt (500, y), waveformColour, 40))
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
        }

        EXPECT_NEAR (centre - top, level * 50, 2.0) << "lane " << lane;
        EXPECT_NEAR (bottom - centre, level * 50, 2.0) << "lane " << lane;
        EXPECT_TRUE (isNear (image.getPixelAt (500, centre), waveformColour, 40)) << "lane " << lane;
    }

    // A file swapped for its copy keeps its waveform without a new summary.
    const auto copy = temp.getChildFile ("copy_TR1.wav");
    ASSERT_TRUE (files[0].copyFileTo (copy));
    const auto summary = plot().getSummary (files[0]);
    plot().replaceFile (files[0], copy);
    EXPECT_EQ (plot().getSummary (copy), summary);
    EXPECT_EQ (plot().getSummary (files[0]), nullptr);
    EXPECT_FALSE (plot().isWaitingForSummary (copy));

    // A reset forgets them all.
    host->load ({}, {}, true);
    EXPECT_EQ (plot().getNumWaveformFiles(), 0);
}

// Closer than the summaries resolve, the samples are read in the background
// and drawn: a line through them, and a dot on each where they stand apart.
// A known impulse appears at its frame and its height.
TEST_F (WaveformViewUi, DeepZoomDrawsTheSamples)
{
    openHost();
    constexpr juce::int64 peakFrame = 24000, dipFrame = 24003;
    const auto source = makeRecording ("impulses.wav", 2, 48000, [] (int channel, juce::int64 frame)
    {
        if (frame == peakFrame)
            return channel == 0 ? 0.8f : -0.4f;

        return frame == dipFrame ? -0.5f : 0.0f;
    });
    show (source);

    // About 20 pixels per sample, with the impulse in the middle of the view.
    const auto zoom = 20.0 * sampleRate / visibleWidth;
    view().setHorizontalZoom (zoom, (double) peakFrame / sampleRate, true);
    ASSERT_TRUE (plot().wantsSamples());
    ASSERT_TRUE (pumpUntil ([this] { return plot().isShowingSamples(); }, 10000));
    pumpFor (30);

    const auto pixelsPerSample = (plot().getWidth() - 16) / sampleRate;
    ASSERT_GT (pixelsPerSample, WaveCutListView::samplePixelsForDots);

    const auto image = snapshotOfVisiblePlot();
    const auto viewX = view().getViewPositionX();
    const auto laneHeight = plot().getHeight() / 2;

    /** The highest and lowest waveform pixels in a column of a lane. */
    const auto extent = [&] (int x, int lane)
    {
        int top = -1, bottom = -1;

        for (int y = lane * laneHeight; y < (lane + 1) * laneHeight; ++y)
        {
            if (isNear (image.getPixelAt (x - viewX, y), waveformColour, 60))
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }

        return std::pair { top, bottom };
    };

    const auto centre0 = laneHeight / 2, centre1 = laneHeight + laneHeight / 2;
    const auto half = laneHeight / 2.0;

    const struct
    {
        juce::int64 frame;
        int lane, centre;
        double value;
    } cases[] {
        { peakFrame, 0, centre0, 0.8 },
        { peakFrame, 1, centre1, -0.4 },
        { dipFrame, 0, centre0, -0.5 },
        { dipFrame, 1, centre1, -0.5 },
        { peakFrame + 1, 0, centre0, 0.0 },
        { peakFrame - 2, 1, centre1, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto x = plot().frameToX (c.frame);
        const auto [top, bottom] = extent (x, c.lane);
        const auto expectedY = c.centre - c.value * half;
        ASSERT_GE (top, 0) << "nothing drawn at frame " << c.frame;

        // The dot reaches 2 pixels beyond the sample.
        EXPECT_NEAR (c.value >= 0.0 ? top : bottom, expectedY, 3.0) << "frame " << c.frame << ", lane " << c.lane;
        EXPECT_LE (bottom - top, 6) << "one dot at frame " << c.frame;
    }

    // Half-way down from the peak to the next sample, the line passes half-way.
    const auto between = juce::roundToInt ((plot().frameToX (peakFrame) + plot().frameToX (peakFrame + 1)) / 2.0);
    const auto [top, bottom] = extent (between, 0);
    EXPECT_NEAR ((top + bottom) / 2.0, centre0 - 0.4 * half, 3.0);

    // Scrolled far away, the summary stands in until the samples of the new
    // place arrive, and the block follows.
    view().setViewPosition (plot().frameToX (40000), 0);
    EXPECT_TRUE (pumpUntil ([this] { return plot().isShowingSamples(); }, 10000));

    // A second has 48 frames on a pixel of the whole view, fewer than a
    // summary point's 64: its samples draw even then.
    view().setHorizontalZoom (1.0, 0.0, false);
    EXPECT_TRUE (plot().wantsSamples());
}

// Lines through many samples per pixel: between the summary's resolution and
// single samples, every column spans what its samples span.
TEST_F (WaveformViewUi, SamplesDenserThanPixelsDrawAsALine)
{
    openHost();
    // A square wave of period 8 frames between +0.5 and -0.5; ten seconds
    // are 472 frames on a pixel of the whole view, where the summary draws.
    show (makeRecording ("square.wav", 1, 480000, [] (int, juce::int64 frame) { return (frame / 4) % 2 == 0 ? 0.5f : -0.5f; }));
    EXPECT_FALSE (plot().wantsSamples());

    // About 16 frames per pixel: fewer than the summary's 64.
    view().setHorizontalZoom (480000.0 / 16.0 / visibleWidth, 5.0, true);
    ASSERT_TRUE (plot().wantsSamples());
    ASSERT_TRUE (pumpUntil ([this] { return plot().isShowingSamples(); }, 10000));
    pumpFor (30);

    const auto image = snapshotOfVisiblePlot();

    for (const auto x : { 100, 400, 700 })
    {
        EXPECT_TRUE (isNear (image.getPixelAt (x, 100), waveformColour, 40)) << x;
        EXPECT_TRUE (isNear (image.getPixelAt (x, 299), waveformColour, 40)) << x;
        EXPECT_TRUE (isNear (image.getPixelAt (x, 95), laneColour, 10)) << x;
        EXPECT_TRUE (isNear (image.getPixelAt (x, 305), laneColour, 10)) << x;
    }
}

//==============================================================================
// A recording of a single frame: zoomed all the way, clicked, double-clicked
// and painted without trouble.
TEST_F (WaveformViewUi, RecordingOfOneFrame)
{
    openHost();
    show (makeRecording ("one.wav", 1, 1, [] (int, juce::int64) { return 0.5f; }));
    EXPECT_EQ (plot().getTotalFrames(), 1);

    view().setHorizontalZoom (1.0e9, 0.0, true);
    EXPECT_EQ (plot().getWidth(), 1 << 24);
    pumpUntil ([this] { return plot().isShowingSamples(); }, 5000);
    snapshotOfVisiblePlot();

    ASSERT_TRUE (RealInput::click (view(), juce::Point<int> (200, 50), 1, 2));
    EXPECT_EQ (plot().getSelection(), juce::Range<double> (0.0, 1.0 / sampleRate));
    view().setHorizontalZoom (1.0, 0.0, false);
    snapshotOfVisiblePlot();
}

// Recordings longer than a day: a file of 25 hours, and a list of 25 hours
// at 48 kHz (more frames than 32 bits count) zoomed until its samples show.
// The plot then is wider than floats count pixels exactly, and a click still
// lands on the time under the pointer.
TEST_F (WaveformViewUi, RecordingsLongerThanADay)
{
    openHost();
    constexpr double lowRate = 100.0;
    constexpr auto dayAndAnHour = 25.0 * 3600.0;
    show (makeRecording ("day.wav", 1, (juce::int64) (dayAndAnHour * lowRate),
                         [] (int, juce::int64 frame) { return (float) std::sin ((double) frame * 0.01) * 0.5f; }, lowRate));
    EXPECT_EQ (plot().getDuration(), dayAndAnHour);
    EXPECT_EQ (plot().getGridSteps(), chooseRulerSteps (juce::Font(), visibleWidth - 16, dayAndAnHour));
    EXPECT_GE (plot().getGridSteps().majorStep, 3600.0);
    snapshotOfVisiblePlot();
    host->scale.getContent().createComponentSnapshot (host->scale.getContent().getLocalBounds());

    // Ten seconds at 48 kHz, 9000 times over.
    const auto tenSeconds = makeRecording ("ten.wav", 1, 480000, [] (int, juce::int64 frame) { return (float) (frame % 480) / 480.0f - 0.5f; });
    WaveCutList list;

    for (int i = 0; i < 9000; ++i)
        list.append ({ tenSeconds, { 0, 480000 } });

    showList (list, tenSeconds->getFormat(), 20.0 * 3600.0);
    ASSERT_EQ (plot().getTotalFrames(), (juce::int64) 9000 * 480000);
    EXPECT_EQ (plot().getDuration(), 90000.0);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    view().setHorizontalZoom (1.0e12, 45000.0, true);
    EXPECT_EQ (plot().getWidth(), WaveCutListView::maximumPlotWidthCeiling);
    EXPECT_TRUE (plot().wantsSamples());
    EXPECT_TRUE (pumpUntil ([this] { return plot().isShowingSamples(); }, 20000));
    snapshotOfVisiblePlot();
    host->scale.getContent().createComponentSnapshot ({ -host->scale.getContent().getX(), 0, 1000, rulerHeight });
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0) << "zooming in and drawing took too long";

    // The time under the pointer, although floats are 64 pixels coarse here.
    cursorMoves.clear();
    ASSERT_TRUE (RealInput::click (view(), juce::Point<int> (333, 50)));
    ASSERT_EQ (cursorMoves.size(), 1u);
    const auto expected = plot().xToTime (view().getViewPositionX() + 333);
    EXPECT_NEAR (cursorMoves[0], expected, 1.0 / 48000.0);
    EXPECT_NEAR (cursorMoves[0], 45000.0, 2.0);

    view().setHorizontalZoom (1.0, 0.0, false);
    snapshotOfVisiblePlot();
}

//==============================================================================
// The zoom handle with its axis lock: once a drag has produced a step along
// one axis, the other is not reported until the button is let go. Without
// the lock both are; a click reports nothing.
TEST_F (WaveformViewUi, ZoomHandleLocksToOneAxis)
{
    openHost();
    show (makeRecording ("two.wav", 2, 4800));
    auto& handle = host->zoomHandles[0];
    ASSERT_TRUE (handle.isEnabled());
    ASSERT_TRUE (handle.isVerticalEnabled());

    std::vector<juce::String> events;
    handle.onDragStart = [&] { events.push_back ("start"); };
    handle.onDragEnd = [&] { events.push_back ("end"); };
    handle.onHorizontalDrag = [&] (int n) { events.push_back ("h" + juce::String (n)); };
    handle.onVerticalDrag = [&] (int n) { events.push_back ("v" + juce::String (n)); };

    const auto centre = handle.getScreenBounds().getCentre();
    const auto dragThrough = [&] (const std::vector<juce::Point<int>>& offsets)
    {
        events.clear();
        EXPECT_TRUE (RealInput::moveTo (centre));
        EXPECT_TRUE (sendButton (1, true));

        for (const auto& offset : offsets)
            EXPECT_TRUE (RealInput::moveTo (centre + offset));

        EXPECT_TRUE (sendButton (1, false));
        pumpFor (30);
        return events;
    };

    using Events = std::vector<juce::String>;
    const struct
    {
        bool lock;
        std::vector<juce::Point<int>> offsets;
        Events expected;
    } cases[] {
        { true, { { 5, 0 }, { 20, 0 }, { 20, -40 }, { 40, -70 } }, { "start", "h2", "h3", "end" } },
        { true, { { 0, -4 }, { 0, -40 }, { 30, -40 }, { 30, 0 } }, { "start", "v1", "v-1", "end" } },
        { false, { { 5, 0 }, { 20, 0 }, { 20, -40 }, { -9, -70 } }, { "start", "h2", "v1", "h-3", "v1", "end" } },
        { true, { { 2, 2 }, { -3, 0 } }, {} },
    };

    for (const auto& c : cases)
    {
        handle.setLockToOneAxis (c.lock);
        EXPECT_EQ (dragThrough (c.offsets), c.expected) << (c.lock ? "locked" : "free");
    }

    // An axis switched off reports nothing.
    handle.setVerticalEnabled (false);
    handle.setLockToOneAxis (false);
    EXPECT_EQ (dragThrough ({ { 0, -10 }, { 0, -80 } }), (Events { "start", "end" }));
}

// The handle's cursor, highlight and icon follow its state.
TEST_F (WaveformViewUi, ZoomHandleCursorAndIcon)
{
    ZoomDragComponent handle;
    EXPECT_EQ (handle.getHorizontalStep(), 1);
    EXPECT_EQ (handle.getVerticalStep(), 1);
    handle.setHorizontalStep (0);
    EXPECT_EQ (handle.getHorizontalStep(), 1);

    EXPECT_TRUE (handle.getMouseCursor() == juce::MouseCursor::ParentCursor) << "no axis";
    handle.setHorizontalEnabled (true);
    EXPECT_TRUE (handle.getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
    handle.setEnabled (false);
    EXPECT_TRUE (handle.getMouseCursor() == juce::MouseCursor::ParentCursor) << "disabled";

    // The icon is drawn in the label text colour, at half strength when disabled.
    const auto strokeColours = [&handle]
    {
        juce::Array<juce::Colour> colours;
        std::function<void (const juce::Component&)> collect = [&] (const juce::Component& c)
        {
            if (auto* shape = dynamic_cast<const juce::DrawableShape*> (&c); shape != nullptr && shape->getStrokeFill().colour.getAlpha() > 8)
                colours.addIfNotAlreadyThere (shape->getStrokeFill().colour);

            for (auto* child : c.getChildren())
                collect (*child);
        };

        if (handle.getIcon() != nullptr)
            collect (*handle.getIcon());

        return colours;
    };

    const auto text = handle.findColour (juce::Label::textColourId);
    EXPECT_EQ (strokeColours(), juce::Array<juce::Colour> { text.withMultipliedAlpha (0.5f) });
    handle.setEnabled (true);
    EXPECT_EQ (strokeColours(), juce::Array<juce::Colour> { text });
}

//==============================================================================
// Screenshots of a four-channel multi-mono take as the player pane shows it:
// the whole recording, and zoomed in until single samples show.
TEST_F (WaveformViewUi, ScreenshotsOfAFourChannelTake)
{
    openHost (1200, 440);
    juce::Array<juce::File> files;
    constexpr juce::int64 length = 480000;

    const Generator signals[] {
        // A 220 Hz tone that swells and fades.
        [] (int, juce::int64 f) { const auto t = (double) f / sampleRate; return (float) (0.8 * std::sin (juce::MathConstants<double>::pi * t / 10.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)); },
        // A plucked string every second.
        [] (int, juce::int64 f) { const auto t = (double) f / sampleRate, s = std::fmod (t, 1.0); return (float) (0.9 * std::exp (-6.0 * s) * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)); },
        // Noise in bursts.
        [] (int, juce::int64 f) { const auto t = (double) f / sampleRate; const auto gate = std::fmod (t, 2.5) < 1.2 ? 0.5 : 0.05; return (float) (gate * (juce::Random ((juce::int64) f * 7919).nextDouble() * 2.0 - 1.0)); },
        // A rising chirp.
        [] (int, juce::int64 f) { const auto t = (double) f / sampleRate; return (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (50.0 * t + 40.0 * t * t))); },
    };

    for (int i = 0; i < 4; ++i)
    {
        files.add (temp.getChildFile ("take_TR" + juce::String (i + 1) + ".wav"));
        ASSERT_TRUE (writeWav (files.getLast(), sampleRate, 1, length, signals[i]));
    }

    // Recorded at 10:30:00.3 in the morning.
    const auto timeOffset = 10.5 * 3600.0 + 0.3;
    show (openSource (files), timeOffset);
    plot().setSelection ({ 4.0, 5.5 });
    plot().setCursor (3.2);
    pumpFor (100);

    const juce::File folder (WAVEBAY_SCREENSHOT_DIR);
    const auto whole = host->createComponentSnapshot (host->getLocalBounds());
    ASSERT_TRUE (wavebay::test::saveScreenshot (whole, folder.getChildFile ("waveform-view.png")));

    // Ten pixels per sample around 2.0 s.
    view().setHorizontalZoom (10.0 * (double) length / plot().getWidth(), 2.0, true);
    plot().setSelection ({});
    ASSERT_TRUE (pumpUntil ([this] { return plot().isShowingSamples(); }, 10000));
    pumpFor (100);
    const auto samples = host->createComponentSnapshot (host->getLocalBounds());
    ASSERT_TRUE (wavebay::test::saveScreenshot (samples, folder.getChildFile ("waveform-samples.png")));
}

//==============================================================================
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
    Display* display()
    {
        // A connection of its own, kept for the life of the process.
        static Display* const connection = XOpenDisplay (nullptr);
        return connection;
    }

    bool flushInput()
    {
        XSync (display(), False);
        pumpFor (30);
        return true;
    }

    bool sendButton (int button, bool down)
    {
        if (display() == nullptr)
            return false;

        XTestFakeButtonEvent (display(), (unsigned int) button, down ? True : False, CurrentTime);
        return flushInput();
    }

    bool holdModifiers (const juce::String& modifiers, bool down)
    {
        if (display() == nullptr)
            return false;

        for (const auto& name : juce::StringArray::fromTokens (modifiers, "+", {}))
        {
            const auto keysym = name == "alt" ? XK_Alt_L : XK_Shift_L;
            const auto code = XKeysymToKeycode (display(), (KeySym) keysym);

            if (code == 0 || XTestFakeKeyEvent (display(), code, down ? True : False, CurrentTime) == 0)
                return false;
        }

        return flushInput();
    }

    bool turnWheel (int notches)
    {
        if (display() == nullptr)
            return false;

        // Buttons 4 and 5 are the wheel's notches away from and toward the user.
        const auto button = notches > 0 ? 4u : 5u;

        for (int i = 0; i < std::abs (notches); ++i)
        {
            XTestFakeButtonEvent (display(), button, True, CurrentTime);
            XTestFakeButtonEvent (display(), button, False, CurrentTime);
        }

        return flushInput();
    }
}
