// Cell texts drawn from kept images: the pixels must be the ones drawing the
// text directly gives, a changed text or colour must never show an old image,
// and the kept images must stay within their budget.

#include "library/TextImageCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
    // Both drawing paths start from this colour, and numInkedPixels counts any pixel not equal to
    // it as drawn.
    const juce::Colour background (0xff2b3036);
    // The 120x20 cell sits inside the 140x28 image with margins on every side (7 left, 13 right, 3
    // top, 5 bottom), so text placed at the wrong offset still lands in the image and shows up as
    // differing pixels.
    const juce::Rectangle<int> cell { 7, 3, 120, 20 };

    juce::Image blankImage()
    {
        // A software image lets both paths use the same renderer and lets getPixelAt read pixels
        // straight back.
        juce::Image image (juce::Image::ARGB, 140, 28, false, juce::SoftwareImageType());
        // Every pixel is set first, so two images differ only where text was drawn.
        image.clear (image.getBounds(), background);
        return image;
    }

    // The reference result: plain Graphics::drawText into the cell, with ellipses allowed when the
    // text is too long.
    juce::Image drawnDirectly (const juce::String& text, juce::Justification justification, const juce::Font& font, juce::Colour colour)
    {
        auto image = blankImage();
        juce::Graphics g (image);
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, cell, justification, true);
        return image;
    }

    // Starts from the same blank image as drawnDirectly, so largestDifference compares only the
    // text.
    juce::Image drawnFromCache (TextImageCache& cache, const juce::String& text, juce::Justification justification,
                                const juce::Font& font, juce::Colour colour)
    {
        auto image = blankImage();
        juce::Graphics g (image);

        // Whatever colour the context was left with (a row's faint grid line)
        // must not fade the text.
        g.setColour (juce::Colours::grey.withAlpha (0.2f));
        // The cache gets the colour as an argument; the grey set just above stays on the context,
        // so any pixel it tints fails the comparison.
        cache.drawText (g, text, cell, justification, font, colour);
        return image;
    }

    /** The largest difference of any channel of any pixel. */
    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        // Only red, green and blue are compared, and the loops use a's size, so b must be at least
        // as large; every caller passes images of equal size.
        int largest = 0;

        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                // For example, red 200 against red 198 gives 2, which the tests still accept.
                largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()) });
            }
        }

        return largest;
    }

    /** Pixels that differ from the background: something was drawn. */
    int numInkedPixels (const juce::Image& image)
    {
        // Counts by whole colour, so a change in alpha alone also counts as drawn.
        int inked = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                inked += image.getPixelAt (x, y) != background ? 1 : 0;

        return inked;
    }
}

TEST (TextImageCache, drawsThePixelsDrawingTheTextDirectlyGives)
{
    struct Case
    {
        const char* what;
        juce::String text;
        juce::Justification justification;
        juce::Colour colour;
    };

    // Between them the cases cover all three justifications, a colour with alpha 0x80, a text
    // shortened with an ellipsis, dark text and a multi-byte UTF-8 string.
    const Case cases[] = {
        { "left", "take_TR1.wav", juce::Justification::centredLeft, juce::Colours::white },
        { "right, digits", "48000", juce::Justification::centredRight, juce::Colour (0xffd0d0d0) },
        { "centred", "24", juce::Justification::centred, juce::Colours::yellow },
        { "half transparent (a cut row)", "scene 12 take 3.wav", juce::Justification::centredLeft, juce::Colour (0x80ffffff) },
        { "too long: curtailed with an ellipsis", "a very long file name that cannot fit in the cell at all.wav",
          juce::Justification::centredLeft, juce::Colours::white },
        { "dark text", "2026-12-13 06:03:25", juce::Justification::centredLeft, juce::Colours::black },
        { "not ASCII", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f\x65 \xe2\x80\x94 \xc3\xa9t\xc3\xa9")),
          juce::Justification::centredLeft, juce::Colours::white },
    };

    // One cache is shared by every case, so the image count at the end shows how many were kept
    // across all of them.
    TextImageCache cache;
    const juce::Font font (14.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto direct = drawnDirectly (c.text, c.justification, font, c.colour);

        // Checked first, so a case that draws nothing cannot pass the closeness checks trivially.
        ASSERT_GT (numInkedPixels (direct), 0);
        // Compositing a kept image rounds once more than drawing directly.
        EXPECT_LE (largestDifference (drawnFromCache (cache, c.text, c.justification, font, c.colour), direct), 2);
        // And the second time, copied from the kept image, the same.
        EXPECT_LE (largestDifference (drawnFromCache (cache, c.text, c.justification, font, c.colour), direct), 2);
    }

    // Seven distinct texts give seven images: the second draw of each text must reuse its image
    // and not store another.
    EXPECT_EQ (cache.getNumImages(), std::size (cases));
}

TEST (TextImageCache, aChangedTextColourOrFontNeverShowsAnOldImage)
{
    TextImageCache cache;
    const juce::Font font (14.0f);
    const auto left = juce::Justification::centredLeft;

    // Stores the first image; each later call changes exactly one of text, colour, font or
    // justification.
    drawnFromCache (cache, "take 1.wav", left, font, juce::Colours::white);

    const auto otherText = drawnFromCache (cache, "take 7.wav", left, font, juce::Colours::white);
    EXPECT_LE (largestDifference (otherText, drawnDirectly ("take 7.wav", left, font, juce::Colours::white)), 2);
    // The two texts differ by more than the tolerance, so an image reused for the wrong text would
    // fail here.
    EXPECT_GT (largestDifference (otherText, drawnDirectly ("take 1.wav", left, font, juce::Colours::white)), 2);

    const auto selected = drawnFromCache (cache, "take 1.wav", left, font, juce::Colours::yellow);
    EXPECT_LE (largestDifference (selected, drawnDirectly ("take 1.wav", left, font, juce::Colours::yellow)), 2);

    const auto bold = drawnFromCache (cache, "take 1.wav", left, font.boldened(), juce::Colours::white);
    EXPECT_LE (largestDifference (bold, drawnDirectly ("take 1.wav", left, font.boldened(), juce::Colours::white)), 2);

    const auto right = drawnFromCache (cache, "take 1.wav", juce::Justification::centredRight, font, juce::Colours::white);
    EXPECT_LE (largestDifference (right, drawnDirectly ("take 1.wav", juce::Justification::centredRight, font, juce::Colours::white)), 2);

    // The five distinct combinations gave five images, so none of the four changed inputs reused
    // another's image.
    EXPECT_EQ (cache.getNumImages(), 5u);
}

TEST (TextImageCache, nothingToDrawDrawsNothing)
{
    TextImageCache cache;
    const juce::Font font (14.0f);

    // Both an empty text and a text of only spaces must leave every pixel at the background.
    for (const auto& text : { juce::String(), juce::String ("   ") })
        EXPECT_EQ (numInkedPixels (drawnFromCache (cache, text, juce::Justification::centredLeft, font, juce::Colours::white)), 0);

    // Fully transparent text with real characters must also leave the image untouched.
    EXPECT_EQ (numInkedPixels (drawnFromCache (cache, "abc", juce::Justification::centredLeft, font, juce::Colours::transparentWhite)), 0);

    // An area of no width (a column dragged to nothing) draws nothing and keeps nothing.
    auto image = blankImage();
    {
        juce::Graphics g (image);
        cache.drawText (g, "abc", cell.withWidth (0), juce::Justification::centredLeft, font, juce::Colours::white);
        // A negative height is handled the same way as a zero width.
        cache.drawText (g, "abc", cell.withHeight (-3), juce::Justification::centredLeft, font, juce::Colours::white);
    }
    EXPECT_EQ (numInkedPixels (image), 0);
}

TEST (TextImageCache, keepsItsImagesWithinTheBudgetAndStillDrawsRight)
{
    // Small enough that 2000 distinct names cannot all be kept.
    constexpr size_t budget = 256 * 1024;   // some tens of names
    TextImageCache cache (budget);
    const juce::Font font (14.0f);

    for (int i = 0; i < 2000; ++i)
    {
        drawnFromCache (cache, "recording " + juce::String (i) + ".wav", juce::Justification::centredLeft, font, juce::Colours::white);
        // Checked after every single draw, so the budget must hold at each step and not only at
        // the end.
        ASSERT_LE (cache.getBytes(), budget) << "after " << i;
    }

    EXPECT_GE (cache.getNumImages(), 8u);
    // Between 8 and 1999 images kept shows that the cache both keeps images and lets some go.
    EXPECT_LT (cache.getNumImages(), 2000u);

    // Those let go are drawn again when asked for; those kept are copied.
    for (const auto* text : { "recording 3.wav", "recording 1999.wav" })
        EXPECT_LE (largestDifference (drawnFromCache (cache, text, juce::Justification::centredLeft, font, juce::Colours::white),
                                      drawnDirectly (text, juce::Justification::centredLeft, font, juce::Colours::white)), 2)
            << text;

    // clear must reset both the image count and the byte total.
    cache.clear();
    EXPECT_EQ (cache.getNumImages(), 0u);
    EXPECT_EQ (cache.getBytes(), 0u);
}

TEST (TextImageCache, aScaledContextDrawsTheTextItself)
{
    // On a display scaled by 2 a kept image would be stretched: drawn directly it stays sharp.
    TextImageCache cache;
    const juce::Font font (14.0f);

    // Twice the 140x28 size of blankImage, to match the scale of 2 applied below.
    auto viaCache = juce::Image (juce::Image::ARGB, 280, 56, false, juce::SoftwareImageType());
    auto direct = viaCache.createCopy();
    viaCache.clear (viaCache.getBounds(), background);
    direct.clear (direct.getBounds(), background);

    {
        juce::Graphics g (viaCache);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        cache.drawText (g, "take_TR1.wav", cell, juce::Justification::centredLeft, font, juce::Colours::white);
    }
    {
        juce::Graphics g (direct);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("take_TR1.wav", cell, juce::Justification::centredLeft, true);
    }

    // Zero tolerance here: under a scaled context the cache must draw exactly as
    // Graphics::drawText does.
    EXPECT_EQ (largestDifference (viaCache, direct), 0);
    // Nothing is stored when the context is scaled.
    EXPECT_EQ (cache.getNumImages(), 0u);
}
