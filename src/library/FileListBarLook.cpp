/*
 * Draws the shared pieces of the bars above the file list from a component's current colours. The
 * background and its edge lines come from the window background through two integer blends, and
 * the title band uses the darker one. The close icon is parsed from the embedded SVG on each
 * request and recoloured. Nothing is cached, so calling these again after a look-and-feel change
 * picks up the new colours.
 */
#include "library/FileListBarLook.h"

namespace
{
    /** Two round-capped strokes on a 7.9375 square whose faint frame fixes the
        drawing's bounds, so that the strokes keep their margin when fitted.
    */
    constexpr const char* closeIconSvg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="7.9375" height="7.9375" viewBox="0 0 7.9375 7.9375">)"
        R"(<rect x="0.13229" y="0.13229" width="7.6729" height="7.6729" fill="none" stroke="#000" stroke-opacity="0.01" stroke-width="0.26458"/>)"
        R"(<path d="M 2.1167,2.1167 5.8208,5.8208 M 2.1167,5.8208 5.8208,2.1167" fill="none" stroke="#000" stroke-width="0.79375" stroke-linecap="round"/>)"
        R"(</svg>)";

    /** Each channel c becomes 255 - (255 - c) * 10 / 11. */
    juce::Colour lightened (juce::Colour colour)
    {
        // Integer arithmetic truncates: 0 becomes 24 and 255 stays 255.
        const auto channel = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 10 / 11); };
        return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
    }

    /** Each channel c becomes c * 10 / 11. */
    juce::Colour darkened (juce::Colour colour)
    {
        // 255 becomes 231 and 0 stays 0.
        const auto channel = [] (juce::uint8 c) { return (juce::uint8) (c * 10 / 11); };
        return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
    }
}

namespace FileListBarLook
{
    TitleLabel::TitleLabel()
    {
        setJustificationType (juce::Justification::centred);
    }

    void TitleLabel::paint (juce::Graphics& g)
    {
        g.fillAll (darkened (findColour (juce::ResizableWindow::backgroundColourId)));

        // While editing, the label's editor shows the text, so only the band is drawn.
        if (isBeingEdited())
            return;

        g.setColour (findColour (juce::Label::textColourId));
        g.setFont (getFont().boldened());
        g.drawFittedText (getText(), getBorderSize().subtractedFrom (getLocalBounds()), getJustificationType(),
                          1, getMinimumHorizontalScale());
    }

    void paintBarBackground (juce::Component& bar, juce::Graphics& g)
    {
        const auto background = bar.findColour (juce::ResizableWindow::backgroundColourId);
        g.fillAll (background);

        g.setColour (lightened (background));
        // One-pixel lines along the top and bottom rows.
        g.fillRect (0, 0, bar.getWidth(), 1);

        g.setColour (darkened (background));
        g.fillRect (0, bar.getHeight() - 1, bar.getWidth(), 1);
    }

    std::unique_ptr<juce::Drawable> createCloseIcon (juce::Colour colour)
    {
        const auto svg = juce::parseXML (closeIconSvg);
        // Null when the SVG cannot be parsed or turned into a drawable.
        auto drawable = svg != nullptr ? juce::Drawable::createFromSVG (*svg) : nullptr;

        // The SVG strokes are black so that replaceColour can swap them for the wanted colour.
        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::black, colour);

        return drawable;
    }

    std::unique_ptr<juce::Drawable> createCloseIconFor (const juce::Component& bar)
    {
        return createCloseIcon (bar.findColour (juce::DrawableButton::textColourId));
    }

    juce::Font smallFont()
    {
        const juce::Font font;
        // For example, a height of 14 becomes 9.8.
        return font.withHeight (font.getHeight() * 0.7f);
    }
}
