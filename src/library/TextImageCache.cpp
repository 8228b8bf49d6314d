#include "library/TextImageCache.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    size_t bytesOf (const juce::Image& image)
    {
        return image.isValid() ? (size_t) image.getWidth() * (size_t) image.getHeight() * 4u : 0u;
    }
}

bool TextImageCache::Key::operator== (const Key& other) const
{
    return argb == other.argb && width == other.width && height == other.height
        && justification == other.justification && text == other.text && font == other.font;
}

size_t TextImageCache::KeyHash::operator() (const Key& key) const noexcept
{
    auto hash = (size_t) key.text.hashCode64();
    const auto mix = [&hash] (size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };

    mix (key.argb);
    mix ((size_t) key.width);
    mix ((size_t) key.height);
    mix ((size_t) key.justification);
    mix ((size_t) juce::roundToInt (key.font.getHeight() * 64.0f));
    return hash;
}

TextImageCache::TextImageCache (size_t maxBytesToUse)
    : maxBytes (maxBytesToUse)
{
}

void TextImageCache::clear()
{
    entries.clear();
    bytes = 0;
}

void TextImageCache::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                               juce::Justification justification, const juce::Font& font, juce::Colour colour)
{
    if (text.isEmpty() || area.isEmpty() || colour.isTransparent())
        return;

    // Scaled, an image would be resampled: draw the text itself.
    auto& context = g.getInternalContext();

    if (context.isVectorDevice() || std::abs (context.getPhysicalPixelScaleFactor() - 1.0f) > 1.0e-6f)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, area, justification, true);
        return;
    }

    Key key { text, font, colour.getARGB(), area.getWidth(), area.getHeight(), justification.getFlags() };
    auto found = entries.find (key);

    if (found == entries.end())
    {
        auto entry = makeEntry (key);
        bytes += bytesOf (entry.image);
        found = entries.emplace (std::move (key), std::move (entry)).first;
    }

    found->second.lastUse = ++useCount;

    if (found->second.image.isValid())
    {
        // An image is composited at the context's opacity: whatever colour was
        // set last (a row's faint grid line) would fade the text with it.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.drawImageAt (found->second.image, area.getX() + found->second.offset.x, area.getY() + found->second.offset.y);
    }

    if (bytes > maxBytes)
        shrinkToBudget();
}

TextImageCache::Entry TextImageCache::makeEntry (const Key& key) const
{
    // Where drawText puts the glyphs, to keep only the pixels they touch.
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (key.font, key.text, 0.0f, 0.0f, (float) key.width, true);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, (float) key.width, (float) key.height,
                          juce::Justification (key.justification));

    const auto inked = glyphs.getBoundingBox (0, -1, true).getSmallestIntegerContainer().expanded (2)
                           .getIntersection ({ key.width, key.height });

    Entry entry;

    if (inked.isEmpty())
        return entry;

    // Glyphs drawn on transparent pixels and then composited come out as drawn
    // on the background directly; whole-pixel offsets keep every glyph's
    // sub-pixel position.
    entry.image = juce::Image (juce::Image::ARGB, inked.getWidth(), inked.getHeight(), true, juce::SoftwareImageType());
    entry.offset = inked.getPosition();

    // The glyphs laid out above are the ones drawText would lay out again.
    juce::Graphics ig (entry.image);
    ig.setOrigin (-inked.getPosition());
    ig.setColour (juce::Colour (key.argb));
    glyphs.draw (ig);
    return entry;
}

void TextImageCache::shrinkToBudget()
{
    // Keep the most recently drawn half of the budget, so that this is rare.
    std::vector<std::pair<juce::uint64, const Key*>> byUse;
    byUse.reserve (entries.size());

    for (const auto& [key, entry] : entries)
        byUse.emplace_back (entry.lastUse, &key);

    std::sort (byUse.begin(), byUse.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    size_t kept = 0;
    std::vector<Key> dropped;

    for (const auto& [lastUse, key] : byUse)
    {
        const auto size = bytesOf (entries.at (*key).image);

        if (kept + size > maxBytes / 2)
            dropped.push_back (*key);
        else
            kept += size;
    }

    for (const auto& key : dropped)
        entries.erase (key);

    bytes = kept;
}
