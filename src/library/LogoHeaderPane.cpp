#include "library/LogoHeaderPane.h"

LogoHeaderPane::LogoHeaderPane()
{
    setInterceptsMouseClicks (false, false);
    lookAndFeelChanged();
}

juce::Font LogoHeaderPane::logoFont() const
{
    return juce::Font (20.0f, juce::Font::bold);
}

void LogoHeaderPane::lookAndFeelChanged()
{
    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto largest = juce::jmax (background.getRed(), background.getGreen(), background.getBlue());
    const auto smallest = juce::jmin (background.getRed(), background.getGreen(), background.getBlue());
    darkScheme = ((float) largest + (float) smallest) / 2.0f / 255.0f < 0.5f;

    // The logo is the program's name set in a bold face, with a margin on each side.
    preferredWidth = juce::roundToInt (logoFont().getStringWidthFloat ("Varnix Wavebay")) + 16;
    repaint();
}

void LogoHeaderPane::paint (juce::Graphics& g)
{
    g.fillAll (darkScheme ? juce::Colours::black : juce::Colours::white);
    g.setColour (darkScheme ? juce::Colours::white : juce::Colours::black);

    // Shrinks with the strip so that the name keeps its proportions.
    auto font = logoFont();
    const auto scale = juce::jmin (1.0f, (float) getWidth() / (float) juce::jmax (1, preferredWidth),
                                   (float) getHeight() / (float) logoHeight);
    font.setHeight (juce::jmax (1.0f, font.getHeight() * scale));
    g.setFont (font);
    g.drawText ("Varnix Wavebay", getLocalBounds(), juce::Justification::centred, false);
}
