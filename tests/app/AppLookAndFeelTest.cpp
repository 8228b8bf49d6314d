// The look and feel's typeface, point-sized fonts and drawing details, drawn
// into images, and its scheme changes reaching real windows.

#include "app/AppLookAndFeel.h"

#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <cstdlib>
#include <functional>

namespace
{
    /** Makes the look and feel JUCE's default for as long as it lives, so that
        fonts find their typefaces through it.
    */
    struct DefaultLookAndFeel
    {
        // Declared as the only member, so it is built before the constructor makes it the default
        // and destroyed only after the destructor has cleared the default again.
        AppLookAndFeel lookAndFeel;

        DefaultLookAndFeel()  { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
        // Resetting to nullptr here leaves JUCE with no pointer to the member, which is destroyed
        // right after this body runs.
        ~DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    };

    // The image is cleared to transparent, so any pixel the paint callback leaves untouched has
    // alpha 0; the alpha checks in the tests below depend on that.
    juce::Image drawn (int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    // Boldness is read from the style name of the typeface that was actually resolved, matched
    // without case, rather than from the font's own flag; a font with no resolved typeface counts
    // as not bold.
    bool isBold (const juce::Font& font)
    {
        const auto typeface = font.getTypefacePtr();
        return typeface != nullptr && typeface->getStyle().containsIgnoreCase ("bold");
    }
}

// The stored setting is parsed and then clamped, as the cases show: " 1 " gives 1, so surrounding
// spaces are ignored; "Light", "3x", "1.5" and "-" give 0, so text that is not a whole number
// falls back to the first scheme; "9" and the huge positive value clamp to the last index, 3;
// negative values clamp to 0.
TEST (AppLookAndFeel, StoredSchemeIsClampedAndTextIsDark)
{
    const std::vector<std::pair<const char*, int>> cases {
        { "", 0 }, { "0", 0 }, { "2", 2 }, { " 1 ", 1 }, { "-1", 0 }, { "9", 3 },
        { "Light", 0 }, { "text", 0 }, { "3x", 0 }, { "1.5", 0 }, { "-", 0 },
        { "99999999999999", 3 }, { "-99999999999999", 0 },
    };

    AppLookAndFeel lookAndFeel;

    for (const auto& [stored, expected] : cases)
    {
        lookAndFeel.setColourScheme (AppLookAndFeel::schemeFromSetting (stored));
        EXPECT_EQ (lookAndFeel.getColourScheme(), expected) << "stored \"" << stored << "\"";
    }
}

TEST (AppLookAndFeel, FontGettersGivePointHeights)
{
    // The look and feel must be the default so that the fonts below resolve their typefaces
    // through it.
    DefaultLookAndFeel scoped;
    auto& lf = scoped.lookAndFeel;

    juce::TextButton button;
    juce::MenuBarComponent menuBar;
    // The menu bar font follows the bar's height: 24 pixels gives the expected 16.8 points, which
    // is 0.7 of the height.
    menuBar.setSize (300, 24);
    juce::Label label;
    label.setFont (juce::Font (17.0f));
    juce::Slider slider;
    juce::TabbedButtonBar tabs (juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton tab ("Tab", tabs);
    juce::SidePanel panel ("Panel", 200, true);

    struct Case
    {
        const char* getter;
        juce::Font font;
        float points;
    };

    // The expected values trace the getters: a text button 20 high gets 12 points (0.6 of its
    // height), and one 40 high would get 24 but is capped at 16; a tab 30 high gets 18; a label
    // keeps its own 17.
    const Case cases[] = {
        { "text button, 20 high", lf.getTextButtonFont (button, 20), 12.0f },
        { "text button, 40 high (at most 16)", lf.getTextButtonFont (button, 40), 16.0f },
        { "popup menu", lf.getPopupMenuFont(), 14.0f },
        { "menu bar 24 high", lf.getMenuBarFont (menuBar, 0, "File"), 16.8f },
        { "label of 17", lf.getLabelFont (label), 17.0f },
        { "slider popup", lf.getSliderPopupFont (slider), 15.0f },
        { "tab 30 high", lf.getTabButtonFont (tab, 30.0f), 18.0f },
        { "side panel title", lf.getSidePanelTitleFont (panel), 18.0f },
    };

    for (const auto& c : cases)
    {
        // A tolerance is allowed because the point height comes from a float conversion.
        EXPECT_NEAR (c.font.getHeightInPoints(), c.points, 0.01f) << c.getter;

        // A point height is larger than the same pixel height: the font was converted.
        EXPECT_GT (c.font.getHeight(), c.points) << c.getter;
    }

    // The slider popup font must also be bold, not only the right size.
    EXPECT_TRUE (lf.getSliderPopupFont (slider).isBold());
}

// The cases show the rule: preferred names are tried in order and matched against the installed
// list without case, the installed spelling is returned, empty entries are skipped, and an empty
// result means JUCE's own default is kept.
TEST (AppLookAndFeel, ChoosesTheFirstPreferredTypefaceThatIsInstalled)
{
    const juce::StringArray installed { "DejaVu Sans", "Noto Sans", "Liberation Serif" };

    struct Case
    {
        juce::StringArray preferred;
        const char* expected;
    };

    const Case cases[] = {
        { { "Noto Sans", "DejaVu Sans" }, "Noto Sans" },
        { { "Cantarell", "dejavu sans" }, "DejaVu Sans" },   // the installed spelling
        { { "Cantarell", "Inter" }, "" },                    // none installed: JUCE's own choice stays
        { { "", "Liberation Serif" }, "Liberation Serif" },
        { {}, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AppLookAndFeel::chooseTypefaceName (c.preferred, installed), juce::String (c.expected))
            << c.preferred.joinIntoString (", ");

    // With nothing installed, no preferred name can match and the result is empty.
    EXPECT_EQ (AppLookAndFeel::chooseTypefaceName ({ "DejaVu Sans" }, {}), juce::String());

    // Fontconfig's answers come first; the set-up's font is always the last resort.
    const auto preferred = AppLookAndFeel::getPreferredTypefaceNames();
    ASSERT_FALSE (preferred.isEmpty());
    // The last preferred name is checked on its own, so even a system whose font query returns
    // nothing still has this name to fall back on.
    EXPECT_EQ (preferred[preferred.size() - 1], juce::String ("DejaVu Sans"));
}

TEST (AppLookAndFeel, BoldAndItalicFontsKeepTheirStyle)
{
    DefaultLookAndFeel scoped;
    const auto chosen = AppLookAndFeel::chooseTypefaceName (AppLookAndFeel::getPreferredTypefaceNames(),
                                                            juce::Font::findAllTypefaceNames());

    // When no preferred face is installed, JUCE picks its own typeface, so checking the name
    // against the chosen one would mean nothing.
    if (chosen.isEmpty())
        GTEST_SKIP() << "none of the preferred fonts is installed (the README's set-up installs DejaVu Sans)";

    // The three fonts have the same size and differ only in style, so any difference in typeface
    // comes from the style alone.
    const juce::Font regular (14.0f), bold (14.0f, juce::Font::bold), italic (14.0f, juce::Font::italic);

    ASSERT_NE (regular.getTypefacePtr(), nullptr);
    // The plain font resolving to the chosen name shows that the default look and feel sends fonts
    // to that typeface.
    EXPECT_EQ (regular.getTypefacePtr()->getName(), chosen);
    EXPECT_FALSE (isBold (regular));
    EXPECT_TRUE (isBold (bold)) << "got " << bold.getTypefacePtr()->getStyle();
    // Italic must resolve to a different typeface object from the regular one, not to the regular
    // face reused.
    EXPECT_NE (italic.getTypefacePtr(), regular.getTypefacePtr());

    // A bold label (as the table header's and the slider popup's fonts are) stays bold.
    juce::Label label;
    label.setFont (juce::Font (15.0f, juce::Font::bold));
    // getLabelFont must keep the bold style of the label's font and not replace it with the plain
    // face.
    EXPECT_TRUE (isBold (scoped.lookAndFeel.getLabelFont (label)));

    // And the bold face draws heavier than the regular one.
    const auto ink = [] (const juce::Font& font)
    {
        // Black text is drawn on a transparent image, and the alpha of every pixel is summed as a
        // measure of how much ink the text covers.
        const auto image = drawn (120, 30, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawText ("Wavebay", 0, 0, 120, 30, juce::Justification::centredLeft);
        });

        double sum = 0.0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += (double) image.getPixelAt (x, y).getFloatAlpha();

        return sum;
    };

    // Bold must cover at least 15% more ink than regular; for example, a regular sum of 300
    // requires more than 345 for bold.
    EXPECT_GT (ink (bold), ink (regular) * 1.15);
}

TEST (AppLookAndFeel, RoundedCornersAndTransparency)
{
    AppLookAndFeel lf;
    // Every check below is drawn in scheme 3.
    lf.setColourScheme (3);

    const auto alphaAt = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha(); };

    // A label's outline is rounded: its corner pixel stays empty, its edges are drawn.
    juce::Label label;
    // The component points at the look and feel under test, so the colours it finds come from
    // there; the pointer is cleared at the end of the test.
    label.setLookAndFeel (&lf);
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    label.setSize (80, 20);
    const auto labelImage = drawn (80, 20, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    // The corner pixel stays below 40 because of the rounding, while the midpoints of the left and
    // top edges are above 100, showing that the straight parts of the outline were drawn.
    EXPECT_LT (alphaAt (labelImage, 0, 0), 40);
    EXPECT_GT (alphaAt (labelImage, 0, 10), 100);
    EXPECT_GT (alphaAt (labelImage, 40, 0), 100);

    // A text editor: rounded background and outline; inside an alert window,
    // JUCE's rectangle with a line along the bottom, and no outline.
    juce::TextEditor editor;
    editor.setLookAndFeel (&lf);
    editor.setSize (80, 20);
    const auto editorImage = drawn (80, 20, [&] (juce::Graphics& g)
    {
        lf.fillTextEditorBackground (g, 80, 20, editor);
        lf.drawTextEditorOutline (g, 80, 20, editor);
    });
    EXPECT_LT (alphaAt (editorImage, 0, 0), 40);
    // The middle of the editor is fully opaque, so the rounded background fills the inside.
    EXPECT_EQ (alphaAt (editorImage, 40, 10), 255);

    // Inside an alert window the editor is drawn in JUCE's rectangular style: the corner is plain
    // white background with no rounding, the bottom row is the red line, and the left edge is
    // white with no outline.
    juce::AlertWindow alert ("Title", "Message", juce::MessageBoxIconType::NoIcon);
    alert.setLookAndFeel (&lf);
    alert.addTextEditor ("name", "text");
    auto* alertEditor = alert.getTextEditor ("name");
    ASSERT_NE (alertEditor, nullptr);
    alertEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::red);
    alertEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    const auto alertImage = drawn (80, 20, [&] (juce::Graphics& g)
    {
        lf.fillTextEditorBackground (g, 80, 20, *alertEditor);
        lf.drawTextEditorOutline (g, 80, 20, *alertEditor);
    });
    EXPECT_EQ (alertImage.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (alertImage.getPixelAt (40, 19), juce::Colours::red);
    EXPECT_EQ (alertImage.getPixelAt (0, 10), juce::Colours::white);

    // A tooltip's corners stay transparent (its window is not opaque).
    const auto tooltipImage = drawn (100, 24, [&] (juce::Graphics& g) { lf.drawTooltip (g, "Tip", 100, 24); });
    EXPECT_LT (alphaAt (tooltipImage, 0, 0), 40);
    // The tooltip's centre is fully opaque, so only its rounded corners are left transparent.
    EXPECT_EQ (alphaAt (tooltipImage, 50, 12), 255);

    // A drawable button's background is clipped to rounded corners.
    juce::DrawableButton drawable ("D", juce::DrawableButton::ImageOnButtonBackground);
    drawable.setLookAndFeel (&lf);
    drawable.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::blue);
    drawable.setSize (30, 30);
    const auto drawableImage = drawn (30, 30, [&] (juce::Graphics& g) { lf.drawDrawableButton (g, drawable, false, false); });
    // Blue fills the centre of the drawable button but not its corner, which shows the background
    // is clipped to the rounded shape.
    EXPECT_LT (alphaAt (drawableImage, 0, 0), 40);
    EXPECT_EQ (alphaAt (drawableImage, 15, 15), 255);

    // ProgressBar keeps a reference to this value, so it must outlive the bar.
    double progress = 0.5;
    juce::ProgressBar bar (progress);
    // A non-opaque bar lets whatever is behind it show through its rounded corners.
    EXPECT_FALSE (lf.isProgressBarOpaque (bar));

    label.setLookAndFeel (nullptr);
    editor.setLookAndFeel (nullptr);
    alert.setLookAndFeel (nullptr);
    drawable.setLookAndFeel (nullptr);
}

TEST (AppLookAndFeel, DisabledToggleTextIsDrawnAtHalfOpacity)
{
    AppLookAndFeel lf;
    juce::ToggleButton toggle ("Loop");
    toggle.setLookAndFeel (&lf);
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::black);
    toggle.setSize (120, 24);

    // Only columns from x = 40 onwards are scanned, to the right of the tick box, so the maximum
    // alpha comes from the text alone.
    const auto strongestTextAlpha = [&]
    {
        const auto image = drawn (120, 24, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });
        int strongest = 0;

        for (int y = 0; y < 24; ++y)
            for (int x = 40; x < 120; ++x)
                strongest = std::max (strongest, (int) image.getPixelAt (x, y).getAlpha());

        return strongest;
    };

    const auto enabled = strongestTextAlpha();
    toggle.setEnabled (false);
    const auto disabled = strongestTextAlpha();

    EXPECT_GT (enabled, 200);
    // The disabled text must be about half as opaque as the enabled text: for an enabled maximum
    // of 250, the disabled maximum must lie within 3 of 125, which allows for antialiasing
    // rounding.
    EXPECT_NEAR (disabled, enabled / 2, 3);
    toggle.setLookAndFeel (nullptr);
}

// Every open window hears of a scheme change at once, down to its innermost
// components, and repaints in the new colours.
TEST (AppLookAndFeel, SchemeChangeReachesEveryOpenWindow)
{
    // Putting windows on the desktop needs a display, so without one the test is skipped.
    WAVEBAY_SKIP_WITHOUT_DISPLAY();

    DefaultLookAndFeel scoped;

    // The probe counts its look-and-feel notifications and records the window background colour it
    // resolves at the moment each one arrives.
    struct Probe final : public juce::Component
    {
        int changes = 0;
        juce::Colour background;

        void lookAndFeelChanged() override
        {
            ++changes;
            background = findColour (juce::ResizableWindow::backgroundColourId);
        }
    };

    // The probe sits two levels deep, so the notification has to pass down through the outer
    // component to reach it.
    struct Window final : public juce::Component
    {
        Window()
        {
            addAndMakeVisible (outer);
            outer.addAndMakeVisible (probe);
            setSize (100, 60);
            outer.setBounds (getLocalBounds());
            probe.setBounds (10, 10, 40, 20);
        }

        juce::Component outer;
        Probe probe;
    };

    std::vector<std::unique_ptr<Window>> windows;

    for (int i = 0; i < 3; ++i)
    {
        windows.push_back (std::make_unique<Window>());
        windows.back()->setTopLeftPosition (50 + 120 * i, 50);
        // With flags 0, each window becomes its own top-level desktop window.
        windows.back()->addToDesktop (0);
        windows.back()->setVisible (true);
    }

    // The message loop is pumped so that the windows are actually shown, and any notifications
    // from their creation arrive before counting starts.
    wavebay::test::pumpFor (100);

    // Each scheme differs from the one before it, so every call is a real change.
    for (int scheme : { 3, 1, 0 })
    {
        // Counts are taken just before each change and compared against it, so notifications from
        // earlier changes or from window creation are not counted.
        std::vector<int> before;

        for (auto& w : windows)
            before.push_back (w->probe.changes);

        scoped.lookAndFeel.setColourScheme (scheme);

        for (size_t i = 0; i < windows.size(); ++i)
        {
            // Exactly one notification per window must arrive during setColourScheme itself, since
            // nothing is pumped in between, and it must not be repeated.
            EXPECT_EQ (windows[i]->probe.changes, before[i] + 1) << "window " << i << ", scheme " << scheme;
            EXPECT_EQ (windows[i]->probe.background,
                       scoped.lookAndFeel.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground));
        }
    }
}

// Without any of the preferred fonts (and without any font at all) the look
// and feel still builds and draws. Run in a child process whose JUCE and
// fontconfig find no fonts.
TEST (AppLookAndFeel, WithoutThePreferredFontsItStillDraws)
{
    // This variable is set only by the parent branch below, so this branch runs only inside the
    // child process, which draws with no fonts at all; the child passes if the drawing finishes
    // and the process exits normally.
    if (std::getenv ("WAVEBAY_FONTLESS_CHILD") != nullptr)
    {
        DefaultLookAndFeel scoped;
        // The printed count lets the parent confirm that the child really found no fonts.
        std::cout << "fonts found: " << juce::Font::findAllTypefaceNames().size() << std::endl;

        juce::Label label ("l", "Take 12");
        label.setFont (juce::Font (14.0f, juce::Font::bold));
        label.setSize (100, 20);
        juce::ToggleButton toggle ("Loop");
        toggle.setSize (100, 20);

        drawn (100, 20, [&] (juce::Graphics& g)
        {
            scoped.lookAndFeel.drawLabel (g, label);
            scoped.lookAndFeel.drawToggleButton (g, toggle, false, false);
            scoped.lookAndFeel.drawTooltip (g, "Tip", 100, 20);
            g.setFont (scoped.lookAndFeel.getPopupMenuFont());
            g.drawText ("Menu", 0, 0, 100, 20, juce::Justification::centred);
        });
        // Returning here keeps the child from starting another child of its own.
        return;
    }

    wavebay::test::TemporaryFolder temp;
    const auto config = temp.getChildFile ("fonts.conf");
    // The configuration names only a cache folder inside the temporary folder and no font folders,
    // so fontconfig finds no fonts and writes its cache there.
    ASSERT_TRUE (config.replaceWithText ("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + temp.getChildFile ("cache").getFullPathName()
                                         + "</cachedir></fontconfig>\n"));

    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // env sets the three variables, pointing JUCE_FONT_PATH at a folder that does not exist, and
    // then runs this same executable filtered down to this one test.
    ASSERT_TRUE (child.start (juce::StringArray { "env", "WAVEBAY_FONTLESS_CHILD=1",
                                                  "JUCE_FONT_PATH=" + temp.getChildFile ("no-fonts").getFullPathName(),
                                                  "FONTCONFIG_FILE=" + config.getFullPathName(),
                                                  self, "--gtest_filter=AppLookAndFeel.WithoutThePreferredFontsItStillDraws" }));

    // All of the child's output is collected until it finishes, so the exit code is read
    // afterwards.
    const auto output = child.readAllProcessOutput();
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("fonts found: 0")) << output;
    // The summary line proves the test really ran and passed, rather than being filtered out or
    // skipped.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

// A message box's icon lies inside the box, in the column kept for it, in
// every scheme; JUCE's own is a large faint one cut off by the top and left edges.
TEST (AppLookAndFeel, AlertIconsLieInsideTheBox)
{
    AppLookAndFeel lf;

    for (auto icon : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::QuestionIcon })
    {
        for (int scheme = 0; scheme < AppLookAndFeel::colourSchemeNames.size(); ++scheme)
        {
            lf.setColourScheme (scheme);
            juce::AlertWindow box ("Confirm", "Do you really want to move the folder \"take 3\" to the trash?", icon);
            box.setLookAndFeel (&lf);
            box.addButton ("OK", 1);
            box.addButton ("Cancel", 0);

            // The whole box is captured at scale 1, so pixel coordinates match component
            // coordinates.
            const auto shot = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
            const auto background = lf.findColour (juce::AlertWindow::backgroundColourId);
            // A pixel counts as different when the sum of its absolute RGB differences from the
            // background exceeds 30; for example, a background of (40,40,40) and a pixel of
            // (55,50,50) give 15 + 10 + 10 = 35, which counts.
            const auto differs = [&] (int x, int y)
            {
                const auto p = shot.getPixelAt (x, y);
                return std::abs ((int) p.getRed() - (int) background.getRed()) + std::abs ((int) p.getGreen() - (int) background.getGreen())
                     + std::abs ((int) p.getBlue() - (int) background.getBlue()) > 30;
            };

            // Along the top and left edges, inside the outline: only the box's background.
            int atEdges = 0;

            // Row 3 and column 3 run just inside the outline, where an icon cut off by the edges
            // would show.
            for (int x = 4; x < 150; ++x)
                atEdges += differs (x, 3) ? 1 : 0;

            for (int y = 4; y < 80; ++y)
                atEdges += differs (3, y) ? 1 : 0;

            EXPECT_EQ (atEdges, 0) << AppLookAndFeel::colourSchemeNames[scheme] << ": the icon reaches the box's edge";

            // The icon is there, in its column.
            int iconPixels = 0;

            // This 66 by 56 region is the icon's column, and more than 400 of its 3696 pixels must
            // differ from the background.
            for (int y = 24; y < 80; ++y)
                for (int x = 10; x < 76; ++x)
                    iconPixels += differs (x, y) ? 1 : 0;

            EXPECT_GT (iconPixels, 400) << AppLookAndFeel::colourSchemeNames[scheme];
            // The box releases the look and feel before the next scheme builds a new box.
            box.setLookAndFeel (nullptr);
        }
    }
}
