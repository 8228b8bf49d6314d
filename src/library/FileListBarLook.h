#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    What the two bars above the file list share: their background with its
    light top and dark bottom edge, their bold title band, the × of their close
    buttons and the small type of their texts. Message thread only.
*/
namespace FileListBarLook
{
    /** A bar's title, drawn in bold type on a slightly darker band. */
    class TitleLabel final : public juce::Label
    {
    public:
        TitleLabel();
        void paint (juce::Graphics& g) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleLabel)
    };

    /** Fills a bar with the window background, a lighter line along its top
        and a darker one along its bottom.
    */
    void paintBarBackground (juce::Component& bar, juce::Graphics& g);

    /** The × of a close button in the given colour: two round-capped strokes. */
    std::unique_ptr<juce::Drawable> createCloseIcon (juce::Colour colour);

    /** The × of a bar's close button, in the colour of button texts where the
        bar is (not the "on" text colour, which is white in the light scheme
        too and would vanish on its near-white bar).
    */
    std::unique_ptr<juce::Drawable> createCloseIconFor (const juce::Component& bar);

    /** The default font at 0.7 of its height. */
    juce::Font smallFont();
}
