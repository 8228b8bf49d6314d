/*
 * Computes the WCAG contrast ratio between two colours and picks the file list's row colours from
 * a component's scheme so that each text reaches a minimum contrast. `of` first makes the list and
 * selection backgrounds opaque. If the selection is too faint against the list, it blends the
 * selection towards the slider thumb colour. It then chooses readable text for each background and
 * tints those texts green for set names. The order matters: selectedText and both tints depend on
 * the final backgrounds.
 */
#include "library/FileListColours.h"

#include <cmath>

namespace
{
    float luminance (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 component)
        {
            const auto v = (float) component / 255.0f;
            // Standard sRGB linearisation: values up to 0.03928 use the straight segment, and
            // higher ones use the 2.4 power curve, so component 255 gives 1.0.
            return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f);
        };

        return 0.2126f * linear (c.getRed()) + 0.7152f * linear (c.getGreen()) + 0.0722f * linear (c.getBlue());
    }

    /** The base colour tinted as far towards green as readability allows. */
    juce::Colour tintedGreen (juce::Colour base, juce::Colour background)
    {
        const juce::Colour greens[] = { juce::Colour (0xff00a040), juce::Colour (0xff90ee90), juce::Colour (0xff006400) };

        // Tries the strongest tint first, stepping down by 0.05 from 0.6, and tries each green in
        // turn at every amount; the first readable result wins, and if none is readable the base
        // comes back untinted.
        for (auto amount = 0.6f; amount > 0.05f; amount -= 0.05f)
            for (auto green : greens)
                if (const auto tinted = base.interpolatedWith (green, amount);
                    FileListColours::contrast (tinted, background) >= FileListColours::minimumTextContrast)
                    return tinted;

        return base;
    }

    /** The colour itself when readable on the background, else black or white, whichever reads better. */
    juce::Colour readableOn (juce::Colour colour, juce::Colour background)
    {
        if (FileListColours::contrast (colour, background) >= FileListColours::minimumTextContrast)
            return colour;

        // Whichever extreme contrasts more with the background wins; on a tie, white is chosen.
        return FileListColours::contrast (juce::Colours::white, background) >= FileListColours::contrast (juce::Colours::black, background)
                 ? juce::Colours::white : juce::Colours::black;
    }
}

float FileListColours::contrast (juce::Colour foreground, juce::Colour background)
{
    // The background is made opaque so that overlaidWith blends a translucent foreground onto a
    // solid colour. Because of max/min, the ratio does not depend on which luminance is larger;
    // for black on white, (1 + 0.05) / (0 + 0.05) gives 21.
    const auto opaqueBackground = background.withAlpha (1.0f);
    const auto a = luminance (opaqueBackground.overlaidWith (foreground));
    const auto b = luminance (opaqueBackground);
    return (std::max (a, b) + 0.05f) / (std::min (a, b) + 0.05f);
}

FileListColours FileListColours::of (const juce::Component& list)
{
    FileListColours c;
    c.background = list.findColour (juce::ListBox::backgroundColourId).withAlpha (1.0f);
    c.text = readableOn (list.findColour (juce::ListBox::textColourId), c.background);

    c.selectedBackground = list.findColour (juce::PopupMenu::highlightedBackgroundColourId).withAlpha (1.0f);

    if (contrast (c.selectedBackground, c.background) < minimumSelectionContrast)
    {
        // Towards the scheme's accent until the selection shows.
        const auto accent = list.findColour (juce::Slider::thumbColourId).withAlpha (1.0f);

        // Blends from 30% accent upwards in 10% steps and stops at the first blend that reaches
        // minimumSelectionContrast; if none does, the strongest blend tried stays.
        for (auto amount = 0.3f; amount <= 1.0f; amount += 0.1f)
        {
            c.selectedBackground = c.background.interpolatedWith (accent, amount);

            if (contrast (c.selectedBackground, c.background) >= minimumSelectionContrast)
                break;
        }
    }

    // Worked out only after selectedBackground is final, because the fallback above may have
    // changed it.
    c.selectedText = readableOn (list.findColour (juce::PopupMenu::highlightedTextColourId), c.selectedBackground);
    c.setText = tintedGreen (c.text, c.background);
    c.selectedSetText = tintedGreen (c.selectedText, c.selectedBackground);
    return c;
}
