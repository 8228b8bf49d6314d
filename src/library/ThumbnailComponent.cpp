#include "library/ThumbnailComponent.h"

#include "library/WaveformPainter.h"

#include <algorithm>

namespace
{
    // The drawing keeps this many pixels free left and right, and one at top and bottom.
    constexpr int sideMargin = 2;
    constexpr int topMargin = 1;

    // The thumbnail keeps a band of list background this high above and below the drawing.
    constexpr int bandHeight = 1;
}

//==============================================================================
void ThumbnailComponent::WaveformDraw::Lane::readSizeAndTime()
{
    size = file.getSize();
    modified = file.getLastModificationTime().toMilliseconds();
}

//==============================================================================
ThumbnailComponent::WaveformDraw::WaveformDraw (WaveformSummaryCache& cache) : summaries (cache)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

ThumbnailComponent::WaveformDraw::~WaveformDraw()
{
    summaries.cancel (*this);
}

void ThumbnailComponent::WaveformDraw::setFiles (const juce::Array<juce::File>& files)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<Lane> newLanes;
    newLanes.reserve ((size_t) files.size());

    for (const auto& file : files)
    {
        Lane lane;
        lane.file = file;
        lane.readSizeAndTime();
        newLanes.push_back (std::move (lane));
    }

    const auto sameAsShown = [] (const Lane& a, const Lane& b)
    {
        return a.file == b.file && a.size == b.size && a.modified == b.modified;
    };

    // The usual case on a refresh of the list: the same files, as they were.
    if (std::equal (newLanes.begin(), newLanes.end(), lanes.begin(), lanes.end(), sameAsShown))
        return;

    // Requests are dropped all at once; those still needed are made again below.
    summaries.cancel (*this);

    for (auto& lane : newLanes)
    {
        const auto old = std::find_if (lanes.begin(), lanes.end(), [&] (const Lane& l) { return sameAsShown (l, lane); });

        if (old != lanes.end() && ! old->waiting)
            lane.summary = old->summary;
        else
            ask (lane);
    }

    lanes = std::move (newLanes);
    repaint();
}

juce::Array<juce::File> ThumbnailComponent::WaveformDraw::getFiles() const
{
    juce::Array<juce::File> files;

    for (const auto& lane : lanes)
        files.add (lane.file);

    return files;
}

int ThumbnailComponent::WaveformDraw::getNumSummariesShown() const noexcept
{
    return (int) std::count_if (lanes.begin(), lanes.end(), [] (const Lane& lane) { return lane.summary != nullptr; });
}

bool ThumbnailComponent::WaveformDraw::isWaiting() const noexcept
{
    return std::any_of (lanes.begin(), lanes.end(), [] (const Lane& lane) { return lane.waiting; });
}

void ThumbnailComponent::WaveformDraw::ask (Lane& lane)
{
    lane.summary = nullptr;
    lane.waiting = false;

    // A file that went away, or that is known not to be audio, stays empty
    // until it changes on disk.
    if (! lane.file.existsAsFile() || summaries.isUnreadable (lane.file))
        return;

    lane.summary = summaries.request (lane.file, *this);
    lane.waiting = lane.summary == nullptr;
}

void ThumbnailComponent::WaveformDraw::waveformSummaryArrived (const juce::File& file, WaveformSummary::Ptr)
{
    auto changed = false;

    for (auto& lane : lanes)
    {
        if (! lane.waiting || lane.file != file)
            continue;

        // The cache keeps what arrived under the file as it was read. Asked
        // again for the file as it is now, it gives that summary at once; a
        // file changed or deleted while it was read is summarised again, or
        // left empty.
        lane.readSizeAndTime();
        ask (lane);
        changed = true;
    }

    if (changed)
        repaint();
}

void ThumbnailComponent::WaveformDraw::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    const auto width = getWidth(), height = getHeight();

    if (lanes.empty() || width < 2 * sideMargin + 1)
        return;

    const auto innerWidth = width - 2 * sideMargin;
    const auto innerHeight = juce::jmax (height, 2 * topMargin) - 2 * topMargin;

    // All lanes share the time scale of the first file that has arrived; the
    // members of a set are equally long.
    const auto first = std::find_if (lanes.begin(), lanes.end(), [] (const Lane& lane)
    {
        return lane.summary != nullptr && lane.summary->getSampleRate() > 0.0;
    });

    if (innerHeight <= 0 || first == lanes.end())
        return;

    const auto seconds = (double) first->summary->getLengthInFrames() / first->summary->getSampleRate();
    const auto numLanes = (int) lanes.size();
    g.setColour (waveColour);

    for (int i = 0; i < numLanes; ++i)
    {
        const auto& summary = lanes[(size_t) i].summary;
        const auto top = topMargin + i * innerHeight / numLanes;
        const auto bottom = topMargin + (i + 1) * innerHeight / numLanes;
        const juce::Rectangle<int> lane (sideMargin, top, innerWidth, bottom - top);

        // The painter draws only the pixel columns inside the clip.
        if (summary != nullptr && g.clipRegionIntersects (lane))
            WaveformPainter::drawChannels (g, lane, *summary, 0.0, seconds * summary->getSampleRate(),
                                           0, summary->getNumChannels());
    }
}

void ThumbnailComponent::WaveformDraw::lookAndFeelChanged()
{
    repaint();
}

//==============================================================================
ThumbnailComponent::ThumbnailComponent (WaveformSummaryCache& cache) : waveformDraw (cache)
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    addAndMakeVisible (waveformDraw);
}

void ThumbnailComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ListBox::backgroundColourId));
}

void ThumbnailComponent::resized()
{
    const auto height = getHeight() < 2 * bandHeight + 1 ? 0 : getHeight() - 2 * bandHeight;
    waveformDraw.setBounds (0, bandHeight, getWidth(), height);
}
