#pragma once

#include "playback/ChannelMixerAudioSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    One column of the mixer window: the controls of one channel of the mixer,
    or of its master.

    From the top: the channel's number ("master" for the master), the mute
    and solo buttons side by side, the pan knob (for the master a button that
    resets every channel) and the gain fader in decibels, -60 dB meaning
    silence. Double-click, or Alt-click, puts the fader or the knob back to
    the channel's default.

    The buttons do not toggle by themselves: a click asks the channel, and
    the strip shows what the channel's change message reports. The strip
    holds its channel by reference count, so it stays valid after the mixer
    has dropped the channel, until the content pane rebuilds its strips.
    Message thread only.
*/
class ChannelMixerStripPane final : public juce::Component,
                                    public juce::ChangeListener
{
public:
    /** The width the content pane gives every strip, in pixels. */
    static constexpr int stripWidth = 48;

    /** A strip for channel index of the mixer, or for its master when index is
        below 0. An index beyond the mixer's channels gives a strip without a
        channel, whose controls do nothing.
    */
    ChannelMixerStripPane (ChannelMixerAudioSource* mixer, int index);
    ~ChannelMixerStripPane() override;

    /** The channel shown; null when the index had none. */
    ChannelMixerAudioSource::Channel* getChannel() const noexcept { return channel.get(); }

    /** True for the master's strip. */
    bool isMasterStrip() const noexcept { return channel != nullptr && channel->getIndex() < 0; }

    juce::Label& getNameLabel() noexcept           { return nameLabel; }
    juce::DrawableButton& getMuteButton() noexcept  { return muteButton; }
    juce::DrawableButton& getSoloButton() noexcept  { return soloButton; }
    juce::DrawableButton& getResetButton() noexcept { return resetButton; }
    juce::Slider& getGainSlider() noexcept          { return gainSlider; }
    juce::Slider& getPanSlider() noexcept           { return panSlider; }

    /** The fader's position for a linear gain: 20 log10 (gain), not below -60. */
    static double gainToDecibels (float gain);

    /** The linear gain for a fader position; 0 at -60 dB and below. */
    static float decibelsToGain (double decibels);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Shows the channel's state on every control, without notification. */
    void updateFromChannel();

    ChannelMixerAudioSource* mixer;
    ChannelMixerAudioSource::Channel::Ptr channel;
    juce::Label nameLabel;
    juce::DrawableButton muteButton { "mute", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton soloButton { "solo", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton resetButton { "reset", juce::DrawableButton::ImageOnButtonBackground };
    juce::Slider gainSlider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
    juce::Slider panSlider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelMixerStripPane)
};
