/*
 * Plans the chunks a WAV writer puts around "fmt " and "data", and moves chunk lists between files
 * and metadata. A chunk list travels in the metadata as base64 of id, size and content records,
 * and readMetadata() turns such a list into values through WavMetadata. plan() builds chunks from
 * the current values and, when the original list decodes, compares them with the values read back
 * from that list. Unchanged chunks stay where they stood, changed kinds are rebuilt in place, and
 * new kinds go before the data. metadataForMember() derives one member's metadata from a set's,
 * taking values unchanged since reading from that member's own chunks.
 */
#include "formats/WavChunks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <string>

namespace juce::mod::WavChunks
{

namespace
{
    // These two ids split the original list into sections and are never carried, since the writer
    // writes them itself.
    constexpr uint32 fmtId = idOf ("fmt "), dataId = idOf ("data");

    // The chunks this format builds from values, in the order it writes new ones.
    enum class Kind { bext, axml, smpl, inst, cue, adtl, info, acid, trkn, ixml, other };
    // Kind values index the arrays in plan(). Every kind before other is built from values, which
    // makes 10 kinds.
    constexpr size_t numBuiltKinds = (size_t) Kind::other;

    Kind kindOf (const Chunk& chunk) noexcept
    {
        // "inst" and "INST" are one kind. LIST chunks are told apart by the list type in their
        // first 4 bytes, and a LIST that is shorter or of another type is other, carried
        // untouched.
        switch (chunk.id)
        {
            case idOf ("bext"): return Kind::bext;
            case idOf ("axml"): return Kind::axml;
            case idOf ("smpl"): return Kind::smpl;
            case idOf ("inst"):
            case idOf ("INST"): return Kind::inst;
            case idOf ("cue "): return Kind::cue;
            case idOf ("acid"): return Kind::acid;
            case idOf ("Trkn"): return Kind::trkn;
            case idOf ("iXML"): return Kind::ixml;
            case idOf ("LIST"):
            {
                if (chunk.content.getSize() < 4)
                    return Kind::other;

                const auto type = ByteOrder::littleEndianInt (chunk.content.getData());

                if (type == idOf ("INFO") || type == idOf ("info"))
                    return Kind::info;

                return type == idOf ("adtl") ? Kind::adtl : Kind::other;
            }
            default: return Kind::other;
        }
    }

    uint32 idOfKind (Kind kind) noexcept
    {
        // One id per kind, in Kind's order; adtl and info both map to LIST.
        static constexpr uint32 ids[] { idOf ("bext"), idOf ("axml"), idOf ("smpl"), idOf ("inst"), idOf ("cue "),
                                        idOf ("LIST"), idOf ("LIST"), idOf ("acid"), idOf ("Trkn"), idOf ("iXML") };
        return ids[(size_t) kind];
    }

    MemoryBlock build (Kind kind, const WavMetadata::MetadataLookup& values)
    {
        switch (kind)
        {
            case Kind::bext: return WavMetadata::createBext (values);
            case Kind::axml: return WavMetadata::createAxml (values);
            case Kind::smpl: return WavMetadata::createSmpl (values);
            case Kind::inst: return WavMetadata::createInst (values);
            case Kind::cue:  return WavMetadata::createCue (values);
            case Kind::adtl: return WavMetadata::createAdtlList (values);
            case Kind::info: return WavMetadata::createInfoList (values);
            case Kind::acid: return WavMetadata::createAcid (values);
            case Kind::trkn: return WavMetadata::createTrkn (values);
            case Kind::ixml:
            {
                const auto text = values.getValue (Keys::ixml, {}).toUTF8();
                // sizeInBytes counts the terminating null, which the chunk leaves out. An empty
                // value therefore gives an empty block, which plan() treats as no chunk.
                return MemoryBlock (text.getAddress(), (size_t) text.sizeInBytes() - 1);
            }
            case Kind::other: break;
        }

        return {};
    }

    PlannedChunk planned (uint32 id, MemoryBlock content)
    {
        // The instrument chunk this format builds holds 7 bytes and a pad byte.
        const auto size = (id == idOf ("inst") && content.getSize() == 8) ? 7u : (uint32) content.getSize();
        return { id, std::move (content), size };
    }

    // A chunk carried as the file had it: its size is its content's.
    PlannedChunk kept (uint32 id, MemoryBlock content)
    {
        // An odd size gets its pad byte when the writer writes the chunk.
        const auto size = (uint32) content.getSize();
        return { id, std::move (content), size };
    }

    int64 parseInt64 (const String& text)
    {
        // Spaces around the number are ignored.
        return text.trim().getLargeIntValue();
    }

    StringPairArray toArray (const WavMetadata::MetadataMap& map)
    {
        StringPairArray array;
        array.addMap (map);
        return array;
    }

    //==============================================================================
    // The decimal content of the first <name>...</name> element of the text:
    // where its digits start and how many there are, or false.
    bool findDecimalElement (const std::string& text, const std::string& name, size_t& start, size_t& length)
    {
        // Only the first element of the name counts, and its closing tag must come after it.
        const auto open = "<" + name + ">";
        const auto at = text.find (open);

        if (at == std::string::npos)
            return false;

        auto begin = at + open.size();
        const auto end = text.find ("</" + name + ">", begin);

        if (end == std::string::npos)
            return false;

        while (begin < end && std::isspace ((unsigned char) text[begin]))
            ++begin;

        auto last = begin;

        while (last < end && std::isdigit ((unsigned char) text[last]))
            ++last;

        // "<A> 42 </A>" gives the start of "4" and a length of 2. "<A>4x</A>" fails, since only
        // spaces may follow the digits.
        for (auto k = last; k < end; ++k)
            if (! std::isspace ((unsigned char) text[k]))
                return false;

        // At most 19 digits, so the stoull calls on the result cannot overflow. An empty element
        // also fails.
        if (last == begin || last - begin > 19)
            return false;

        start = begin;
        length = last - begin;
        return true;
    }

    // Moves the 64-bit value held in a low and a high element by delta.
    void moveSplitValue (std::string& text, const std::string& lowName, const std::string& highName, int64 delta)
    {
        size_t lowStart = 0, lowLength = 0, highStart = 0, highLength = 0;

        // Without the low element the text stays as it is. A missing high element counts as 0.
        if (! findDecimalElement (text, lowName, lowStart, lowLength))
            return;

        const bool hasHigh = findDecimalElement (text, highName, highStart, highLength);
        const auto low = std::stoull (text.substr (lowStart, lowLength));
        const auto high = hasHigh ? std::stoull (text.substr (highStart, highLength)) : 0ull;

        // Halves beyond 32 bits leave the text untouched.
        if (low > 0xffffffffull || high > 0xffffffffull)
            return;

        const auto value = (int64) ((high << 32) | low);
        // The moved value is clamped at 0.
        const auto moved = (uint64) jmax ((int64) 0, value + delta);

        // Without a high element the result must fit the low one, or nothing changes. With both,
        // low 4294967295, high 0 and a delta of 1 give low "0" and high "1".
        if (! hasHigh && (moved >> 32) != 0)
            return;

        const auto newLow = std::to_string (moved & 0xffffffffull);
        const auto newHigh = std::to_string (moved >> 32);

        // The later element first, so that the earlier one's position holds.
        if (hasHigh && highStart > lowStart)
        {
            text.replace (highStart, highLength, newHigh);
            text.replace (lowStart, lowLength, newLow);
        }
        else
        {
            text.replace (lowStart, lowLength, newLow);

            if (hasHigh)
                text.replace (highStart, highLength, newHigh);
        }
    }
}

//==============================================================================
String memberKey (int memberIndex)
{
    // Keys are one-based: member index 0 gives "wav chunks of member 1".
    return "wav chunks of member " + String (memberIndex + 1);
}

bool isChunkListKey (const String& key)
{
    // Matches the set's own list key and every per-member key, ignoring case.
    return key.equalsIgnoreCase (Keys::chunks) || key.startsWithIgnoreCase ("wav chunks of member ");
}

String idToString (uint32 id)
{
    String text;

    for (int i = 0; i < 4; ++i)
    {
        // Lowest byte first, the order writeInt puts the bytes in the file. Backslash is escaped,
        // so "\x" in the result always starts an escape: the bytes 'a', 'b', 0, 'c' give
        // "ab\x00c".
        const auto c = (uint8) (id >> (8 * i));

        if (c >= 0x20 && c < 0x7f && c != '\\')
            text << (char) c;
        else
            text << "\\x" << String::toHexString ((int) c).paddedLeft ('0', 2);
    }

    return text;
}

bool isPadding (uint32 id) noexcept
{
    return id == idOf ("JUNK") || id == idOf ("junk") || id == idOf ("PAD ") || id == idOf ("FLLR");
}

String encode (const ChunkList& chunks)
{
    MemoryOutputStream out;

    for (const auto& chunk : chunks)
    {
        // Each record is the id and the content length as little-endian 32-bit values, then the
        // content with no pad byte; decode() reads the same layout.
        out.writeInt ((int) chunk.id);
        out.writeInt ((int) chunk.content.getSize());
        out << chunk.content;
    }

    return Base64::toBase64 (out.getData(), out.getDataSize());
}

bool decode (const String& text, ChunkList& chunks)
{
    chunks.clear();
    MemoryOutputStream bytes;

    // Empty text or invalid base64 gives no list, and plan() then builds every chunk fresh.
    if (text.isEmpty() || ! Base64::convertFromBase64 (bytes, text))
        return false;

    const auto* data = static_cast<const uint8*> (bytes.getData());
    const auto size = bytes.getDataSize();
    size_t position = 0;

    while (position < size)
    {
        // A truncated record header or content makes the whole list invalid and leaves it empty,
        // so a partial list is never used.
        if (size - position < 8)
        {
            chunks.clear();
            return false;
        }

        const auto id = ByteOrder::littleEndianInt (data + position);
        const auto length = (size_t) ByteOrder::littleEndianInt (data + position + 4);
        position += 8;

        if (length > size - position)
        {
            chunks.clear();
            return false;
        }

        chunks.push_back ({ id, MemoryBlock (data + position, length) });
        position += length;
    }

    return true;
}

void readMetadata (const ChunkList& chunks, WavMetadata::MetadataMap& metadata)
{
    WavMetadata::AdtlCounts adtlCounts;

    for (const auto& chunk : chunks)
    {
        switch (kindOf (chunk))
        {
            case Kind::bext: WavMetadata::readBext (chunk.content, metadata); break;
            case Kind::axml: WavMetadata::readAxml (chunk.content, metadata); break;
            case Kind::smpl: WavMetadata::readSmpl (chunk.content, metadata); break;
            case Kind::inst: WavMetadata::readInst (chunk.content, metadata); break;
            case Kind::cue:  WavMetadata::readCue (chunk.content, metadata); break;
            case Kind::acid: WavMetadata::readAcid (chunk.content, metadata); break;
            case Kind::trkn: WavMetadata::readTrkn (chunk.content, metadata); break;
            case Kind::ixml: metadata[Keys::ixml] = WavMetadata::textFromChunk (chunk.content.getData(), chunk.content.getSize()); break;

            case Kind::info:
            case Kind::adtl:
            {
                // The LIST content less its 4-byte list type, which kindOf() has checked is
                // present.
                const MemoryBlock entries (addBytesToPointer (chunk.content.getData(), 4), chunk.content.getSize() - 4);

                if (kindOf (chunk) == Kind::info)
                    WavMetadata::readInfoList (entries, metadata);
                else
                    WavMetadata::readAdtlList (entries, metadata, adtlCounts);

                break;
            }

            case Kind::other: break;
        }
    }

    // Label, note and region counts add up over every adtl list and are stored once, only when not
    // zero.
    if (adtlCounts.labels > 0)   metadata[WavMetadata::Keys::numCueLabels] = String (adtlCounts.labels);
    if (adtlCounts.notes > 0)    metadata[WavMetadata::Keys::numCueNotes] = String (adtlCounts.notes);
    if (adtlCounts.regions > 0)  metadata[WavMetadata::Keys::numCueRegions] = String (adtlCounts.regions);
}

//==============================================================================
MemoryBlock withIxmlTimestampsMoved (const MemoryBlock& ixml, int64 frames, double sampleRate)
{
    // Zero frames returns the chunk as it is, and so does content that is not valid UTF-8 XML
    // followed only by zero bytes.
    if (frames == 0)
        return ixml;

    const auto* bytes = static_cast<const char*> (ixml.getData());
    const auto size = ixml.getSize();
    size_t textLength = 0;

    while (textLength < size && bytes[textLength] != 0)
        ++textLength;

    // Text, then nothing but zero padding, as UTF-8 XML: anything else is
    // carried as it is.
    for (auto k = textLength; k < size; ++k)
        if (bytes[k] != 0)
            return ixml;

    if (textLength > (size_t) std::numeric_limits<int>::max() || ! CharPointer_UTF8::isValidString (bytes, (int) textLength))
        return ixml;

    if (parseXML (String::fromUTF8 (bytes, (int) textLength)) == nullptr)
        return ixml;

    std::string text (bytes, textLength);
    moveSplitValue (text, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH", frames);

    // The time stamp counts at its own rate when it names one.
    auto timestampFrames = frames;
    size_t rateStart = 0, rateLength = 0;

    if (sampleRate > 0 && findDecimalElement (text, "TIMESTAMP_SAMPLE_RATE", rateStart, rateLength))
    {
        const auto rate = (double) std::stoull (text.substr (rateStart, rateLength));

        if (rate > 0 && rate != sampleRate)
            timestampFrames = (int64) std::llround ((double) frames * rate / sampleRate);
    }

    moveSplitValue (text, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI", timestampFrames);

    MemoryBlock moved (text.data(), text.size());
    // The trailing zero padding keeps its count: 3 zero bytes stay 3 even when the text length
    // changed, since setSize zero-fills the new bytes.
    moved.setSize (text.size() + (size - textLength), true);
    return moved;
}

//==============================================================================
Plan plan (const StringPairArray& metadata, double sampleRate)
{
    Plan result;
    const WavMetadata::MetadataLookup current (metadata);
    std::array<MemoryBlock, numBuiltKinds> built;

    for (size_t k = 0; k < numBuiltKinds; ++k)
        built[k] = build ((Kind) k, current);

    ChunkList original;

    // Without a decodable original list, every non-empty built chunk goes before the data in Kind
    // order.
    if (! decode (metadata.getValue (Keys::chunks, {}), original))
    {
        for (size_t k = 0; k < numBuiltKinds; ++k)
            if (! built[k].isEmpty())
                result.beforeData.push_back (planned (idOfKind ((Kind) k), std::move (built[k])));

        return result;
    }

    // The values as the file had them, to tell what changed since.
    WavMetadata::MetadataMap originalValues;
    readMetadata (original, originalValues);
    const auto originalArray = toArray (originalValues);
    const WavMetadata::MetadataLookup before (originalArray);

    std::array<bool, numBuiltKinds> changed {}, seen {};

    for (size_t k = 0; k < numBuiltKinds; ++k)
        changed[k] = build ((Kind) k, before) != built[k];

    // iXML is compared by value and presence, since an empty value builds no chunk.
    changed[(size_t) Kind::ixml] = before.getValue (Keys::ixml, {}) != current.getValue (Keys::ixml, {})
                                || before.contains (Keys::ixml) != current.contains (Keys::ixml);

    // The change in the BWF time reference, e.g. 1000 to 1500 gives 500. It is applied to the time
    // stamps inside kept iXML chunks.
    const auto timeMoved = parseInt64 (current.getValue (WavMetadata::Keys::bwavTimeReference, "0"))
                         - parseInt64 (before.getValue (WavMetadata::Keys::bwavTimeReference, "0"));

    // Chunks before "fmt " stay before it, unless "data" came first.
    const auto firstMarker = std::find_if (original.begin(), original.end(),
                                           [] (const Chunk& c) { return c.id == fmtId || c.id == dataId; });
    // [LIST, fmt, data] puts the LIST before the format; [LIST, data, fmt] puts it before the
    // data.
    auto* section = (firstMarker != original.end() && firstMarker->id == fmtId) ? &result.beforeFormat : &result.beforeData;

    bool dataSeen = false, formatSeen = false;

    for (const auto& chunk : original)
    {
        if (chunk.id == fmtId)
        {
            // Chunks after "fmt " go before the data, unless "data" already came, in which case
            // they stay after it.
            if (! formatSeen && ! dataSeen)
                section = &result.beforeData;

            formatSeen = true;
            continue;
        }

        if (chunk.id == dataId)
        {
            section = &result.afterData;
            dataSeen = true;
            continue;
        }

        const auto kind = kindOf (chunk);

        if (kind == Kind::other)
        {
            section->push_back (kept (chunk.id, chunk.content));
            continue;
        }

        const auto k = (size_t) kind;
        // Only the first chunk of each kind takes the rebuilt content.
        const bool first = ! seen[k];
        seen[k] = true;

        if (! changed[k])
        {
            if (kind == Kind::ixml)
                section->push_back (kept (chunk.id, withIxmlTimestampsMoved (chunk.content, timeMoved, sampleRate)));
            else
                section->push_back (kept (chunk.id, chunk.content));
        }
        else if (first || kind == Kind::bext)
        {
            // Changed values replace the chunk where it stood; further chunks of
            // the same kind merged into it go. Each bext chunk is updated in
            // place instead: the values read are those of the last one, and
            // only the changed fields are rewritten.
            auto content = kind == Kind::bext ? WavMetadata::updateBext (chunk.content, before, current)
                         : kind == Kind::info ? WavMetadata::updateInfoList (chunk.content, current)
                                              : built[k];

            // An empty rebuilt chunk means its values were removed, and the chunk is dropped.
            if (! content.isEmpty())
                section->push_back (planned (kind == Kind::inst ? idOfKind (kind) : chunk.id, std::move (content)));
        }
    }

    // Kinds the file never had, but whose values are now set, go before the data in Kind order.
    for (size_t k = 0; k < numBuiltKinds; ++k)
        if (! seen[k] && changed[k] && ! built[k].isEmpty())
            result.beforeData.push_back (planned (idOfKind ((Kind) k), std::move (built[k])));

    return result;
}

//==============================================================================
StringPairArray metadataForMember (const StringPairArray& setMetadata, int memberIndex)
{
    StringPairArray result (setMetadata);

    // Per-member keys are removed, so none reaches the member's writer.
    for (const auto& key : setMetadata.getAllKeys())
        if (key.startsWithIgnoreCase ("wav chunks of member "))
            result.remove (juce::StringRef (key));

    const auto memberChunks = setMetadata.getValue (memberKey (memberIndex), {});
    ChunkList firstList, memberList;

    // Member 0, or lists that do not decode, get the set's metadata, with Keys::chunks still
    // holding the first member's list.
    if (memberIndex == 0 || ! decode (memberChunks, memberList) || ! decode (setMetadata.getValue (Keys::chunks, {}), firstList))
        return result;

    WavMetadata::MetadataMap first, member;
    readMetadata (firstList, first);
    readMetadata (memberList, member);
    // The member's own chunk list replaces the first member's, so plan() carries this member's
    // chunks.
    result.set (Keys::chunks, memberChunks);

    std::set<String> keys;

    // Only keys that the chunks produce are reconciled. Other keys, and changed ones other than
    // the time reference, keep the set's value copied above.
    for (const auto& entry : first)  keys.insert (entry.first);
    for (const auto& entry : member) keys.insert (entry.first);

    const WavMetadata::MetadataLookup set (setMetadata);

    for (const auto& key : keys)
    {
        const auto inFirst = first.find (key);
        const auto inMember = member.find (key);
        const bool hadIt = inFirst != first.end();
        const bool hasIt = set.contains (key);
        const auto value = set.getValue (key, {});

        // Unchanged means absent both times, or present both times with an equal value.
        if (hadIt == hasIt && (! hasIt || value == inFirst->second))
        {
            // Unchanged since the set was read: the member's own value.
            if (inMember != member.end())
                result.set (key, inMember->second);
            else
                result.remove (juce::StringRef (key));
        }
        else if (key == WavMetadata::Keys::bwavTimeReference && hasIt && inMember != member.end())
        {
            // Every member moves by the same frames from its own time stamp.
            const auto moved = parseInt64 (value) - (hadIt ? parseInt64 (inFirst->second) : 0);
            // First member 1000, this member 5000, set 1500: this member gets 5500.
            result.set (key, String (parseInt64 (inMember->second) + moved));
        }
    }

    return result;
}

} // namespace juce::mod::WavChunks
