#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The application's one look and feel: JUCE's V4 look with a choice of four
    colour schemes that can be switched while windows are open.
    Message thread only.
*/
class AppLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    /** The names of the schemes, in index order, as shown to the user. */
    static const juce::StringArray colourSchemeNames;

    AppLookAndFeel();

    /** Selects a scheme (clamped to 0 to 3), applies it and restyles every
        open window. Writes no setting.
    */
    void setColourScheme (int index);

    /** The current scheme's index, 0 to 3. */
    int getColourScheme() const noexcept { return colourScheme; }

    /** A table header column: its name in bold, and the sort arrow in the
        header's text colour, so that it shows on a dark header as on a light one.
    */
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

private:
    int colourScheme = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppLookAndFeel)
};
