/*
 * Keeps a row of channel strips in step with a mixer and lays them out. The constructor builds the
 * master's strip and the first set of strips, then listens to the mixer; each change message runs
 * rebuildStrips, which trims stale strips from the end, appends new ones and calls layOutStrips.
 * resized places the master's strip at the right and the viewport to its left before laying the
 * strips out, and layOutStrips ends by recolouring the scroll bar from the container's width
 * against the viewport's.
 */
#include "editor/ChannelMixerContentPane.h"

namespace
{
    constexpr int stripWidth = ChannelMixerStripPane::stripWidth;
}

ChannelMixerContentPane::ChannelMixerContentPane (ChannelMixerAudioSource* mixerToShow)
    : mixer (mixerToShow)
{
    viewport.setViewedComponent (&stripContainer, false);
    viewport.setScrollBarsShown (false, true);
    viewport.getHorizontalScrollBar().setAutoHide (false);
    addAndMakeVisible (viewport);

    // The master's strip must exist before setSize and lookAndFeelChanged, as both reach resized,
    // which places it.
    masterStrip = std::make_unique<ChannelMixerStripPane> (mixer, -1);
    addAndMakeVisible (*masterStrip);

    rebuildStrips();
    setSize (defaultWidth, defaultHeight);
    lookAndFeelChanged();

    // Listening starts only once the strips are built, and the destructor stops it again.
    if (mixer != nullptr)
        mixer->addChangeListener (this);
}

ChannelMixerContentPane::~ChannelMixerContentPane()
{
    if (mixer != nullptr)
        mixer->removeChangeListener (this);
}

//==============================================================================
void ChannelMixerContentPane::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (mixer != nullptr && source == mixer)
        rebuildStrips();
}

void ChannelMixerContentPane::rebuildStrips()
{
    const juce::ReferenceCountedArray<ChannelMixerAudioSource::Channel> noChannels;
    // Without a mixer the reference binds to the empty local array, so every strip is removed.
    const auto& channels = mixer != nullptr ? mixer->getChannels() : noChannels;
    const auto numChannels = channels.size();

    // Strips keep their channel; where the mixer has replaced channels since
    // the last message (removed and added again before it came), the strips
    // from there on are stale and go too.
    auto numKept = juce::jmin (numChannels, strips.size());

    // Example: strips for channels A, B, C against channels A, D, C, E keep only A's strip; B's
    // and C's go and strips for indices 1 to 3 are made.
    for (int i = 0; i < numKept; ++i)
    {
        if (strips.getUnchecked (i)->getChannel() != channels.getObjectPointerUnchecked (i))
        {
            numKept = i;
            break;
        }
    }

    while (strips.size() > numKept)
        strips.removeLast();

    // Each new strip gets strips.size() as its index, the count before the add, which is the
    // channel slot it fills.
    while (strips.size() < numChannels)
        stripContainer.addAndMakeVisible (strips.add (std::make_unique<ChannelMixerStripPane> (mixer, strips.size())));

    layOutStrips();
}

void ChannelMixerContentPane::layOutStrips()
{
    // Strips stop above the horizontal scroll bar, which the viewport keeps shown.
    const auto stripHeight = juce::jmax (getHeight() - viewport.getScrollBarThickness(), 0);

    stripContainer.setSize (strips.size() * stripWidth, stripHeight);

    for (int i = 0; i < strips.size(); ++i)
        strips.getUnchecked (i)->setBounds (stripWidth * i, 0, stripWidth, stripHeight);

    updateScrollBarColour();
}

void ChannelMixerContentPane::updateScrollBarColour()
{
    auto thumb = getLookAndFeel().findColour (juce::ScrollBar::thumbColourId);

    // Example: ten strips make 480 pixels, which fit the 752 left at a width of 800, so the thumb
    // turns grey.
    if (stripContainer.getWidth() <= viewport.getWidth())
        thumb = thumb.withSaturation (0.0f);

    viewport.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumb);
}

//==============================================================================
void ChannelMixerContentPane::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void ChannelMixerContentPane::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto masterWidth = juce::jmin (w, stripWidth);

    masterStrip->setBounds (w - masterWidth, 0, masterWidth, juce::jmax (h - viewport.getScrollBarThickness(), 0));
    // The viewport gets its width before layOutStrips, so the scroll bar's colour is judged
    // against the new width.
    viewport.setBounds (0, 0, w - masterWidth, h);
    layOutStrips();
}

void ChannelMixerContentPane::lookAndFeelChanged()
{
    // The scroll bar's thickness may change with the look and feel.
    resized();
    repaint();
}
