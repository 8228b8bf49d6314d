#pragma once

#include "edit/WaveCutList.h"
#include "editor/RulerSteps.h"
#include "editor/WaveformSampleLoader.h"
#include "library/WaveformSummaryCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

/** The plot's fixed colours (ARGB); they do not follow the colour scheme. */
namespace WaveformViewColours
{
    constexpr juce::uint32 laneBackground = 0xff001010;
    constexpr juce::uint32 grid = 0xff203030;
    constexpr juce::uint32 waveform = 0xff20a685;
    constexpr juce::uint32 selection = 0x40ffffff;
    constexpr juce::uint32 cursor = 0xffff7f0e;
}

/**
    The editor's waveform: the document's cut list drawn as one lane per
    channel, with a time grid, the selection and the play cursor, in a
    viewport that scrolls and zooms it.

    Aims
    - The plot is as wide as the zoom makes it: horizontal zoom multiplies
      the visible width, so scrolling is the viewport's and never redraws
      more than the visible part.
    - Waveforms come from the summaries of the files (WaveformSummaryCache),
      drawn by WaveformPainter. Closer than a summary resolves (fewer frames
      on a pixel than its points cover), the samples themselves are drawn: a
      line through them, and a dot on each once they stand 6 pixels apart.
      They are read for the visible stretch only, in the background
      (WaveformSampleLoader); the summary stands in until they arrive.
    - Times are seconds from the start of the list. The grid follows the
      recording's time of day (the time offset), not the start of the list.

    Geometry: with plot width W and duration D, x (t) = round ((W - 16) t / D) + 8
    and t (x) = (x - 8) D / (W - 16): 8 pixels stay free at either side.

    Mouse: a press moves the cursor and empties the selection; a drag of
    more than 2 pixels selects (scrolling to follow the pointer); the release
    puts the cursor at the selection's start; a double click selects all;
    Alt-wheel zooms horizontally around the pointer, Shift-Alt-wheel
    vertically. Wheel: Shift scrolls by lanes, else the wheel scrolls
    sideways. Keys: up and down scroll by lanes; the vertical scroll bar
    stops only at lane boundaries.

    The owner (the player pane) places the view, feeds it the document's
    state and the time offset, sets the cursor and selection, and listens
    to the callbacks. Message thread only.
*/
class WaveCutListView final : public juce::Viewport
{
public:
    /** Draws lanes, grid, waveforms and selection; turns the mouse into
        cursor and selection changes; holds the zoom.
    */
    class PlotPane final : public juce::Component,
                           private WaveformSummaryCache::Requester
    {
    public:
        /** The play cursor: a 1-pixel bar the height of the plot. */
        class CursorBar final : public juce::Component
        {
        public:
            CursorBar();
            void paint (juce::Graphics& g) override;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CursorBar)
        };

        PlotPane (WaveCutListView& owner, WaveformSummaryCache& summaries, juce::AudioFormatManager& formats);
        ~PlotPane() override;

        //==============================================================================
        /** See WaveCutListView::setCutList. */
        void setCutList (WaveFormat newFormat, const WaveCutList& list, bool reset);

        const WaveFormat& getFormat() const noexcept        { return format; }
        const WaveCutList& getCutList() const noexcept      { return cutList; }
        juce::int64 getTotalFrames() const noexcept         { return totalFrames; }

        /** Total frames divided by the sample rate; 0 without a rate. */
        double getDuration() const noexcept                 { return duration; }

        /** The recording's time of day at the start of the list, in seconds. Repaints. */
        void setTimeOffset (double seconds);
        double getTimeOffset() const noexcept               { return timeOffset; }

        /** The selected seconds; an empty range means none. Repaints. */
        void setSelection (juce::Range<double> seconds);
        juce::Range<double> getSelection() const noexcept   { return selection; }

        /** The play cursor in seconds; the bar moves to it. */
        void setCursor (double seconds);
        double getCursor() const noexcept                   { return cursor; }

        CursorBar& getCursorBar() noexcept                  { return cursorBar; }

        /** Puts the cursor bar at x (cursor), 1 pixel wide and as tall as the plot. */
        void placeCursorBar();

        //==============================================================================
        /** Plot width divided by the visible width; at least 1. */
        double getHorizontalZoom() const noexcept           { return horizontalZoom; }

        /** The widest the plot may grow, in pixels: wide enough to put
            samplePixelsAtMostZoom between samples, never less than 2^24 nor
            more than maximumPlotWidthCeiling.
        */
        int getMaximumPlotWidth() const noexcept;

        /** The horizontal zoom at which the plot is getMaximumPlotWidth() wide. */
        double getMaximumHorizontalZoom() const noexcept;

        /** One factor per vertical zoom step: N / N, N / (N - 1) ... N / 1 for N channels. */
        const juce::Array<double>& getVerticalZoomTable() const noexcept { return verticalZoomTable; }
        int getVerticalZoomIndex() const noexcept           { return verticalZoomIndex; }

        /** The height of one channel's lane in pixels; the vertical scroll step. */
        int getLaneHeight() const noexcept                  { return laneHeight; }

        /** The grid's steps, chosen for the width between the margins. */
        const RulerSteps& getGridSteps() const noexcept     { return gridSteps; }

        //==============================================================================
        /** The x of a time, in plot pixels (8 when there is no duration). */
        int timeToX (double seconds) const noexcept;

        /** The time at an x, not clamped; 0 when the plot is 16 pixels or narrower. */
        double xToTime (double x) const noexcept;

        /** The time at an x, clamped to [0, duration], as taken from the mouse. */
        double xToClampedTime (double x) const noexcept;

        /** The x of an output frame of the list, in plot pixels. */
        int frameToX (juce::int64 frame) const noexcept;

        //==============================================================================
        /** The summary shown for a file; null while it is made or when the
            file cannot be read.
        */
        WaveformSummary::Ptr getSummary (const juce::File& file) const;

        /** True for a file of the list whose summary is still awaited. */
        bool isWaitingForSummary (const juce::File& file) const;

        /** The number of files whose waveform the plot keeps. */
        int getNumWaveformFiles() const noexcept            { return (int) waveforms.size(); }

        /** A file of the list was swapped for an identical copy (a temporary
            copy before the first edit): the copy shows the file's waveform,
            without summarising it again. Nothing when the copy already has one.
        */
        void replaceFile (const juce::File& oldFile, const juce::File& newFile);

        /** True when the zoom is closer than the summaries resolve, so that the
            samples themselves are wanted.
        */
        bool wantsSamples() const noexcept;

        /** True when the samples of the whole visible stretch are at hand and drawn. */
        bool isShowingSamples() const noexcept;

        /** True while samples are being read. */
        bool isLoadingSamples() const noexcept              { return sampleLoader.isBusy(); }

        //==============================================================================
        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    private:
        friend class WaveCutListView;

        struct Waveform
        {
            juce::File file;
            WaveformSummary::Ptr summary;
            bool waiting = false;
        };

        void waveformSummaryArrived (const juce::File& file, WaveformSummary::Ptr summary) override;

        void setHorizontalZoom (double factor, double centreTime, bool keepCentre);
        void setVerticalZoomIndex (int index);

        /** Sizes the plot for the zoom and the view's visible size, in place. */
        void layout();

        /** Asks for the visible stretch's samples when they are wanted and not at hand. */
        void updateSamples();
        juce::Range<juce::int64> getVisibleFrames() const noexcept;
        bool samplesCover (juce::Range<juce::int64> frames) const noexcept;

        /** The plot x under the mouse, exact even where floats are not. */
        int mouseX (const juce::MouseEvent& e) const;

        void notifySelectionChanged();
        void paintWaveforms (juce::Graphics& g, juce::Rectangle<int> clip);
        void paintSamples (juce::Graphics& g, juce::Rectangle<int> clip);

        WaveCutListView& owner;
        WaveformSummaryCache& summaries;
        CursorBar cursorBar;

        WaveFormat format;
        WaveCutList cutList;
        juce::int64 totalFrames = 0;
        double duration = 0.0;
        double timeOffset = 0.0;
        juce::Range<double> selection;
        double cursor = 0.0;

        double horizontalZoom = 1.0;
        juce::Array<double> verticalZoomTable;
        int verticalZoomIndex = 0;
        double wheelAccumulator = 0.0;
        int laneHeight = 0;
        RulerSteps gridSteps;

        std::map<juce::String, Waveform> waveforms;     ///< by full path

        WaveformSampleLoader sampleLoader;
        std::shared_ptr<const WaveformSampleLoader::Block> samples;
        int cutListGeneration = 0;
        WaveRange64 requestedFrames;
        int requestedGeneration = -1;

        int mouseDownX = 0;
        bool dragging = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotPane)
    };

    //==============================================================================
    /** The plot never grows wider than this (in pixels), whatever the recording. */
    static constexpr int maximumPlotWidthCeiling = 1 << 30;

    /** ... nor narrower than this at full zoom. */
    static constexpr int maximumPlotWidthFloor = 1 << 24;

    /** Full zoom puts this many pixels between samples, within the limits above. */
    static constexpr int samplePixelsAtMostZoom = 32;

    /** Samples stand this many pixels apart, or more, before each gets a dot. */
    static constexpr double samplePixelsForDots = 6.0;

    /** The view reads the cache and the formats; both must outlive it. */
    WaveCutListView (WaveformSummaryCache& summaries, juce::AudioFormatManager& formats);
    ~WaveCutListView() override;

    //==============================================================================
    /** New document state. reset is true when another recording was loaded:
        the time offset, selection and zoom then start afresh and the old
        waveforms go.
    */
    void setCutList (WaveFormat format, const WaveCutList& list, bool reset);

    /** The seconds shown; empty when there is nothing to show. */
    juce::Range<double> getVisibleTimeRange() const;

    /** Sets the horizontal zoom (clamped to [1, the maximum]); with keepCentre
        the centre time stays where it is on the screen.
    */
    void setHorizontalZoom (double factor, double centreTime, bool keepCentre);

    /** Sets the vertical zoom step (clamped to the table). */
    void setVerticalZoomIndex (int index);

    PlotPane& getPlot() noexcept { return plot; }
    const PlotPane& getPlot() const noexcept { return plot; }

    /** The view's size less the scroll bars' thickness. */
    int getVisibleWidth() const noexcept;
    int getVisibleHeight() const noexcept;

    /** Scrolls up (negative) or down by whole lanes, to a lane boundary. */
    void scrollByLanes (int lanes);

    //==============================================================================
    /** Called when the user moves the cursor (seconds). */
    std::function<void (double seconds)> onCursorMoved;

    /** Called when the user changes the selection (seconds). */
    std::function<void (const juce::Range<double>& seconds)> onSelectionChanged;

    /** Called for a popup-menu click on the plot. */
    std::function<void (const juce::MouseEvent& e)> onContextMenu;

    /** Called when the plot moves or changes size (scrolling, zooming, resizing). */
    std::function<void()> onVisibleAreaChanged;

    //==============================================================================
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void lookAndFeelChanged() override;
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

private:
    /** The look and feel's thumb colour on a bar that can scroll, grey on one that cannot. */
    void updateThumbColours();

    PlotPane plot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCutListView)
};
