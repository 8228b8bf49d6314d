/*
 * Implements the plot inside the waveform view. setCutList copies the list, requests one summary
 * per file from the cache and raises a generation number; sample blocks from the background loader
 * carry the number they were asked with, and only blocks of the current generation are kept or
 * drawn. layout sizes the pane from the zoom and the owner's visible size, and the time, frame and
 * pixel conversions all derive from that width and the duration. paint draws lanes, grid,
 * waveforms (samples when close enough and loaded, summaries otherwise) and the selection; the
 * mouse handlers report cursor and selection through the owner's callbacks.
 */
#include "editor/WaveCutListView.h"

#include "library/WaveformPainter.h"

#include <cmath>
#include <limits>

namespace
{
    // The plot keeps this many pixels free at either side.
    constexpr int margin = 8;

    // A press becomes a drag once the pointer has moved further than this (pixels).
    constexpr int dragThreshold = 2;

    // Alt-wheel zooms by this factor per unit of wheel movement.
    constexpr double wheelZoomBase = 1.1;

    // Shift-Alt-wheel moves the vertical zoom by this many steps per unit of
    // wheel movement: macOS turns the shifted wheel into sideways movement,
    // which it reports in smaller units.
   #if JUCE_MAC
    constexpr double wheelStepsPerUnit = 4.0;
   #else
    constexpr double wheelStepsPerUnit = 2.0;
   #endif

    // The most samples (frames times channels) read for drawing at a time: the
    // visible stretch and half a screen on either side, 32 MB of floats.
    constexpr juce::int64 sampleBudget = 8 * 1024 * 1024;

    // The dots on single samples: their radius in pixels.
    constexpr float sampleDotRadius = 2.0f;

    /** A pixel position as an int, clamped to the range ints hold. */
    int toPixel (double x) noexcept
    {
        // One inside the int range on either side, so that rounding the clamped value cannot step
        // past it: 3e9 becomes INT_MAX - 1.
        constexpr auto lowest = (double) std::numeric_limits<int>::min() + 1.0;
        constexpr auto highest = (double) std::numeric_limits<int>::max() - 1.0;

        // NaN slips through jlimit's comparisons, so it is caught first.
        if (std::isnan (x))
            return 0;

        return (int) std::round (juce::jlimit (lowest, highest, x));
    }
}

//==============================================================================
WaveCutListView::PlotPane::CursorBar::CursorBar()
{
    // Clicks go through the bar to the plot, so a press on the cursor still moves it or starts a
    // selection.
    setInterceptsMouseClicks (false, false);
    setOpaque (true);
}

void WaveCutListView::PlotPane::CursorBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (WaveformViewColours::cursor));
}

//==============================================================================
WaveCutListView::PlotPane::PlotPane (WaveCutListView& ownerView, WaveformSummaryCache& summaryCache,
                                     juce::AudioFormatManager& formats)
    : owner (ownerView),
      summaries (summaryCache),
      sampleLoader (formats)
{
    setOpaque (true);
    addAndMakeVisible (cursorBar);

    // A block whose request id is an older generation belongs to a list since replaced and is
    // dropped.
    sampleLoader.onLoaded = [this] (std::shared_ptr<const WaveformSampleLoader::Block> block)
    {
        if (block->requestId != cutListGeneration)
            return;

        samples = std::move (block);
        repaint();
    };
}

WaveCutListView::PlotPane::~PlotPane()
{
    // The pane is the requester of its pending summaries, so they are withdrawn before it goes.
    summaries.cancel (*this);
}

//==============================================================================
void WaveCutListView::PlotPane::setCutList (WaveFormat newFormat, const WaveCutList& list, bool reset)
{
    JUCE_ASSERT_MESSAGE_THREAD

    format = newFormat;
    cutList = list;
    totalFrames = cutList.getTotalLength();
    // A zero duration is what timeToX, placeCursorBar and paint take as nothing to place or draw.
    duration = format.sampleRate > 0.0 ? (double) totalFrames / format.sampleRate : 0.0;

    // Samples read for the old list may lie elsewhere in the new one.
    ++cutListGeneration;
    // With the generation raised, samples still being read for the old list are dropped on
    // arrival, and requestedGeneration -1 makes updateSamples ask again.
    samples.reset();
    sampleLoader.cancel();
    requestedGeneration = -1;

    // Without reset the known waveforms stay, so files shared with the previous list keep their
    // summaries instead of being requested again.
    if (reset)
    {
        timeOffset = 0.0;
        summaries.cancel (*this);
        waveforms.clear();
    }

    for (const auto& segment : cutList.getSegments())
    {
        if (segment.source == nullptr)
            continue;

        for (const auto& file : segment.source->getFiles())
        {
            const auto path = file.getFullPathName();

            // Each path is entered once; a file already known keeps its summary and waiting state.
            if (waveforms.find (path) != waveforms.end())
                continue;

            auto& waveform = waveforms[path];
            waveform.file = file;
            waveform.summary = summaries.request (file, *this);
            // Waiting only while no summary came and the cache does not mark the file unreadable;
            // an unreadable file stays null and not waiting.
            waveform.waiting = waveform.summary == nullptr && ! summaries.isUnreadable (file);
        }
    }

    gridSteps = chooseRulerSteps (juce::Font(), getWidth() - 2 * margin, duration);

    if (reset)
    {
        const auto numChannels = juce::jmax (0, format.numChannels);
        verticalZoomTable.clearQuick();

        // For 4 channels the table is 1, 4/3, 2, 4: index 0 fits all lanes in the visible height,
        // the last makes one lane fill it.
        for (int remaining = numChannels; remaining >= 1; --remaining)
            verticalZoomTable.add ((double) numChannels / remaining);

        selection = {};
        repaint();
        // setHorizontalZoom lays out with index 0 still unset, and setVerticalZoomIndex lays out
        // again with the new table's first factor.
        setHorizontalZoom (1.0, 0.0, false);
        setVerticalZoomIndex (0);
    }
    else
    {
        // A shorter list may allow less zoom than the plot has.
        layout();
        // The layout keeps the zoom, but the lanes and waveforms drawn are of the new list.
        repaint();
    }

    // The bar's x depends on the width and duration just set, so it is placed after the layout.
    placeCursorBar();
    // After the generation change this asks for the new list's samples when the zoom is close
    // enough.
    updateSamples();
}

void WaveCutListView::PlotPane::setTimeOffset (double seconds)
{
    timeOffset = seconds;
    repaint();
}

void WaveCutListView::PlotPane::setSelection (juce::Range<double> seconds)
{
    selection = seconds;
    repaint();
}

void WaveCutListView::PlotPane::setCursor (double seconds)
{
    cursor = seconds;
    placeCursorBar();
}

void WaveCutListView::PlotPane::placeCursorBar()
{
    // Without a duration the bar sits at 0 rather than at the margin.
    const auto x = duration > 0.0 ? timeToX (cursor) : 0;
    cursorBar.setBounds (x, 0, 1, getHeight());
}

//==============================================================================
int WaveCutListView::PlotPane::getMaximumPlotWidth() const noexcept
{
    // Frames times 32 plus both margins: 48000 frames want 1,536,016 pixels and get the floor
    // 2^24; an hour at 48 kHz (172.8 million frames) wants about 5.5e9 and gets the ceiling 2^30.
    const auto wanted = (double) totalFrames * samplePixelsAtMostZoom + 2 * margin;
    return (int) juce::jlimit ((double) maximumPlotWidthFloor, (double) maximumPlotWidthCeiling, wanted);
}

double WaveCutListView::PlotPane::getMaximumHorizontalZoom() const noexcept
{
    // The inner jmax keeps a zero visible width from dividing by zero; 2^24 pixels over a
    // 1000-pixel view allow a zoom of 16777.216.
    return juce::jmax (1.0, (double) getMaximumPlotWidth() / juce::jmax (1, owner.getVisibleWidth()));
}

void WaveCutListView::PlotPane::setHorizontalZoom (double factor, double centreTime, bool keepCentre)
{
    // The centre time's x with the old width, before layout changes it.
    const auto oldCentreX = timeToX (centreTime);
    const auto oldViewX = owner.getViewPositionX();

    // NaN would pass jlimit unclamped, so it becomes no zoom.
    if (std::isnan (factor))
        factor = 1.0;

    horizontalZoom = juce::jlimit (1.0, getMaximumHorizontalZoom(), factor);
    layout();

    // The view shifts by as far as the centre time moved: with duration 10 and a 1000-pixel view
    // at 0, zoom 1 puts t = 5 at 500 and zoom 2 at 1000, so the view moves by 500.
    if (keepCentre)
        owner.setViewPosition (oldViewX + (timeToX (centreTime) - oldCentreX), owner.getViewPositionY());
}

void WaveCutListView::PlotPane::setVerticalZoomIndex (int index)
{
    // An empty table (no channels) leaves index 0.
    verticalZoomIndex = verticalZoomTable.isEmpty() ? 0 : juce::jlimit (0, verticalZoomTable.size() - 1, index);
    // The wheel's accumulator restarts from the new index, so Shift-Alt-wheel steps on from here
    // without leftover fractions.
    wheelAccumulator = verticalZoomIndex;
    layout();
}

void WaveCutListView::PlotPane::layout()
{
    const auto visibleWidth = owner.getVisibleWidth();
    const auto visibleHeight = owner.getVisibleHeight();

    // The view may have shrunk, or the list, since the zoom was set.
    horizontalZoom = juce::jmin (horizontalZoom, getMaximumHorizontalZoom());

    // toPixel keeps a huge zoom from overflowing the int width.
    const auto width = toPixel (visibleWidth * horizontalZoom);
    const auto factor = verticalZoomTable.isEmpty() ? 1.0 : verticalZoomTable[verticalZoomIndex];
    auto height = visibleHeight;

    if (format.numChannels > 0)
    {
        // Lanes are whole pixels and the plot a whole number of them: factor 2, visible height 301
        // and 3 channels give 602 / 3 = 200 per lane and a plot 600 tall, so lane boundaries fall
        // at multiples of laneHeight.
        laneHeight = juce::roundToInt (factor * visibleHeight) / format.numChannels;
        height = format.numChannels * laneHeight;
    }
    else
    {
        // A zero lane height is what scrollByLanes and scrollBarMoved take as no lanes to stop at.
        laneHeight = 0;
    }

    // A size change brings resized, which places the cursor bar, chooses grid steps and updates
    // the samples.
    setSize (width, height);
}

//==============================================================================
int WaveCutListView::PlotPane::timeToX (double seconds) const noexcept
{
    // The negated test also catches a NaN duration.
    if (! (duration > 0.0))
        return margin;

    // With width 1016 and duration 10, t = 5 gives 1000 × 5 / 10 + 8 = 508.
    return toPixel ((getWidth() - 2 * margin) * seconds / duration) + margin;
}

double WaveCutListView::PlotPane::xToTime (double x) const noexcept
{
    // At 16 pixels or less there is no width between the margins to divide by.
    if (getWidth() <= 2 * margin)
        return 0.0;

    // The inverse of timeToX: x = 508 with width 1016 and duration 10 gives 500 × 10 / 1000 = 5.
    return (x - margin) * duration / (getWidth() - 2 * margin);
}

double WaveCutListView::PlotPane::xToClampedTime (double x) const noexcept
{
    // The upper bound is never below 0, even with a NaN or negative duration.
    return juce::jlimit (0.0, juce::jmax (0.0, duration), xToTime (x));
}

int WaveCutListView::PlotPane::frameToX (juce::int64 frame) const noexcept
{
    if (totalFrames <= 0)
        return margin;

    // Computed in doubles, since a width near 2^30 times a frame count overflows int64.
    return toPixel ((double) (getWidth() - 2 * margin) * (double) frame / (double) totalFrames) + margin;
}

int WaveCutListView::PlotPane::mouseX (const juce::MouseEvent& e) const
{
    // Floats count pixels exactly up to 2^24, so a wider plot takes the
    // pointer's place on the screen (small numbers) and adds the scrolled
    // distance as an integer.
    if (getWidth() <= maximumPlotWidthFloor || getParentComponent() == nullptr)
        return e.x;

    // The pointer is taken in the view's coordinates, the content holder's offset removed and the
    // scroll distance added as an int, so no float ever holds a large plot x.
    const auto onView = owner.getLocalPoint (nullptr, e.source.getScreenPosition());
    return juce::roundToInt (onView.x) - getParentComponent()->getX() + owner.getViewPositionX();
}

//==============================================================================
WaveformSummary::Ptr WaveCutListView::PlotPane::getSummary (const juce::File& file) const
{
    const auto found = waveforms.find (file.getFullPathName());
    // Null for a file the plot does not know.
    return found != waveforms.end() ? found->second.summary : nullptr;
}

bool WaveCutListView::PlotPane::isWaitingForSummary (const juce::File& file) const
{
    const auto found = waveforms.find (file.getFullPathName());
    return found != waveforms.end() && found->second.waiting;
}

void WaveCutListView::PlotPane::replaceFile (const juce::File& oldFile, const juce::File& newFile)
{
    const auto oldPath = oldFile.getFullPathName();
    const auto newPath = newFile.getFullPathName();
    const auto found = waveforms.find (oldPath);

    // Nothing is done for an unknown file or a copy under the same path.
    if (found == waveforms.end() || oldPath == newPath)
        return;

    // The summary is taken before its entry is erased.
    auto summary = found->second.summary;
    waveforms.erase (found);

    // A copy already known keeps its own state; only the old entry goes.
    if (waveforms.find (newPath) != waveforms.end())
        return;

    auto& waveform = waveforms[newPath];
    waveform.file = newFile;

    // The copy holds the same samples; only a file whose summary had not yet
    // come is summarised afresh.
    waveform.summary = summary != nullptr ? summary : summaries.request (newFile, *this);
    waveform.waiting = waveform.summary == nullptr && ! summaries.isUnreadable (newFile);
    repaint();
}

void WaveCutListView::PlotPane::waveformSummaryArrived (const juce::File& file, WaveformSummary::Ptr summary)
{
    const auto found = waveforms.find (file.getFullPathName());

    // A summary for a file no longer in the map, such as one dropped by a reset, is ignored.
    if (found == waveforms.end())
        return;

    found->second.summary = summary;
    found->second.waiting = false;
    // A new summary may be coarser, which changes whether samples are wanted.
    updateSamples();
    repaint();
}

//==============================================================================
bool WaveCutListView::PlotPane::wantsSamples() const noexcept
{
    const auto usableWidth = getWidth() - 2 * margin;

    if (totalFrames <= 0 || usableWidth <= 0 || format.numChannels <= 0)
        return false;

    // The coarsest summary of the list decides: closer than its points the
    // samples show more than it can.
    auto framesPerPoint = WaveformSummary::minFramesPerPoint;

    // Files still without a summary are left out of the choice.
    for (const auto& entry : waveforms)
        if (entry.second.summary != nullptr)
            framesPerPoint = juce::jmax (framesPerPoint, entry.second.summary->getFramesPerPoint());

    const auto framesPerPixel = (double) totalFrames / usableWidth;

    // One million frames over 1000 usable pixels are 1000 frames a pixel, so samples are wanted
    // only if the coarsest summary has more frames per point than that.
    if (framesPerPixel >= framesPerPoint)
        return false;

    // Too far out, the visible stretch would take too long to read.
    const auto visible = getVisibleFrames();
    // Twice the visible stretch, for the half screen added on either side in updateSamples: a
    // stereo list allows at most 2 million visible frames.
    return visible.getLength() * 2 * format.numChannels <= sampleBudget;
}

bool WaveCutListView::PlotPane::isShowingSamples() const noexcept
{
    return wantsSamples() && samplesCover (getVisibleFrames());
}

juce::Range<juce::int64> WaveCutListView::PlotPane::getVisibleFrames() const noexcept
{
    const auto usableWidth = getWidth() - 2 * margin;

    if (totalFrames <= 0 || usableWidth <= 0)
        return {};

    const auto framesPerPixel = (double) totalFrames / usableWidth;
    const auto left = (double) owner.getViewPositionX() - margin;
    const auto right = left + owner.getViewWidth();
    // One frame more on either side, so the line into and out of the visible stretch has both its
    // ends.
    const auto first = (juce::int64) std::floor (left * framesPerPixel) - 1;
    const auto last = (juce::int64) std::ceil (right * framesPerPixel) + 1;
    // Clamped to the list, so a view scrolled past either end gives a shorter or empty range.
    return { juce::jlimit ((juce::int64) 0, totalFrames, first), juce::jlimit ((juce::int64) 0, totalFrames, last) };
}

bool WaveCutListView::PlotPane::samplesCover (juce::Range<juce::int64> frames) const noexcept
{
    // A block counts only if it is of the current list, was read without failure and spans the
    // whole range.
    return samples != nullptr && samples->requestId == cutListGeneration && samples->succeeded
        && samples->range.start <= frames.getStart() && frames.getEnd() <= samples->range.end;
}

void WaveCutListView::PlotPane::updateSamples()
{
    if (! wantsSamples())
    {
        // Far out again: the summaries draw, and the memory goes.
        samples.reset();

        // A pending read is cancelled, since its result would no longer be drawn.
        if (sampleLoader.isBusy())
            sampleLoader.cancel();

        requestedGeneration = -1;
        return;
    }

    const auto visible = getVisibleFrames();

    if (visible.isEmpty() || samplesCover (visible))
        return;

    // A read of the current list already under way for a range that covers the visible one is left
    // to finish.
    if (requestedGeneration == cutListGeneration && sampleLoader.isBusy()
        && requestedFrames.start <= visible.getStart() && visible.getEnd() <= requestedFrames.end)
        return;

    // Half a screen more on either side, so that scrolling a little reads nothing.
    const auto extra = visible.getLength() / 2;
    // Visible frames 1000 to 3000 ask for 0 to 4000; the ends are clamped to the list.
    requestedFrames = { juce::jmax ((juce::int64) 0, visible.getStart() - extra),
                        juce::jmin (totalFrames, visible.getEnd() + extra) };
    requestedGeneration = cutListGeneration;
    // The generation travels as the request id that onLoaded and samplesCover check.
    sampleLoader.request (cutList, format.numChannels, requestedFrames, cutListGeneration);
}

//==============================================================================
void WaveCutListView::PlotPane::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    const auto height = getHeight();
    const auto numLanes = juce::jmax (1, format.numChannels);

    // The plot can be wider than floats count exactly, so everything is drawn
    // relative to the painted area's left edge.
    const juce::Graphics::ScopedSaveState saved (g);
    const auto originX = clip.getX();
    // Coordinates near the clip's left edge stay small, so drawing subtracts originX from every
    // plot x.
    g.setOrigin (originX, 0);
    const auto localClip = clip.withX (0);

    g.setColour (juce::Colour (WaveformViewColours::laneBackground));

    for (int lane = 0; lane < numLanes; ++lane)
    {
        // Integer division spreads leftover pixels over the lanes instead of leaving a gap at the
        // bottom.
        const auto top = lane * height / numLanes;
        const auto bottom = (lane + 1) * height / numLanes;
        g.fillRect (localClip.getX(), top, localClip.getWidth(), bottom - top);
    }

    if (duration > 0.0 && gridSteps.majorStep > 0.0 && gridSteps.minorStep > 0.0)
    {
        // A line wherever the time of day is a whole number of major steps.
        const auto step = gridSteps.majorStep;
        // One pixel beyond the clip on either side, so lines on its edges are not lost; with a
        // time offset of 3600 and a step of 10, the first line is k = 360, at 0 seconds into the
        // list.
        const auto first = (juce::int64) std::ceil ((timeOffset + xToTime (clip.getX() - 1)) / step);
        const auto last = (juce::int64) std::floor ((timeOffset + xToTime (clip.getRight() + 1)) / step);

        // Steps too fine for the pixels would make a loop of millions of lines, so the grid is
        // then left out.
        if (last - first <= clip.getWidth() + 2)
        {
            g.setColour (juce::Colour (WaveformViewColours::grid));

            for (auto k = first; k <= last; ++k)
            {
                const auto x = timeToX ((double) k * step - timeOffset);

                // Rounding can put a line just outside the clip, where it is not drawn.
                if (x >= clip.getX() && x < clip.getRight())
                    g.fillRect (x - originX, 0, 1, height);
            }
        }
    }

    g.setColour (juce::Colour (WaveformViewColours::waveform));

    // The frames under the painted area, found the way getVisibleFrames finds those under the
    // view.
    const auto clipFrames = [this, &clip]() -> juce::Range<juce::int64>
    {
        const auto usableWidth = getWidth() - 2 * margin;

        if (usableWidth <= 0)
            return {};

        const auto framesPerPixel = (double) totalFrames / usableWidth;
        const auto first = (juce::int64) std::floor ((clip.getX() - margin) * framesPerPixel) - 1;
        const auto last = (juce::int64) std::ceil ((clip.getRight() - margin) * framesPerPixel) + 1;
        return { juce::jlimit ((juce::int64) 0, totalFrames, first), juce::jlimit ((juce::int64) 0, totalFrames, last) };
    }();

    // The summaries draw until samples covering the painted area are at hand.
    if (wantsSamples() && samplesCover (clipFrames))
        paintSamples (g, clip);
    else
        paintWaveforms (g, clip);

    // An empty selection, as after a plain press, draws nothing.
    if (selection.getStart() != selection.getEnd())
    {
        const auto left = timeToX (selection.getStart());
        const auto right = timeToX (selection.getEnd());
        // Only the part inside the clip is filled, then shifted to the origin set above.
        const auto area = juce::Rectangle<int>::leftTopRightBottom (left, 0, right, height).getIntersection (clip);

        if (! area.isEmpty())
        {
            g.setColour (juce::Colour (WaveformViewColours::selection));
            g.fillRect (area.translated (-originX, 0));
        }
    }
}

void WaveCutListView::PlotPane::paintWaveforms (juce::Graphics& g, juce::Rectangle<int> clip)
{
    const auto originX = clip.getX();
    const auto height = getHeight();
    juce::int64 start = 0;

    // Segments lie one after another in the output, so each one's start is the previous one's end.
    for (const auto& segment : cutList.getSegments())
    {
        const auto length = segment.getLength();

        if (length <= 0)
            continue;

        const auto end = start + length;
        const auto left = frameToX (start);
        const auto right = frameToX (end);
        start = end;

        // A segment wholly left of the clip is skipped; the first wholly right of it ends the
        // walk.
        if (right <= clip.getX())
            continue;

        if (left >= clip.getRight())
            break;

        // Rounding can make a short segment zero pixels wide.
        if (right <= left || segment.source == nullptr)
            continue;

        // One lane per file: a channel each for a multi-mono set, all of
        // them for a multichannel file.
        const auto& files = segment.source->getFiles();

        for (int i = 0; i < files.size(); ++i)
        {
            const auto summary = getSummary (files.getReference (i));

            // A file without a summary leaves its lane background only.
            if (summary == nullptr)
                continue;

            const auto top = i * height / files.size();
            const auto bottom = (i + 1) * height / files.size();
            const auto area = juce::Rectangle<int>::leftTopRightBottom (left - originX, top, right - originX, bottom);
            // The segment's source frames are drawn, with every channel of the summary in the
            // lane.
            WaveformPainter::drawChannels (g, area, *summary, (double) segment.range.start, (double) segment.range.end,
                                           0, summary->getNumChannels());
        }
    }
}

void WaveCutListView::PlotPane::paintSamples (juce::Graphics& g, juce::Rectangle<int> clip)
{
    // paint calls this only after samplesCover, so samples is not null.
    const auto& block = *samples;
    const auto originX = clip.getX();
    const auto height = getHeight();
    const auto usableWidth = (double) (getWidth() - 2 * margin);
    const auto framesPerPixel = (double) totalFrames / usableWidth;
    // Only channels both the block and the format have are drawn.
    const auto numChannels = juce::jmin (block.samples.getNumChannels(), format.numChannels);
    const auto blockStart = block.range.start;
    const auto blockLast = block.range.end - 1;

    // Positions relative to the painted area's left edge, unrounded.
    const auto frameX = [&] (juce::int64 frame) { return (double) frame / framesPerPixel + margin - originX; };
    // The fractional frame at a pixel's left edge: the inverse of frameX without the origin shift.
    const auto frameAt = [&] (int x) { return (x - margin) * framesPerPixel; };

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto top = (float) (channel * height / numChannels);
        const auto bottom = (float) ((channel + 1) * height / numChannels);
        const auto centre = (top + bottom) * 0.5f;
        const auto halfHeight = (bottom - top) * 0.5f;
        const auto* data = block.samples.getReadPointer (channel);
        // A sample's y, with full scale reaching the lane's edges and louder samples clamped to
        // them: in a lane from 0 to 100, 0.5 lands at 25.
        const auto yOf = [&] (juce::int64 frame) { return juce::jlimit (top, bottom, centre - data[frame - blockStart] * halfHeight); };

        if (framesPerPixel >= 1.0)
        {
            // Several samples on a pixel: the line through them covers what
            // lies between the lowest and highest of them and of the two that
            // lead into and out of the pixel.
            // Whole pixels: JUCE fills a list of integer rectangles many times
            // faster than one of fractional ones.
            juce::RectangleList<int> bars;
            bars.ensureStorageAllocated (clip.getWidth());

            for (int x = clip.getX(); x < clip.getRight(); ++x)
            {
                // From the floor of the pixel's left edge to the ceiling of its right one: at 2.5
                // frames a pixel, x = 10 covers frames 5 to 8.
                const auto first = juce::jmax (blockStart, (juce::int64) std::floor (frameAt (x)));
                const auto last = juce::jmin (blockLast, (juce::int64) std::ceil (frameAt (x + 1)));

                // Pixels outside the block are left blank.
                if (last < first)
                    continue;

                auto y1 = yOf (first), y2 = y1;

                for (auto frame = first + 1; frame <= last; ++frame)
                {
                    const auto y = yOf (frame);
                    y1 = juce::jmin (y1, y);
                    y2 = juce::jmax (y2, y);
                }

                const auto barTop = juce::roundToInt (y1);
                // At least one pixel tall, so a flat stretch still shows.
                bars.addWithoutMerging ({ x - originX, barTop, 1, juce::jmax (1, juce::roundToInt (y2) - barTop) });
            }

            g.fillRectList (bars);
            continue;
        }

        // Samples wider apart than pixels: a line from sample to sample, and a
        // dot on each once there is room for it.
        const auto first = juce::jmax (blockStart, (juce::int64) std::floor (frameAt (clip.getX())) - 1);
        // One frame beyond the painted area on either side, so the lines leaving it are drawn.
        const auto last = juce::jmin (blockLast, (juce::int64) std::ceil (frameAt (clip.getRight())) + 1);

        if (last < first)
            continue;

        // Far outside the painted area positions exceed what the renderer's
        // fixed-point edges hold, so each stretch of the line is cut to a
        // little more than that area.
        const auto left = -2.0 * margin, right = clip.getWidth() + 2.0 * margin;
        juce::Path line;
        // Room for a move and a line for each stretch.
        line.preallocateSpace ((int) (last - first + 1) * 6);

        for (auto frame = first; frame < last; ++frame)
        {
            auto x1 = frameX (frame), x2 = frameX (frame + 1);
            auto y1 = (double) yOf (frame), y2 = (double) yOf (frame + 1);

            // Stretches wholly outside the cut area add nothing.
            if (x2 < left || x1 > right)
                continue;

            if (x1 < left)
            {
                // The y where the stretch crosses the cut edge, by linear interpolation.
                y1 += (y2 - y1) * (left - x1) / (x2 - x1);
                x1 = left;
            }

            if (x2 > right)
            {
                y2 -= (y2 - y1) * (x2 - right) / (x2 - x1);
                x2 = right;
            }

            // Each stretch is its own sub-path, so the cut stretches are not joined across a skip.
            line.startNewSubPath ((float) x1, (float) y1);
            line.lineTo ((float) x2, (float) y2);
        }

        g.strokePath (line, juce::PathStrokeType (1.0f));

        // Pixels between samples are 1 / framesPerPixel: at 0.1 frames a pixel they stand 10 apart
        // and get dots.
        if (1.0 / framesPerPixel < samplePixelsForDots)
            continue;

        for (auto frame = first; frame <= last; ++frame)
            if (const auto x = frameX (frame); x >= left && x <= right)
                g.fillEllipse ((float) x - sampleDotRadius, yOf (frame) - sampleDotRadius,
                               2.0f * sampleDotRadius, 2.0f * sampleDotRadius);
    }
}

void WaveCutListView::PlotPane::resized()
{
    // A new width changes the grid's spacing, the cursor bar's x and the visible frames.
    gridSteps = chooseRulerSteps (juce::Font(), getWidth() - 2 * margin, duration);
    placeCursorBar();
    updateSamples();
}

//==============================================================================
void WaveCutListView::PlotPane::notifySelectionChanged()
{
    if (owner.onSelectionChanged != nullptr)
        owner.onSelectionChanged (selection);
}

void WaveCutListView::PlotPane::mouseDown (const juce::MouseEvent& e)
{
    // A popup-menu click leaves cursor and selection as they are.
    if (e.mods.isPopupMenu())
    {
        if (owner.onContextMenu != nullptr)
            owner.onContextMenu (e);

        return;
    }

    // The press point anchors the drag; a press alone is not a drag yet.
    mouseDownX = mouseX (e);
    dragging = false;
    const auto time = xToClampedTime (mouseDownX);

    if (owner.onCursorMoved != nullptr)
        owner.onCursorMoved (time);

    // An empty selection at the press clears the previous one for the listeners too.
    selection = { time, time };
    notifySelectionChanged();
    repaint();
}

void WaveCutListView::PlotPane::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    const auto x = mouseX (e);

    // Subtracted as int64, since plot x values near the int limits could overflow.
    if (std::abs ((juce::int64) x - mouseDownX) > dragThreshold)
        dragging = true;

    if (! dragging)
        return;

    // Ordered ends, so dragging left selects as dragging right does.
    selection = { xToClampedTime (juce::jmin (x, mouseDownX)), xToClampedTime (juce::jmax (x, mouseDownX)) };
    notifySelectionChanged();
    repaint();

    // Keep the pointer inside the visible width less the margins.
    const auto visibleWidth = owner.getViewWidth() - 2 * margin;
    const auto w = visibleWidth < 1 ? 0 : visibleWidth;
    const auto p = x - margin;
    const auto viewX = owner.getViewPositionX();

    // Past the right margin the view moves so the pointer sits at the visible width less 8; before
    // the left margin, at 8: a 1000-wide view at 0 with the pointer at 1000 moves to 8.
    if (p + margin >= viewX + w + margin)
        owner.setViewPosition (p - w, owner.getViewPositionY());
    else if (p + margin < viewX + margin)
        owner.setViewPosition (p, owner.getViewPositionY());
}

void WaveCutListView::PlotPane::mouseUp (const juce::MouseEvent& e)
{
    // After a plain press the cursor was already moved by mouseDown.
    if (e.mods.isPopupMenu() || ! dragging)
        return;

    dragging = false;

    // The cursor goes to the selection's start.
    if (owner.onCursorMoved != nullptr)
        owner.onCursorMoved (xToClampedTime (juce::jmin (mouseX (e), mouseDownX)));
}

void WaveCutListView::PlotPane::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    // A non-positive or NaN duration selects the empty range at 0.
    selection = { 0.0, juce::jmax (0.0, duration) };
    notifySelectionChanged();
    repaint();
}

void WaveCutListView::PlotPane::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isAltDown() || ! (duration > 0.0))
    {
        // Scrolling is the view's.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // Each unit of wheel movement multiplies the zoom by 1.1; negative movement divides it.
    if (! e.mods.isShiftDown())
    {
        // The time under the pointer stays under it.
        setHorizontalZoom (horizontalZoom * std::pow (wheelZoomBase, (double) wheel.deltaY), xToClampedTime (mouseX (e)), true);
        return;
    }

   #if JUCE_MAC
    // Fractions add up, so slow wheel movement still reaches a step.
    wheelAccumulator += (double) wheel.deltaX * wheelStepsPerUnit;
   #else
    wheelAccumulator += (double) wheel.deltaY * wheelStepsPerUnit;
   #endif

    // From index 0, a movement of 0.3 times 2 steps gives 0.6, which rounds to index 1.
    const auto index = juce::roundToInt (wheelAccumulator);

    if (index != verticalZoomIndex)
        setVerticalZoomIndex (index);
}
