#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The strip at the top of the folder tree that shows the program's name. */
class LogoHeaderPane final : public juce::Component
{
public:
    /** The strip's height in the pane; the preferred width is taken at it. */
    static constexpr int logoHeight = 32;

    LogoHeaderPane();

    /** The logo's width at the strip's height. */
    int getPreferredWidth() const noexcept { return preferredWidth; }

    /** True when the look and feel's window background is dark. */
    bool isDarkScheme() const noexcept { return darkScheme; }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;

private:
    juce::Font logoFont() const;

    int preferredWidth = 0;
    bool darkScheme = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoHeaderPane)
};
