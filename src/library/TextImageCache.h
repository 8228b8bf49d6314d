#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <unordered_map>

/**
    Draws lines of text as juce::Graphics::drawText does, keeping each one as a
    small image and copying it when the same text is drawn again.

    Scrolling a list repaints every visible row, and JUCE draws text glyph by
    glyph with an allocation for each; copying a few hundred small images is
    several times cheaper. An image is known by everything that decides its
    pixels (the text, the font, the colour, the area's size and the
    justification), so it can never show an old text: nothing has to be told
    when something changes. The least recently drawn images go once their
    pixels take more than the budget.

    Where the context is scaled (a display scale other than 1, or a vector
    device), the text is drawn directly.
*/
class TextImageCache final
{
public:
    explicit TextImageCache (size_t maxBytes = 8u * 1024u * 1024u);

    /** Draws as g.drawText (text, area, justification, true) would with this font and colour. */
    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                   juce::Justification justification, const juce::Font& font, juce::Colour colour);

    void clear();

    size_t getNumImages() const noexcept { return entries.size(); }
    size_t getBytes() const noexcept { return bytes; }
    size_t getMaxBytes() const noexcept { return maxBytes; }

private:
    struct Key
    {
        juce::String text;
        juce::Font font;
        juce::uint32 argb = 0;
        int width = 0, height = 0, justification = 0;

        bool operator== (const Key& other) const;
    };

    struct KeyHash
    {
        size_t operator() (const Key& key) const noexcept;
    };

    struct Entry
    {
        juce::Image image;                 ///< null when nothing of the text shows
        juce::Point<int> offset;           ///< of the image within the area
        juce::uint64 lastUse = 0;
    };

    Entry makeEntry (const Key& key) const;
    void shrinkToBudget();

    std::unordered_map<Key, Entry, KeyHash> entries;
    size_t maxBytes = 0, bytes = 0;
    juce::uint64 useCount = 0;
};
