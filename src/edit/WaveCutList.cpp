#include "edit/WaveCutList.h"

#include <map>

// Positions here are output positions: a segment's output start is the sum of
// the lengths of the segments before it. Arguments outside the list select
// nothing; a range is clipped to [0, total length), an empty or reversed range
// does nothing.

WaveCutList WaveCutList::ofWholeSource (WaveSourceFile::Ptr source)
{
    WaveCutList list;

    // A recording without frames still gets its segment: the list's channel
    // count comes from its first segment's source.
    if (source != nullptr)
        list.append ({ source, { 0, source->getLengthInSamples() } });

    return list;
}

juce::int64 WaveCutList::getTotalLength() const
{
    juce::int64 total = 0;

    for (const auto& segment : segments)
        total += segment.getLength();

    return total;
}

WaveCutList WaveCutList::extractRange (juce::int64 start, juce::int64 end) const
{
    WaveCutList result;

    if (start >= end)
        return result;

    juce::int64 s = 0;

    for (const auto& segment : segments)
    {
        if (s >= end)
            break;

        const auto e = s + segment.getLength();
        const auto from = juce::jmax (start, s);
        const auto to = juce::jmin (end, e);

        if (from < to)
            result.append ({ segment.source, { segment.range.start + (from - s), segment.range.end - (e - to) } });

        s = e;
    }

    return result;
}

void WaveCutList::insertCutList (const WaveCutList& other, juce::int64 position)
{
    // Nothing to insert: leave the list as it is rather than split a segment
    // for no reason.
    if (other.isEmpty() || position < 0)
        return;

    // Copies first, so that a list can be inserted into itself.
    const Segments copies (other.segments);

    juce::int64 s = 0;

    for (auto it = segments.begin(); it != segments.end(); ++it)
    {
        const auto e = s + it->getLength();

        if (s <= position && position < e)
        {
            if (position > s)
            {
                const auto head = position - s;
                segments.insert (it, WaveCutListSegment { it->source, { it->range.start, it->range.start + head } });
                it->range.start += head;
            }

            segments.insert (it, copies.begin(), copies.end());
            return;
        }

        s = e;
    }

    if (position == s)
        segments.insert (segments.end(), copies.begin(), copies.end());
}

void WaveCutList::removeRange (juce::int64 start, juce::int64 end)
{
    if (start >= end)
        return;

    // s and e are the segment's output bounds as they were before the call.
    juce::int64 s = 0;

    for (auto it = segments.begin(); it != segments.end() && s < end;)
    {
        const auto e = s + it->getLength();
        const auto h = juce::jmax (start, s);
        const auto g = juce::jmin (end, e);
        auto next = std::next (it);

        if (h < g)
        {
            const auto head = h - s;
            const auto tail = e - g;

            if (head == 0 && tail == 0)
            {
                segments.erase (it);
            }
            else if (tail == 0)
            {
                it->range.end = it->range.start + head;
            }
            else if (head == 0)
            {
                it->range.start = it->range.end - tail;
            }
            else
            {
                segments.insert (it, WaveCutListSegment { it->source, { it->range.start, it->range.start + head } });
                it->range.start = it->range.end - tail;
            }
        }

        s = e;
        it = next;
    }
}

void WaveCutList::mergeAdjacentSegments()
{
    if (segments.empty())
        return;

    auto a = segments.begin();

    for (auto b = std::next (a); b != segments.end(); b = std::next (a))
    {
        if (a->source != nullptr && a->source == b->source && a->range.end == b->range.start)
        {
            a->range.end = b->range.end;
            segments.erase (b);
        }
        else
        {
            a = b;
        }
    }
}

WaveCutList WaveCutList::duplicateSources (juce::AudioFormatManager& formats) const
{
    WaveCutList copy;
    std::map<const WaveSourceFile*, WaveSourceFile::Ptr> duplicates;

    for (const auto& segment : segments)
    {
        WaveSourceFile::Ptr duplicate;

        if (segment.source != nullptr)
        {
            const auto found = duplicates.find (segment.source.get());

            if (found != duplicates.end())
            {
                duplicate = found->second;
            }
            else
            {
                // A source that cannot be opened again is remembered as null
                // too, so that it is tried only once.
                duplicate = segment.source->duplicate (formats);
                duplicates.emplace (segment.source.get(), duplicate);
            }
        }

        copy.append ({ duplicate, segment.range });
    }

    return copy;
}
