/*
 * Keeps a column of numbered labels, one per channel, stacked from the top in equal slices of the
 * content's height. setNumChannels trims or extends the owned labels and lays them out again.
 * Resizes re-run the layout, and look-and-feel changes restyle every label from the colour and
 * font cached on the content. The content follows its parent's width but keeps its own height,
 * which the owner sets.
 */
#include "editor/WaveformChannelHeaderPane.h"

namespace
{
    // Pixels left free at the right of every label.
    constexpr int labelRightGap = 4;

    // The labels' text: the default font at three quarters of its height, in a
    // colour half-way between the window's background and the labels' text.
    constexpr float fontShare = 0.75f;
    constexpr float textColourMix = 0.5f;

    // The plate: inset by a pixel, corners rounded by 3, in the text colour
    // turned well toward its contrast.
    constexpr float plateInset = 1.0f;
    constexpr float plateCorner = 3.0f;
    constexpr float plateContrast = 0.75f;
}

//==============================================================================
WaveformChannelHeaderPane::ContentPane::ChannelLabel::ChannelLabel (int channelNumber)
    : juce::Label ({}, juce::String::formatted ("%d", channelNumber))
{
}

void WaveformChannelHeaderPane::ContentPane::ChannelLabel::paint (juce::Graphics& g)
{
    // The plate is filled before Label::paint so the number is drawn on top of it.
    g.setColour (findColour (juce::Label::textColourId).contrasting (plateContrast));
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (plateInset), plateCorner);
    juce::Label::paint (g);
}

//==============================================================================
WaveformChannelHeaderPane::ContentPane::ContentPane()
{
    // Fills labelTextColour and labelFont before any label exists, so the first labels
    // setNumChannels creates get the look-and-feel styling rather than default-constructed values.
    lookAndFeelChanged();
}

void WaveformChannelHeaderPane::ContentPane::setNumChannels (int numChannels)
{
    // A negative count is treated as zero, which removes every label.
    numChannels = juce::jmax (0, numChannels);

    while (labels.size() > numChannels)
        labels.removeLast();

    while (labels.size() < numChannels)
    {
        // The new label's number is the count before adding plus one: with two labels present it
        // is 3, so channels count from 1.
        auto* label = labels.add (std::make_unique<ChannelLabel> (labels.size() + 1));
        label->setColour (juce::Label::textColourId, labelTextColour);
        label->setFont (labelFont);
        addAndMakeVisible (label);
    }

    layoutLabels();
}

void WaveformChannelHeaderPane::ContentPane::layoutLabels()
{
    if (labels.isEmpty())
        return;

    // A pane narrower than the gap gets zero-width labels instead of a negative width.
    const auto width = juce::jmax (0, getWidth() - labelRightGap);
    // Integer division: a height of 100 with 3 labels gives 33 each, leaving 1 pixel free at the
    // bottom.
    const auto height = getHeight() / labels.size();

    for (int i = 0; i < labels.size(); ++i)
        labels.getUnchecked (i)->setBounds (0, i * height, width, height);
}

void WaveformChannelHeaderPane::ContentPane::resized()
{
    layoutLabels();
}

void WaveformChannelHeaderPane::ContentPane::parentSizeChanged()
{
    // Only the width follows the parent; the height stays as the owner set it.
    if (auto* parent = getParentComponent())
        setSize (parent->getWidth(), getHeight());
}

void WaveformChannelHeaderPane::ContentPane::lookAndFeelChanged()
{
    auto& lf = getLookAndFeel();
    labelTextColour = lf.findColour (juce::ResizableWindow::backgroundColourId)
                          .interpolatedWith (lf.findColour (juce::Label::textColourId), textColourMix);
    labelFont = juce::Font().withHeight (juce::Font().getHeight() * fontShare);

    for (auto* label : labels)
    {
        label->setColour (juce::Label::textColourId, labelTextColour);
        label->setFont (labelFont);
    }
}

//==============================================================================
WaveformChannelHeaderPane::WaveformChannelHeaderPane()
{
    addAndMakeVisible (content);
}
