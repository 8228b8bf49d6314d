#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    The artwork of the player pane's toolbar buttons: SVG line drawings on a
    square of 8 units, in black.

    Each text below is the elements of one drawing. Their style is a
    placeholder: %LINE% for lines always drawn in the line colour, %STATE% for
    lines that are lit (WCLToolbarIcons::litColour) in the ticked variant of
    an icon and drawn in the line colour otherwise. Only icons with %STATE%
    lines have a ticked variant. createIcon puts the elements on the square,
    which is not drawn but fixes the icon's bounds, so that every icon keeps
    its size and place when it is fitted to a button.
*/
namespace WCLToolbarIcons
{
    /** The colour of the lines that show a ticked state (#00c080). */
    inline const juce::Colour litColour { 0xff00c080 };

    /** True when the icon has lines that show a ticked state. */
    bool hasTickedVariant (const char* svgText);

    /** Builds an icon from one of the texts below, its black lines drawn in
        lineColour and, when ticked, its %STATE% lines in litColour. Null when
        the text does not parse (a programmer's error). Message thread only.
    */
    std::unique_ptr<juce::Drawable> createIcon (const char* svgText, juce::Colour lineColour, bool ticked);

    //==============================================================================
    // Edit toolbar
    extern const char* const cut;
    extern const char* const copy;
    extern const char* const paste;
    extern const char* const deleteSelection;

    // Tools toolbar
    extern const char* const pick;
    extern const char* const mute;
    extern const char* const timePreservedTrim;
    extern const char* const fadeIn;
    extern const char* const fadeOut;
    extern const char* const normalize;
    extern const char* const mixer;

    // Transport toolbar; the last five have ticked variants.
    extern const char* const rewind;
    extern const char* const goToEnd;
    extern const char* const save;
    extern const char* const saveAs;
    extern const char* const undo;
    extern const char* const redo;
    extern const char* const playStop;
    extern const char* const loop;
    extern const char* const selectModeInactive;
    extern const char* const selectModeClickToLoad;
    extern const char* const selectModeClickToPlay;
}
