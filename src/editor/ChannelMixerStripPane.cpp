/*
 * Builds one mixer column's controls, wires each to its channel and mirrors the channel back onto
 * them. The constructor picks the channel (the master for a negative index) and sets up buttons
 * and sliders whose callbacks ask the channel to change. It then calls updateFromChannel and
 * starts listening; each change message from the channel runs updateFromChannel again, which sets
 * the controls without notification so that no callback echoes the change back. The fader works in
 * decibels through gainToDecibels and decibelsToGain, and lookAndFeelChanged recolours the letter
 * icons.
 */
#include "editor/ChannelMixerStripPane.h"

namespace
{
    // The fader's range in decibels; its bottom means silence.
    constexpr double minimumDecibels = -60.0;
    constexpr double maximumDecibels = 0.0;

    // Heights of the name row and the button row, the widest a button gets,
    // and the height of the knob's (or reset button's) row.
    constexpr int labelHeight = 20;
    constexpr int buttonRowHeight = 24;
    constexpr int maxButtonWidth = 24;
    constexpr int knobHeight = 48;

    // Room kept free below the fader, and the least room left for it below the
    // knob before it gets any height.
    constexpr int faderBottomGap = 20;
    constexpr int minimumFaderRoom = 21;

    constexpr int resetButtonWidth = 36;
    constexpr int resetButtonHeight = 24;

    const auto muteOnColour = juce::Colour (0xffffa500); // orange
    const auto soloOnColour = juce::Colour (0xff00ff00); // green

    // The strips' edges: a light line on the left, a dark one on the right.
    constexpr juce::uint8 edgeAlpha = 0x40;

    // The master's strip is the background darkened by this share toward black.
    constexpr float masterDarkening = 0.1f;

    // The letters are stroked in black on a frame whose faint outline fixes
    // the drawing's bounds, so that every letter keeps its place and size.
    constexpr const char* letterStyle =
        R"(fill="none" stroke="#000" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round")";

    // The %STYLE% marks in this and the next two icons are replaced by letterStyle in createIcon
    // before parsing.
    constexpr const char* muteIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12" viewBox="0 0 12 12">)"
        R"(<rect x="0.1" y="0.1" width="11.8" height="11.8" fill="none" stroke="#000" stroke-opacity="0.01" stroke-width="0.2"/>)"
        R"(<path d="M 2.5,10 V 2 L 6,7 L 9.5,2 V 10" %STYLE%/>)"
        R"(</svg>)";

    constexpr const char* soloIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12" viewBox="0 0 12 12">)"
        R"(<rect x="0.1" y="0.1" width="11.8" height="11.8" fill="none" stroke="#000" stroke-opacity="0.01" stroke-width="0.2"/>)"
        R"(<path d="M 9,3.3 C 8.4,2.4 7.3,2 6,2 C 4.3,2 3,2.9 3,4.1 C 3,5.4 4.3,5.8 6,6.1 C 7.8,6.4 9,6.9 9,8.1 )"
        R"(C 9,9.3 7.7,10 6,10 C 4.6,10 3.4,9.5 2.8,8.6" %STYLE%/>)"
        R"(</svg>)";

    constexpr const char* resetIcon =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="12" viewBox="0 0 24 12">)"
        R"(<rect x="0.1" y="0.1" width="23.8" height="11.8" fill="none" stroke="#000" stroke-opacity="0.01" stroke-width="0.2"/>)"
        R"(<path d="M 1.5,10 V 2 H 4.5 C 6,2 7,2.9 7,4.2 C 7,5.5 6,6.4 4.5,6.4 H 1.5 M 4.6,6.4 L 7.2,10" %STYLE%/>)"
        R"(<path d="M 15.2,3.3 C 14.6,2.4 13.5,2 12.2,2 C 10.5,2 9.2,2.9 9.2,4.1 C 9.2,5.4 10.5,5.8 12.2,6.1 )"
        R"(C 14,6.4 15.2,6.9 15.2,8.1 C 15.2,9.3 13.9,10 12.2,10 C 10.8,10 9.6,9.5 9,8.6" %STYLE%/>)"
        R"(<path d="M 16.8,2 H 22.8 M 19.8,2 V 10" %STYLE%/>)"
        R"(</svg>)";

    std::unique_ptr<juce::Drawable> createIcon (const char* svgText, juce::Colour colour)
    {
        // A text that fails to parse gives a null drawable.
        const auto svg = juce::parseXML (juce::String (svgText).replace ("%STYLE%", letterStyle));
        auto drawable = svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;

        // The icons are drawn in black, so black is swapped for the requested colour; a black
        // request needs no swap.
        if (drawable != nullptr && colour != juce::Colours::black)
            drawable->replaceColour (juce::Colours::black, colour);

        return drawable;
    }

    void setIcon (juce::DrawableButton& button, const char* svgText, juce::Colour colour)
    {
        const auto icon = createIcon (svgText, colour);
        button.setImages (icon.get());
    }
}

//==============================================================================
ChannelMixerStripPane::ChannelMixerStripPane (ChannelMixerAudioSource* mixerToUse, int index)
    : mixer (mixerToUse)
{
    if (mixer != nullptr)
        channel = index < 0 ? mixer->getMasterChannel() : mixer->getChannels()[index];

    // The label and the controls follow index here, whereas isMasterStrip asks the channel's own
    // index.
    const auto master = index < 0;

    nameLabel.setText (master ? juce::String ("master") : juce::String (index + 1), juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    // "master" fits the strip's width, squeezed a little rather than cut.
    nameLabel.setBorderSize ({ 1, 1, 1, 1 });
    nameLabel.setMinimumHorizontalScale (0.5f);
    addAndMakeVisible (nameLabel);

    const auto setUpButton = [this] (juce::DrawableButton& button, const juce::String& text, const juce::String& tooltip)
    {
        button.setButtonText (text);
        button.setTooltip (tooltip);
        addAndMakeVisible (button);
    };

    setUpButton (muteButton, "m", "mute");
    muteButton.setColour (juce::TextButton::buttonOnColourId, muteOnColour);
    // The toggle state shows the channel's current state, so a click asks for its opposite; the
    // button changes only when the channel's change message reaches updateFromChannel.
    muteButton.onClick = [this]
    {
        if (channel != nullptr)
            channel->setMuted (! muteButton.getToggleState());
    };

    setUpButton (soloButton, "s", "solo");
    soloButton.setColour (juce::TextButton::buttonOnColourId, soloOnColour);
    soloButton.onClick = [this]
    {
        if (channel != nullptr)
            channel->setSoloed (! soloButton.getToggleState());
    };

    if (master)
    {
        setUpButton (resetButton, "rst", "reset");
        resetButton.onClick = [this]
        {
            if (mixer != nullptr)
                mixer->reset (false);
        };
    }

    // The fader's bottom, -60 dB, maps to a gain of 0 through decibelsToGain.
    gainSlider.setRange (minimumDecibels, maximumDecibels, 0.0);
    gainSlider.onValueChange = [this]
    {
        if (channel != nullptr)
            channel->setGain (decibelsToGain (gainSlider.getValue()));
    };
    addAndMakeVisible (gainSlider);

    if (! master)
    {
        // The pan runs from -1 to 1 and reaches the channel as a float.
        panSlider.setRange (-1.0, 1.0, 0.0);
        panSlider.onValueChange = [this]
        {
            if (channel != nullptr)
                channel->setPan ((float) panSlider.getValue());
        };
        addAndMakeVisible (panSlider);
    }

    updateFromChannel();
    lookAndFeelChanged();

    // A strip without a channel is disabled, so its controls take no clicks.
    if (channel != nullptr)
        channel->addChangeListener (this);
    else
        setEnabled (false);
}

ChannelMixerStripPane::~ChannelMixerStripPane()
{
    // The listener added in the constructor is removed while the channel, held by reference count,
    // is still alive.
    if (channel != nullptr)
        channel->removeChangeListener (this);
}

//==============================================================================
double ChannelMixerStripPane::gainToDecibels (float gain)
{
    // Example: a gain of 0.5 gives about -6.02 dB; 0.0005 gives about -66 dB and is raised to -60;
    // zero and negative gains give -60 without taking a logarithm.
    return gain > 0.0f ? juce::jmax (minimumDecibels, 20.0 * std::log10 ((double) gain)) : minimumDecibels;
}

float ChannelMixerStripPane::decibelsToGain (double decibels)
{
    // Example: -6 dB gives 10 to the power -0.3, about 0.501; -60 dB and anything below give
    // exactly 0, so the fader's bottom is silence.
    return decibels > minimumDecibels ? (float) std::pow (10.0, decibels * 0.05) : 0.0f;
}

void ChannelMixerStripPane::updateFromChannel()
{
    if (channel == nullptr)
        return;

    // Setting without notification keeps this from sending the shown state back to the channel.
    muteButton.setToggleState (channel->isMuted(), juce::dontSendNotification);
    soloButton.setToggleState (channel->isSoloed(), juce::dontSendNotification);

    // The defaults follow the mixer (a stereo pair's pans differ from the
    // centre), so the way back to them is renewed with every change.
    gainSlider.setDoubleClickReturnValue (true, gainToDecibels (channel->getDefaultGain()));
    gainSlider.setValue (gainToDecibels (channel->getGain()), juce::dontSendNotification);

    // The master has no pan knob, so its pan is neither shown nor given a default.
    if (! isMasterStrip())
    {
        panSlider.setDoubleClickReturnValue (true, (double) channel->getDefaultPan());
        panSlider.setValue ((double) channel->getPan(), juce::dontSendNotification);
    }
}

void ChannelMixerStripPane::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (channel != nullptr && source == channel.get())
        updateFromChannel();
}

//==============================================================================
void ChannelMixerStripPane::paint (juce::Graphics& g)
{
    auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    // Example: with masterDarkening at 0.1 the master's background is ninety percent the window
    // colour and ten percent black.
    if (isMasterStrip())
        background = background.interpolatedWith (juce::Colours::black, masterDarkening);

    g.fillAll (background);

    const auto height = (float) getHeight();
    g.setColour (juce::Colours::white.withAlpha (edgeAlpha));
    g.drawVerticalLine (0, 0.0f, height);
    g.setColour (juce::Colours::black.withAlpha (edgeAlpha));
    g.drawVerticalLine (getWidth() - 1, 0.0f, height);
}

void ChannelMixerStripPane::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Rows take their height from the top down, each clipped to what is left. Example: 48 by 320
    // gives a label of 20, a button row of 24, a 48-pixel knob row from y 44, and r of 276,
    // leaving 228 below the knob.
    const auto lh = juce::jmin (h, labelHeight);
    const auto c = juce::jmin (h - lh, buttonRowHeight);
    const auto bw = juce::jmin (w, maxButtonWidth);
    const auto r = h - lh - c;
    const auto m = juce::jmin (r, knobHeight);

    // Each button keeps a one-pixel gap on every side.
    nameLabel.setBounds (0, 0, w, lh);
    // The jmax with 2 keeps sizes from going below zero once the two-pixel gap is taken on tiny
    // strips; at width 48 mute sits at x 1 and solo at x 25, both 22 pixels square.
    muteButton.setBounds (1, lh + 1, juce::jmax (bw, 2) - 2, juce::jmax (c, 2) - 2);
    soloButton.setBounds (bw + 1, lh + 1, juce::jmax (juce::jmin (w - bw, maxButtonWidth), 2) - 2, juce::jmax (c, 2) - 2);

    if (isMasterStrip())
        resetButton.setBounds ((w - resetButtonWidth) / 2, lh + c + (m - resetButtonHeight) / 2, resetButtonWidth, resetButtonHeight);
    else
        panSlider.setBounds (0, lh + c, w, m);

    // Under 21 pixels left below the knob gives the fader no height; otherwise 20 pixels stay free
    // below it, so 228 left gives a fader of 208.
    gainSlider.setBounds (0, lh + c + m, w, r - m < minimumFaderRoom ? 0 : r - m - faderBottomGap);
}

void ChannelMixerStripPane::lookAndFeelChanged()
{
    const auto iconColour = getLookAndFeel().findColour (juce::TextButton::textColourOffId);

    setIcon (muteButton, muteIcon, iconColour);
    setIcon (soloButton, soloIcon, iconColour);
    // The reset button gets its icon on every strip, though only the master's strip shows it.
    setIcon (resetButton, resetIcon, iconColour);
    repaint();
}
