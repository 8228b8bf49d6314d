#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The column of channel numbers beside the waveform. The pane only clips:
    its content is as tall as the plot and is moved along with it by the
    owner, so that every number stays beside its lane.

    Message thread only.
*/
class WaveformChannelHeaderPane final : public juce::Component
{
public:
    /** The labels, stacked in equal heights from the top. */
    class ContentPane final : public juce::Component
    {
    public:
        /** A channel number on a rounded plate of a contrasting colour. */
        class ChannelLabel final : public juce::Label
        {
        public:
            /** A label showing the channel number counted from 1. */
            explicit ChannelLabel (int channelNumber);

            void paint (juce::Graphics& g) override;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelLabel)
        };

        ContentPane();

        /** The labels, channel 1 first. The owner adds and removes them. */
        juce::OwnedArray<ChannelLabel>& getLabels() noexcept { return labels; }

        /** Keeps one label per channel: drops those beyond the count, adds the
            missing ones (with this pane's colour and font, visible), and lays
            them out.
        */
        void setNumChannels (int numChannels);

        /** The colour and font new labels get; they follow the look and feel. */
        juce::Colour getLabelTextColour() const noexcept   { return labelTextColour; }
        juce::Font getLabelFont() const noexcept           { return labelFont; }

        /** Stacks the labels from the top: each gets the width less 4 pixels and
            the height divided by the count.
        */
        void layoutLabels();

        //==============================================================================
        void resized() override;
        void parentSizeChanged() override;
        void lookAndFeelChanged() override;

    private:
        juce::OwnedArray<ChannelLabel> labels;
        juce::Colour labelTextColour;
        juce::Font labelFont;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentPane)
    };

    WaveformChannelHeaderPane();

    ContentPane& getContent() noexcept { return content; }

private:
    ContentPane content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformChannelHeaderPane)
};
