#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The file list's row colours in the current scheme, chosen so that every
    text stays readable: plain and selected rows, and the names of multi-mono
    sets, which are tinted green on both.

    JUCE's schemes give a selection colour that can hardly be told from the
    list's background ("Dark"), and a green-tinted name on a blue selection
    cannot be read ("Light"); so the selection falls back to the scheme's
    accent where it would not show, and the set tint is weakened (or taken
    lighter or darker) until the name keeps a contrast of at least
    minimumTextContrast against its row.
*/
struct FileListColours
{
    juce::Colour background, text, selectedBackground, selectedText, setText, selectedSetText;

    /** The colours for a component (its look and feel's scheme). */
    static FileListColours of (const juce::Component& list);

    /** WCAG contrast ratio of two colours (the first composited on the second
        when it is not opaque): 1 for the same colour, 21 for black on white.
    */
    static float contrast (juce::Colour foreground, juce::Colour background);

    static constexpr float minimumTextContrast = 4.5f;
    static constexpr float minimumSelectionContrast = 1.4f;
};
