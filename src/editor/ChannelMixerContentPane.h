#pragma once

#include "editor/ChannelMixerStripPane.h"

/**
    The mixer window's content: one strip per channel of the mixer, side by
    side in a horizontally scrolling view, and the master's strip fixed at
    the right edge.

    The strips follow the mixer: on each of its change messages the strips
    of channels that have gone are removed from the end and strips for new
    channels are added at the end; the strips of channels that stayed are
    kept. The scroll bar's thumb turns grey while every strip fits.
    Message thread only.
*/
class ChannelMixerContentPane final : public juce::Component,
                                      public juce::ChangeListener
{
public:
    /** The size the pane starts with, in pixels. */
    static constexpr int defaultWidth = 800;
    static constexpr int defaultHeight = 320;

    /** The mixer must outlive the pane. */
    explicit ChannelMixerContentPane (ChannelMixerAudioSource* mixer);
    ~ChannelMixerContentPane() override;

    int getNumStrips() const noexcept { return strips.size(); }

    /** The strip of channel index, or null. */
    ChannelMixerStripPane* getStrip (int index) const noexcept { return strips[index]; }

    ChannelMixerStripPane& getMasterStrip() noexcept { return *masterStrip; }
    juce::Component& getStripContainer() noexcept    { return stripContainer; }
    juce::Viewport& getViewport() noexcept            { return viewport; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Brings the strips in line with the mixer's channels, then lays them out. */
    void rebuildStrips();
    void layOutStrips();

    /** Greys the scroll bar's thumb while every strip fits. */
    void updateScrollBarColour();

    ChannelMixerAudioSource* mixer;
    juce::OwnedArray<ChannelMixerStripPane> strips;
    std::unique_ptr<ChannelMixerStripPane> masterStrip;
    juce::Component stripContainer;
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelMixerContentPane)
};
