/*
 * Customises JUCE's V4 look and feel for the application. The constructor asks fontconfig, through
 * matchFamily, for the desktop's interface and sans-serif families, picks the first that is
 * installed and sets it as the default sans-serif name, then applies scheme 0. setColourScheme is
 * the one place a scheme is applied: it also recolours toolbar separators and table headers, then
 * restyles every desktop window. The font overrides all go through pointFont, so their heights are
 * used as point sizes. The drawing overrides add rounded corners of cornerSize to labels, text
 * editors, drawable buttons and tooltips, and redraw the alert box with its icon in a left column.
 */
#include "app/AppLookAndFeel.h"

#include <fontconfig/fontconfig.h>

#include <limits>

const juce::StringArray AppLookAndFeel::colourSchemeNames { "Dark", "Midnight", "Grey", "Light" };

namespace
{
    /** A font of the default typeface whose standard height h is taken as points. */
    juce::Font pointFont (float h, int styleFlags = juce::Font::plain)
    {
        // The font is built with the standard height h and then given point height h, so h is used
        // as the point size rather than as the line height. For example, pointFont (14.0f) gives a
        // font whose point height is 14.
        return juce::Font (h, styleFlags).withPointHeight (h);
    }

    /** The family fontconfig gives for a pattern, after the desktop's own rules
        and the user's language (from the locale) are applied; empty when none.
    */
    juce::String matchFamily (const char* patternText)
    {
        juce::String family;
        // The pattern from FcNameParse and the match from FcFontMatch are each destroyed on every
        // path that created them.
        auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> (patternText));

        if (pattern == nullptr)
            return family;

        // Config substitution runs before the default substitution, so the desktop's alias rules
        // are applied before fontconfig fills in its defaults such as the language.
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;

        if (auto* match = FcFontMatch (nullptr, pattern, &result))
        {
            FcChar8* name = nullptr;

            // Only the first family of the match, index 0, is read. It is copied into a
            // juce::String before FcPatternDestroy, because name points into the match's own
            // storage.
            if (FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
                family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));

            FcPatternDestroy (match);
        }

        FcPatternDestroy (pattern);
        return family;
    }
}

AppLookAndFeel::AppLookAndFeel()
{
    // Only the family's name is set, never one typeface: JUCE then finds the
    // bold and italic faces of the family for fonts that ask for them. (Given
    // a typeface, it returns that one face for every style.)
    const auto name = chooseTypefaceName (getPreferredTypefaceNames(), juce::Font::findAllTypefaceNames());

    if (name.isNotEmpty())
        setDefaultSansSerifTypefaceName (name);

    // This applies the Dark scheme and also sets the toolbar and table-header colours that the
    // base constructor does not set.
    setColourScheme (0);
}

int AppLookAndFeel::schemeFromSetting (const juce::String& stored)
{
    const auto text = stored.trim();
    // A leading '-' is stripped only for the digit check. For example, "-2" checks "2" and returns
    // -2, which setColourScheme clamps to 0. A lone "-" leaves nothing to check and gives 0, and
    // "+3" fails the digit check and also gives 0.
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return 0;

    // Too long for an int: only its sign matters to the clamping.
    if (digits.length() > 9)
        return text.startsWithChar ('-') ? 0 : std::numeric_limits<int>::max();

    return text.getIntValue();
}

juce::String AppLookAndFeel::chooseTypefaceName (const juce::StringArray& preferred, const juce::StringArray& installed)
{
    for (const auto& name : preferred)
    {
        // The search ignores case, and the installed spelling is returned, so a preferred "dejavu
        // sans" yields the installed list's "DejaVu Sans". Empty preferred names are skipped even
        // if the installed list holds an empty entry.
        const auto index = installed.indexOf (name, true);

        if (name.isNotEmpty() && index >= 0)
            return installed[index];
    }

    return {};
}

juce::StringArray AppLookAndFeel::getPreferredTypefaceNames()
{
    juce::StringArray names;

    // If FcInit fails, only the bundled family is offered. FcFini is paired only with a successful
    // FcInit.
    if (FcInit() == FcTrue)
    {
        // "system-ui" is the desktop's interface font where fontconfig's rules
        // name one; "sans-serif" is what the desktop shows text in otherwise.
        for (const auto* pattern : { "system-ui", "sans-serif" })
        {
            const auto family = matchFamily (pattern);

            if (family.isNotEmpty())
                names.addIfNotAlreadyThere (family, true);
        }

        // Nothing else in the program asks fontconfig: its caches go again.
        FcFini();
    }

    // Installed by the set-up (fonts-dejavu-core), with every script's common letters.
    names.addIfNotAlreadyThere ("DejaVu Sans", true);
    return names;
}

void AppLookAndFeel::setColourScheme (int index)
{
    // The index is clamped to the range of colourSchemeNames, 0 to 3. For example, 7 becomes 3
    // (Light) and -1 becomes 0 (Dark). The stored index is therefore always valid for
    // getColourScheme.
    colourScheme = juce::jlimit (0, colourSchemeNames.size() - 1, index);

    switch (colourScheme)
    {
        case 1:  LookAndFeel_V4::setColourScheme (getMidnightColourScheme()); break;
        case 2:  LookAndFeel_V4::setColourScheme (getGreyColourScheme()); break;
        case 3:  LookAndFeel_V4::setColourScheme (getLightColourScheme()); break;
        default: LookAndFeel_V4::setColourScheme (getDarkColourScheme()); break;
    }

    // This runs after the base scheme is applied, so findColour returns the new scheme's label
    // text colour.
    setColour (juce::Toolbar::separatorColourId, findColour (juce::Label::textColourId));

    // Table headers (the file list's) follow the scheme; JUCE leaves them light grey in every one.
    const auto& scheme = getCurrentColourScheme();
    using UI = ColourScheme::UIColour;
    setColour (juce::TableHeaderComponent::backgroundColourId, scheme.getUIColour (UI::widgetBackground));
    setColour (juce::TableHeaderComponent::textColourId, scheme.getUIColour (UI::defaultText));
    setColour (juce::TableHeaderComponent::outlineColourId, scheme.getUIColour (UI::outline));
    setColour (juce::TableHeaderComponent::highlightColourId, scheme.getUIColour (UI::highlightedFill));

    auto& desktop = juce::Desktop::getInstance();

    // Windows are walked from the last index down. sendLookAndFeelChange makes each window and its
    // children pick up the colours set above and repaint.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i))
            window->sendLookAndFeelChange();
}

void AppLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                            int /*columnId*/, int width, int height, bool isMouseOver, bool isMouseDown,
                                            int columnFlags)
{
    const auto highlight = header.findColour (juce::TableHeaderComponent::highlightColourId);

    // A pressed column is filled with the full highlight colour, and a hovered one with 62.5% of
    // its alpha. Other columns leave the header's own background showing.
    if (isMouseDown)
        g.fillAll (highlight);
    else if (isMouseOver)
        g.fillAll (highlight.withMultipliedAlpha (0.625f));

    // The text and arrow area is inset 4 pixels on each side horizontally and keeps the full
    // height.
    auto area = juce::Rectangle<int> (width, height).reduced (4, 0);
    const auto textColour = header.findColour (juce::TableHeaderComponent::textColourId);

    if ((columnFlags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        juce::Path sortArrow;
        // The triangle has its base on y = 0 and its apex at -0.8 (pointing up) for a forward
        // sort, or +0.8 (pointing down) otherwise. The scaling transform then maps it into the
        // strip below.
        sortArrow.addTriangle (0.0f, 0.0f,
                               0.5f, (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0 ? -0.8f : 0.8f,
                               1.0f, 0.0f);

        g.setColour (textColour.withMultipliedAlpha (0.6f));
        // removeFromRight takes a strip half the height wide off the text area, so the text is
        // never drawn under the arrow. For example, a 24-pixel header gives a 12-pixel strip,
        // reduced by 2 to an 8 × 20 box, into which the arrow is scaled with its proportions kept.
        g.fillPath (sortArrow, sortArrow.getTransformToScaleToFit (area.removeFromRight (height / 2).reduced (2).toFloat(), true));
    }

    // The column name's point size is half the header height, so a 24-pixel header gets 12-point
    // bold text. drawFittedText is limited to a single line.
    const auto pointHeight = (float) height * 0.5f;
    g.setColour (textColour);
    g.setFont (juce::Font (pointHeight, juce::Font::bold).withPointHeight (pointHeight));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1);
}

//==============================================================================
juce::Font AppLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The size is 60% of the button height, capped at 16. For example, a 20-pixel button gets 12
    // points and a 30-pixel button gets 16 rather than 18.
    return pointFont (juce::jmin (16.0f, (float) buttonHeight * 0.6f));
}

juce::Font AppLookAndFeel::getPopupMenuFont()
{
    return pointFont (14.0f);
}

juce::Font AppLookAndFeel::getMenuBarFont (juce::MenuBarComponent& menuBar, int, const juce::String&)
{
    // The size follows the bar height, so a 24-pixel bar gives 16.8-point menu names.
    return pointFont ((float) menuBar.getHeight() * 0.7f);
}

juce::Font AppLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto font = label.getFont();
    // The label's own font is kept, including its style, but its height is reinterpreted as a
    // point height.
    return font.withPointHeight (font.getHeight());
}

juce::Font AppLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return pointFont (15.0f, juce::Font::bold);
}

juce::Font AppLookAndFeel::getTabButtonFont (juce::TabBarButton&, float height)
{
    return pointFont (height * 0.6f);
}

juce::Font AppLookAndFeel::getSidePanelTitleFont (juce::SidePanel&)
{
    return pointFont (18.0f);
}

//==============================================================================
void AppLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The text size is 75% of the button height, capped at 15. The tick box is 1.1 times that. For
    // example, a 16-pixel button gets 12-point text and a 13.2-pixel box placed 1.4 pixels from
    // the top.
    const auto fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (pointFont (fontSize));

    // Only the text is dimmed here. The tick box's disabled look comes from drawTickBox through
    // the isEnabled argument above.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

void AppLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
                                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::Path corners;
    corners.addRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), cornerSize);
    // The clip is set before the base drawing, so whatever that drawing paints is cut to the
    // rounded corners.
    g.reduceClipRegion (corners);

    LookAndFeel_V2::drawDrawableButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void AppLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));

    // Text editors inside an alert window are drawn as a square fill with a 1-pixel underline in
    // the outline colour. drawTextEditorOutline skips the same case, so these editors have no
    // other border.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        g.fillRect (0, 0, width, height);
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        g.fillRect (0, height - 1, width, 1);
        return;
    }

    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);
}

void AppLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr || ! editor.isEnabled())
        return;

    // The focused outline colour is used only when the editor or one of its children has focus and
    // the editor is editable. A focused read-only editor keeps the plain outline.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // The 0.5 offset and the 1-pixel reduction put the 1-pixel stroke on pixel centres inside the
    // bounds. jmax keeps the size from going negative for a zero-sized editor.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0), cornerSize, 1.0f);
}

void AppLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        // The maximum line count is the text area height divided by the font height, and never
        // less than 1. For example, a 40-pixel area with a 15-pixel font allows 2 lines.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (label.getWidth() - 1, 0), (float) juce::jmax (label.getHeight() - 1, 0),
                            cornerSize, 1.0f);
}

void AppLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    // The rounded background is painted with cornerSize before the V4 drawing of the tooltip's
    // content on top of it.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);

    LookAndFeel_V4::drawTooltip (g, text, width, height);
}

void AppLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    const auto boxCorner = 4.0f;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The 2-pixel outline is centred on the window's edge. The background, clipped and filled one
    // pixel inside, then covers the stroke's inner half.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), boxCorner, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), boxCorner);

    // The box keeps a column of this width left of its text for the icon.
    constexpr int iconColumn = 80;
    auto iconSpaceUsed = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto side = 44.0f;
        // The icon is a 44-pixel square centred in the 80-pixel column, shifted 4 pixels right and
        // 30 pixels down. Its left edge is 40 − 22 + 4 = 22.
        const juce::Rectangle<float> iconArea ((float) iconColumn * 0.5f - side * 0.5f + 4.0f, 30.0f, side, side);

        juce::Path icon;
        char character = '?';
        juce::Colour colour;

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(),
                              iconArea.getX(), iconArea.getBottom());
            icon = icon.createPathWithRoundedCorners (4.0f);
            colour = juce::Colour (0xffff5a1f);
        }
        else
        {
            // Any icon type other than warning or info is drawn as a circle with '?'.
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconArea);
            colour = juce::Colour (0xff00a0aa);
        }

        // The sign is cut out of the shape.
        juce::GlyphArrangement sign;
        // For the warning triangle, the top 30% (13.2 pixels) is dropped so that '!' sits in the
        // wider lower part. The glyph's point size is 60% of the remaining height: 18.48 for '!'
        // and 26.4 for the circle's signs.
        const auto signArea = character == '!' ? iconArea.withTrimmedTop (side * 0.3f) : iconArea;
        sign.addFittedText (pointFont (signArea.getHeight() * 0.6f, juce::Font::bold), juce::String::charToString ((juce::juce_wchar) character),
                            signArea.getX(), signArea.getY(), signArea.getWidth(), signArea.getHeight(), juce::Justification::centred, 1);
        sign.createPath (icon);
        // createPath adds the glyph outlines to the shape's path. With even-odd filling, the
        // overlap becomes a hole, so the box background shows through the sign.
        icon.setUsingNonZeroWinding (false);

        g.setColour (colour);
        g.fillPath (icon);
        iconSpaceUsed = iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text starts 30 pixels down and, when an icon is drawn, 80 pixels to the right. Its
    // height leaves room for the button row plus 20 pixels.
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}
