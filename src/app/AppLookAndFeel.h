#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The application's one look and feel: JUCE's V4 look with a choice of four
    colour schemes that can be switched while windows are open, the desktop's
    user-interface typeface, font sizes taken as point sizes, and 3-pixel
    rounded corners on labels, text editors, drawable buttons and tooltips.
    Message thread only.
*/
class AppLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    /** The names of the schemes, in index order, as shown to the user. */
    static const juce::StringArray colourSchemeNames;

    AppLookAndFeel();

    /** The typeface family to use by default: the first of the preferred names
        that is installed, compared without case; empty when none is (JUCE's own
        choice then stays).
    */
    static juce::String chooseTypefaceName (const juce::StringArray& preferred, const juce::StringArray& installed);

    /** The families to prefer, best first: the desktop's user-interface font
        and its sans-serif font for the user's language (asked of fontconfig),
        then the font the set-up installs.
    */
    static juce::StringArray getPreferredTypefaceNames();

    /** Selects a scheme (clamped to 0 to 3), applies it and restyles every
        open window. Writes no setting.
    */
    void setColourScheme (int index);

    /** The scheme a stored "ColourScheme" value asks for: a whole number is
        clamped by setColourScheme; anything else (missing, text) is "Dark".
    */
    static int schemeFromSetting (const juce::String& stored);

    /** The current scheme's index, 0 to 3. */
    int getColourScheme() const noexcept { return colourScheme; }

    /** A table header column: its name in bold, and the sort arrow in the
        header's text colour, so that it shows on a dark header as on a light one.
    */
    void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown, int columnFlags) override;

    //==============================================================================
    // Fonts: the standard heights, as point heights.
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    juce::Font getSidePanelTitleFont (juce::SidePanel&) override;

    //==============================================================================
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    bool isProgressBarOpaque (juce::ProgressBar&) override { return false; }
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** As JUCE's V4 box, but the icon is drawn inside the box, in the column
        the box keeps free for it, instead of a large faint one cut off by the
        box's top and left edges.
    */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;

    /** The corner size of labels, text editors, drawable buttons and tooltips. */
    static constexpr float cornerSize = 3.0f;

private:
    int colourScheme = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppLookAndFeel)
};
