/*
 * Converts the metadata chunks of a WAV file (bext, smpl, inst, cue, acid, Trkn, axml and the INFO
 * and adtl lists) into string values in a metadata map, and builds those chunks again from such
 * values. Each reader first copies its chunk into a zero-filled block of at least the size of its
 * fixed fields, so a short chunk reads as zeros through ByteReader instead of running past its
 * end. Each create function reads a MetadataLookup and returns an empty block when the values call
 * for no chunk. updateBext and updateInfoList start from the chunk as it was read and rewrite only
 * what the new values change, so unknown bytes and entries survive a save.
 */
#include "formats/WavMetadata.h"

#include <algorithm>
#include <iterator>

namespace juce::mod::WavMetadata
{

namespace
{
    //==============================================================================
    // Little-endian readers over a zero-filled buffer of known size.
    struct ByteReader
    {
        const uint8* data;
        size_t size;

        // Gives 0 when the four bytes would run past size: with size 10, offset 8 needs bytes up
        // to 12 and reads 0.
        uint32 u32 (size_t offset) const noexcept
        {
            return offset + 4 <= size ? ByteOrder::littleEndianInt (data + offset) : 0;
        }

        uint16 u16 (size_t offset) const noexcept
        {
            return offset + 2 <= size ? ByteOrder::littleEndianShort (data + offset) : 0;
        }

        // The byte read as signed, so 0xF6 gives -10.
        int8 s8 (size_t offset) const noexcept
        {
            return offset < size ? (int8) data[offset] : 0;
        }
    };

    // A copy of the chunk at least minSize bytes long, the missing bytes zero.
    MemoryBlock padded (const MemoryBlock& chunk, size_t minSize)
    {
        // The block is zero-filled at its full size before the chunk's bytes are copied in, so a
        // 500-byte bext padded to 603 reads its last 103 bytes as zeros.
        MemoryBlock copy (jmax (chunk.getSize(), minSize), true);
        copy.copyFrom (chunk.getData(), 0, chunk.getSize());
        return copy;
    }

    // textFromChunk stops at the first zero, so a field filled to its full width with no
    // terminator still reads as all of its bytes.
    String fixedText (const uint8* data, size_t fieldSize)
    {
        return textFromChunk (data, fieldSize);
    }

    // Only the text's own bytes are copied and the field is not cleared, so callers either start
    // from a zero-filled block or clear the field first, as updateBext does.
    void writeFixedText (MemoryBlock& block, size_t offset, size_t fieldSize, const String& text)
    {
        const auto utf8 = text.toUTF8();
        // At most fieldSize bytes are taken, without the terminating zero, so longer text is cut
        // at the field's width.
        const auto length = jmin (fieldSize, (size_t) utf8.sizeInBytes() - 1);
        block.copyFrom (utf8.getAddress(), (int) offset, length);
    }

    // MemoryOutputStream writes these little-endian; the casts keep the bit pattern, so 0xFFFFFFFF
    // goes out as four 0xFF bytes.
    void putU32 (MemoryOutputStream& out, uint32 value)   { out.writeInt ((int) value); }
    void putU16 (MemoryOutputStream& out, uint16 value)   { out.writeShort ((short) value); }

    // A missing or empty value gives defaultValue; otherwise the number is cut to 32 bits, so "-1"
    // becomes 4294967295.
    uint32 keyValue (const MetadataLookup& metadata, const String& key, uint32 defaultValue = 0)
    {
        const auto text = metadata.getValue (key, {});
        return text.isEmpty() ? defaultValue : (uint32) text.getLargeIntValue();
    }

    // Overwrites any value already under the key, so the last reader to set a key wins.
    void setKey (MetadataMap& metadata, const String& key, const String& value)
    {
        metadata[key] = value;
    }

    void padToMultiple (MemoryBlock& block, size_t multiple)
    {
        const auto size = block.getSize();
        // Rounds up to the next multiple: 605 with multiple 4 gives (605 + 3) / 4 * 4 = 608, and
        // the added bytes are zero. An empty block stays empty.
        const auto rounded = (size + multiple - 1) / multiple * multiple;
        block.setSize (rounded, true);
    }

    // Byte offsets within the bext chunk; the fixed fields end at 602, where the coding history
    // begins.
    constexpr size_t bextMinimumSize = 603;     // the fixed fields and one byte of history
    constexpr size_t bextHistoryOffset = 602;
    constexpr size_t bextVersionOffset = 346;
    constexpr size_t bextUmidOffset = 348;
    constexpr size_t bextUmidSize = 64;
    constexpr size_t bextLoudnessOffset = 412;

    // The loudness fields of version 2, in their order in the chunk.
    const char* const bextLoudnessKeys[] = { Keys::bwavLoudnessValue, Keys::bwavLoudnessRange, Keys::bwavMaxTruePeakLevel,
                                             Keys::bwavMaxMomentaryLoudness, Keys::bwavMaxShortTermLoudness };
    // The smpl header is nine 32-bit words (36 bytes), each loop is six words (24 bytes), and each
    // cue point is six words after the cue chunk's 4-byte count.
    constexpr size_t smplHeaderSize = 36;
    constexpr size_t smplLoopSize = 24;
    constexpr int smplMaxLoops = 64;
    constexpr size_t cuePointSize = 24;
    constexpr size_t acidSize = 24;
    constexpr uint32 dataChunkWord = 0x61746164; // "data" as a little-endian word: 1635017060
}

//==============================================================================
MetadataLookup::MetadataLookup (const StringPairArray& metadata)
{
    // emplace keeps the first value for a key that is already present.
    const auto& keys = metadata.getAllKeys();
    const auto& valuesOfKeys = metadata.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
        values.emplace (keys[i], valuesOfKeys[i]);
}

// Tells an absent key from one whose value is empty, which getValue cannot; createInfoList writes
// an entry for an empty value that is present.
bool MetadataLookup::contains (const String& key) const
{
    return values.find (key) != values.end();
}

String MetadataLookup::getValue (const String& key, const String& defaultValue) const
{
    const auto found = values.find (key);
    return found != values.end() ? found->second : defaultValue;
}

//==============================================================================
const StringArray& infoIds()
{
    // Built once on first use. The order here is the order in which createInfoList writes its
    // entries, and both readers of INFO entries match IDs against this list without regard to
    // case.
    static const StringArray ids {
        "IARL", "IART", "IBSU", "ICNM", "CMNT", "COMM", "ICMT", "ICMS", "ICOP", "ICDS", "ICNT", "ICRP", "ICRD", "IDIT",
        "ICAS", "IDIM", "DIRC", "IDST", "IDPI", "IEDT", "IAS8", "CODE", "TCDO", "IENG", "IAS5", "IAS1", "IAS4", "GENR",
        "IKEY", "LANG", "TLEN", "ILGT", "LOCA", "ILIU", "ILGU", "IMED", "IMBI", "IMBU", "IMIT", "IMIU", "IMUS", "IAS9",
        "PRT2", "TORG", "PRT1", "IPRO", "IPRD", "IPDS", "ISDT", "RATE", "AGES", "IRTD", "IRIP", "ISGN", "IAS2", "IAS7",
        "ISHP", "IAS6", "ISFT", "DISP", "ISRC", "ISRF", "ISTR", "STAR", "TCOD", "STAT", "ISBJ", "TAPE", "ITCH", "IAS3",
        "ISMP", "INAM", "IPRT", "TRCK", "TURL", "VMAJ", "VMIN", "TVER", "IWMU", "IWRI", "YEAR",
        // Genre and track number as common editors (ffmpeg, Audacity) write them.
        "IGNR", "ITRK"
    };
    return ids;
}

String textFromChunk (const void* data, size_t numBytes)
{
    // A byte-order mark (FF FE or FE FF) marks UTF-16 text, which createStringFromData decodes;
    // the size is capped at the largest int.
    const auto* bytes = static_cast<const uint8*> (data);

    if (numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return String::createStringFromData (data, (int) jmin (numBytes, (size_t) std::numeric_limits<int>::max()));

    // Other text ends at the first zero byte or at numBytes, whichever comes first.
    size_t length = 0;

    while (length < numBytes && bytes[length] != 0)
        ++length;

    const auto* chars = reinterpret_cast<const char*> (bytes);

    // Only text that is valid UTF-8 is read as UTF-8; otherwise each byte becomes the character of
    // the same code, so the bytes 43 61 66 E9 (not valid UTF-8) read as "Café".
    if (CharPointer_UTF8::isValidString (chars, (int) length))
        return String::fromUTF8 (chars, (int) length);

    // Not UTF-8: older tools write Latin-1.
    String latin1;
    // Room for two bytes per character, for the characters from 0x80 up.
    latin1.preallocateBytes (length * 2);

    for (size_t i = 0; i < length; ++i)
        latin1 += (juce_wchar) bytes[i];

    return latin1;
}

//==============================================================================
void readBext (const MemoryBlock& chunk, MetadataMap& metadata)
{
    // Padding to 603 bytes keeps every fixed offset below within the block.
    const auto block = padded (chunk, bextMinimumSize);
    const auto* d = static_cast<const uint8*> (block.getData());
    const ByteReader r { d, block.getSize() };

    setKey (metadata, Keys::bwavDescription, fixedText (d, 256));
    setKey (metadata, Keys::bwavOriginator, fixedText (d + 256, 32));
    setKey (metadata, Keys::bwavOriginatorRef, fixedText (d + 288, 32));
    setKey (metadata, Keys::bwavOriginationDate, fixedText (d + 320, 10));
    setKey (metadata, Keys::bwavOriginationTime, fixedText (d + 330, 8));

    // The time reference is two little-endian words, low at 338 and high at 342: low 16 and high 1
    // give 4294967296 + 16 = 4294967312.
    const auto timeReference = (uint64) r.u32 (338) | ((uint64) r.u32 (342) << 32);
    setKey (metadata, Keys::bwavTimeReference, String (timeReference));

    // The history length comes from the chunk's real size, not the padded one, so the added zeros
    // are never read as history; a chunk of 602 bytes or fewer has empty history.
    const auto historyBytes = chunk.getSize() > bextHistoryOffset ? chunk.getSize() - bextHistoryOffset : 0;
    setKey (metadata, Keys::bwavCodingHistory, textFromChunk (d + bextHistoryOffset, historyBytes));

    // The version key is set only when the version is not 0, so a version 0 chunk leaves it absent
    // and createBext writes 0 by default.
    const auto version = r.u16 (bextVersionOffset);

    if (version != 0)
        setKey (metadata, Keys::bwavVersion, String (version));

    // The UMID is stored only when one of its 64 bytes is not zero, as 128 uppercase hex digits
    // with no separators.
    if (! std::all_of (d + bextUmidOffset, d + bextUmidOffset + bextUmidSize, [] (uint8 b) { return b == 0; }))
        setKey (metadata, Keys::bwavUmid, String::toHexString (d + bextUmidOffset, (int) bextUmidSize, 0).toUpperCase());

    // Loudness fields exist from version 2 on; each 16-bit word is read as signed, so 0xFFE8 gives
    // -24.
    if (version >= 2)
        for (size_t i = 0; i < std::size (bextLoudnessKeys); ++i)
            setKey (metadata, bextLoudnessKeys[i], String ((int16) r.u16 (bextLoudnessOffset + 2 * i)));
}

void readSmpl (const MemoryBlock& chunk, MetadataMap& metadata)
{
    // Padded to the header and one loop, so the header's nine words always read.
    const auto block = padded (chunk, smplHeaderSize + smplLoopSize);
    const ByteReader r { static_cast<const uint8*> (block.getData()), block.getSize() };

    static const char* const names[] { "Manufacturer", "Product", "SamplePeriod", "MidiUnityNote", "MidiPitchFraction",
                                       "SmpteFormat", "SmpteOffset", "NumSampleLoops", "SamplerData" };

    for (size_t i = 0; i < 9; ++i)
        setKey (metadata, names[i], String (r.u32 (i * 4)));

    static const char* const loopFields[] { "Identifier", "Type", "Start", "End", "Fraction", "PlayCount" };
    // The loop count is the header's word at offset 28, which is also stored above as
    // NumSampleLoops.
    const auto numLoops = r.u32 (28);

    for (uint32 i = 0; i < numLoops; ++i)
    {
        const auto offset = smplHeaderSize + i * smplLoopSize;

        // Loops stop at the first one that does not fit in the real chunk: with a 60-byte chunk
        // claiming 3 loops, loop 0 ends at 60 and is read, loop 1 would end at 84 and is not.
        if (offset + smplLoopSize > chunk.getSize())
            break;

        for (size_t f = 0; f < 6; ++f)
            setKey (metadata, "Loop" + String (i) + loopFields[f], String (r.u32 (offset + f * 4)));
    }
}

void readInst (const MemoryBlock& chunk, MetadataMap& metadata)
{
    // The seven inst values are single signed bytes, so a detune byte of 0xF6 reads as -10.
    const auto block = padded (chunk, 7);
    const ByteReader r { static_cast<const uint8*> (block.getData()), block.getSize() };

    static const char* const names[] { "MidiUnityNote", "Detune", "Gain", "LowNote", "HighNote", "LowVelocity", "HighVelocity" };

    for (size_t i = 0; i < 7; ++i)
        setKey (metadata, names[i], String ((int) r.s8 (i)));
}

void readCue (const MemoryBlock& chunk, MetadataMap& metadata)
{
    const auto block = padded (chunk, 4 + cuePointSize);
    const ByteReader r { static_cast<const uint8*> (block.getData()), block.getSize() };

    // The count is what the chunk holds, not what its header claims: a header
    // that claims more would have a save write cue points nobody set.
    const auto numCues = (uint32) jmin ((uint64) r.u32 (0), (uint64) (chunk.getSize() >= 4 ? (chunk.getSize() - 4) / cuePointSize : 0));
    setKey (metadata, Keys::numCuePoints, String (numCues));

    static const char* const fields[] { "Identifier", "Order", "ChunkID", "ChunkStart", "BlockStart", "Offset" };

    for (uint32 i = 0; i < numCues; ++i)
    {
        const auto offset = 4 + (size_t) i * cuePointSize;

        if (offset + cuePointSize > chunk.getSize())
            break;

        for (size_t f = 0; f < 6; ++f)
            setKey (metadata, "Cue" + String (i) + fields[f], String (r.u32 (offset + f * 4)));
    }
}

void readAcid (const MemoryBlock& chunk, MetadataMap& metadata)
{
    // Bytes 6 to 11 are not read into any key.
    const auto block = padded (chunk, acidSize);
    const auto* d = static_cast<const uint8*> (block.getData());
    const ByteReader r { d, block.getSize() };

    const auto flags = r.u32 (0);
    // Each flag bit becomes "1" or "0" under its own key.
    const auto flag = [flags] (uint32 bit) { return (flags & bit) != 0 ? "1" : "0"; };

    setKey (metadata, "acid one shot", flag (0x01));
    setKey (metadata, "acid root set", flag (0x02));
    setKey (metadata, "acid stretch", flag (0x04));
    setKey (metadata, "acid disk based", flag (0x08));
    setKey (metadata, "acidizer flag", flag (0x10));

    // The root note is stored only when the root-set bit (0x02) is on.
    if ((flags & 0x02) != 0)
        setKey (metadata, "acid root note", String (r.u16 (4)));

    setKey (metadata, "acid beats", String (r.u32 (12)));
    setKey (metadata, "acid denominator", String (r.u16 (16)));
    setKey (metadata, "acid numerator", String (r.u16 (18)));

    float tempo = 0.0f;
    const auto tempoBits = r.u32 (20);
    // The tempo word's bits are taken as an IEEE float, so 0x42F00000 reads as 120.
    std::memcpy (&tempo, &tempoBits, sizeof (tempo));
    setKey (metadata, "acid tempo", String (tempo));
}

void readTrkn (const MemoryBlock& chunk, MetadataMap& metadata)
{
    // The whole chunk is read as text, stopping at the first zero.
    setKey (metadata, Keys::trackionLoopInfo, textFromChunk (chunk.getData(), chunk.getSize()));
}

void readAxml (const MemoryBlock& chunk, MetadataMap& metadata)
{
    const auto text = textFromChunk (chunk.getData(), chunk.getSize());
    const auto xml = parseXML (text);

    // Anything that is not XML with this root element leaves the map untouched.
    if (xml == nullptr || ! xml->hasTagName ("ebucore:ebuCoreMain"))
        return;

    // getChildByName gives the first child of each name, so only the first identifier element is
    // looked at.
    if (auto* core = xml->getChildByName ("ebucore:coreMetadata"))
        if (auto* identifier = core->getChildByName ("ebucore:identifier"))
            if (auto* dcIdentifier = identifier->getChildByName ("dc:identifier"))
            {
                const auto content = dcIdentifier->getAllSubText();
                // The search ignores case; the code is everything after the five characters
                // "ISRC:", so "ISRC:USRC17607839" gives "USRC17607839", stored under both ISRC
                // keys.
                const auto index = content.indexOfIgnoreCase ("ISRC:");

                if (index < 0)
                    return;

                const auto code = content.substring (index + 5);

                if (code.isNotEmpty())
                {
                    setKey (metadata, Keys::isrc, code);
                    setKey (metadata, Keys::isrcLong, code);
                }
            }
}

// Entries are parsed from the first byte, so listContent must start at the first entry, not at the
// list's type word.
void readInfoList (const MemoryBlock& listContent, MetadataMap& metadata)
{
    const auto* d = static_cast<const uint8*> (listContent.getData());
    const auto size = listContent.getSize();
    size_t position = 0;

    while (position + 8 <= size)
    {
        const auto id = String::fromUTF8 (reinterpret_cast<const char*> (d + position), 4);
        auto length = (int64) ByteOrder::littleEndianInt (d + position + 4);
        position += 8;

        // A size beyond the remaining bytes is cut to what remains; an entry of size zero ends the
        // parse, so entries after it are not read.
        length = jmin (length, (int64) (size - position));

        if (length <= 0)
            break;

        // IDs are matched without regard to case and stored under the list's spelling; IDs not in
        // the list are skipped.
        for (const auto& known : infoIds())
        {
            if (known.equalsIgnoreCase (id))
            {
                setKey (metadata, known, textFromChunk (d + position, (size_t) length));
                break;
            }
        }

        // Entries are word-aligned: a 5-byte entry is followed by a pad byte, so the next one
        // starts 6 bytes on.
        position += (size_t) length + (size_t) (length & 1);
    }
}

// counts is shared across calls, so the numbers of labels, notes and regions continue from list to
// list; the counts are not stored in the map here.
void readAdtlList (const MemoryBlock& listContent, MetadataMap& metadata, AdtlCounts& counts)
{
    const auto* d = static_cast<const uint8*> (listContent.getData());
    const auto size = listContent.getSize();
    size_t position = 0;

    while (position + 8 <= size)
    {
        const auto id = ByteOrder::littleEndianInt (d + position);
        const auto chunkSize = (size_t) ByteOrder::littleEndianInt (d + position + 4);
        position += 8;

        const auto available = jmin (chunkSize, size - position);
        // The reader is limited to the sub-chunk's available bytes, so fields a short sub-chunk
        // lacks read as 0 and its text as empty.
        const ByteReader r { d + position, available };
        const auto textAfter = [&] (size_t offset)
        {
            return offset < available ? textFromChunk (d + position + offset, available - offset) : String();
        };

        // labl and note hold a cue point identifier then text; they are numbered separately, as
        // CueLabel0, CueLabel1 and CueNote0, CueNote1.
        if (id == ByteOrder::littleEndianInt ("labl") || id == ByteOrder::littleEndianInt ("note"))
        {
            const bool isLabel = id == ByteOrder::littleEndianInt ("labl");
            const auto prefix = (isLabel ? "CueLabel" : "CueNote") + String (isLabel ? counts.labels++ : counts.notes++);
            setKey (metadata, prefix + "Identifier", String (r.u32 (0)));
            setKey (metadata, prefix + "Text", textAfter (4));
        }
        else if (id == ByteOrder::littleEndianInt ("ltxt"))
        {
            // ltxt holds three words and four 16-bit fields before its text at offset 20, the
            // layout createAdtlList writes.
            const auto prefix = "CueRegion" + String (counts.regions++);
            setKey (metadata, prefix + "Identifier", String (r.u32 (0)));
            setKey (metadata, prefix + "SampleLength", String (r.u32 (4)));
            setKey (metadata, prefix + "Purpose", String (r.u32 (8)));
            setKey (metadata, prefix + "Country", String (r.u16 (12)));
            setKey (metadata, prefix + "Language", String (r.u16 (14)));
            setKey (metadata, prefix + "Dialect", String (r.u16 (16)));
            setKey (metadata, prefix + "CodePage", String (r.u16 (18)));
            setKey (metadata, prefix + "Text", textAfter (20));
        }

        // A sub-chunk that runs past the list's end is the last one read.
        if (chunkSize > size - position)
            break;

        position += chunkSize + (chunkSize & 1);
    }
}

//==============================================================================
MemoryBlock createBext (const MetadataLookup& metadata)
{
    // The history is written without its terminating zero.
    const auto history = metadata.getValue (Keys::bwavCodingHistory, {}).toUTF8();
    const auto historyBytes = (size_t) history.sizeInBytes() - 1;

    // The block holds the fixed fields, the history and at least one byte, rounded up to a
    // multiple of 4: 10 bytes of history give 613, then 616.
    MemoryBlock block (bextMinimumSize + historyBytes, true);
    padToMultiple (block, 4);

    writeFixedText (block, 0, 256, metadata.getValue (Keys::bwavDescription, {}));
    writeFixedText (block, 256, 32, metadata.getValue (Keys::bwavOriginator, {}));
    writeFixedText (block, 288, 32, metadata.getValue (Keys::bwavOriginatorRef, {}));
    writeFixedText (block, 320, 10, metadata.getValue (Keys::bwavOriginationDate, {}));
    writeFixedText (block, 330, 8, metadata.getValue (Keys::bwavOriginationTime, {}));

    // swapIfBigEndian makes both words little-endian on any host.
    const auto timeReference = (uint64) metadata.getValue (Keys::bwavTimeReference, "0").getLargeIntValue();
    const auto low = ByteOrder::swapIfBigEndian ((uint32) (timeReference & 0xffffffffu));
    const auto high = ByteOrder::swapIfBigEndian ((uint32) (timeReference >> 32));
    block.copyFrom (&low, 338, 4);
    block.copyFrom (&high, 342, 4);

    block.copyFrom (history.getAddress(), (int) bextHistoryOffset, historyBytes);

    // The fields of later versions, as they were read.
    const auto version = (uint16) jlimit (0, 65535, metadata.getValue (Keys::bwavVersion, "0").getIntValue());
    const auto versionLE = ByteOrder::swapIfBigEndian (version);
    block.copyFrom (&versionLE, (int) bextVersionOffset, 2);

    MemoryBlock umid;
    const auto umidText = metadata.getValue (Keys::bwavUmid, {});
    bool hasUmid = false;

    // Only exactly 128 hex digits are taken as a UMID; anything else leaves its 64 bytes zero. All
    // zeros do not count as a UMID for keeping the chunk.
    if (umidText.length() == (int) bextUmidSize * 2 && umidText.containsOnly ("0123456789abcdefABCDEF"))
    {
        umid.loadFromHexString (umidText);
        block.copyFrom (umid.getData(), (int) bextUmidOffset, bextUmidSize);
        hasUmid = ! umidText.containsOnly ("0");
    }

    bool hasLoudness = false;

    for (size_t i = 0; i < std::size (bextLoudnessKeys); ++i)
    {
        if (! metadata.contains (bextLoudnessKeys[i]))
            continue;

        // Only loudness keys that are present are written, each clamped to 16 bits signed:
        // "-40000" writes -32768.
        const auto value = (int16) jlimit (-32768, 32767, metadata.getValue (bextLoudnessKeys[i]).getIntValue());
        const auto valueLE = ByteOrder::swapIfBigEndian ((uint16) value);
        block.copyFrom (&valueLE, (int) (bextLoudnessOffset + 2 * i), 2);
        hasLoudness = hasLoudness || value != 0;
    }

    // When every value is empty or zero, no bext chunk is written: the result is an empty block.
    const bool allEmpty = metadata.getValue (Keys::bwavDescription, {}).isEmpty()
                       && metadata.getValue (Keys::bwavOriginator, {}).isEmpty()
                       && metadata.getValue (Keys::bwavOriginatorRef, {}).isEmpty()
                       && metadata.getValue (Keys::bwavOriginationDate, {}).isEmpty()
                       && metadata.getValue (Keys::bwavOriginationTime, {}).isEmpty()
                       && historyBytes == 0
                       && timeReference == 0
                       && version == 0 && ! hasUmid && ! hasLoudness;

    return allEmpty ? MemoryBlock() : block;
}

MemoryBlock updateBext (const MemoryBlock& original, const MetadataLookup& before, const MetadataLookup& after)
{
    // Values that createBext would write no chunk for drop the chunk.
    if (createBext (after).isEmpty())
        return {};

    // Only the fields whose values changed are written; everything else, the
    // reserved bytes and the chunk's size included, stays as the file had it.
    auto block = original;

    // A short original is grown with zeros to 602 bytes so the fixed-offset writes below stay
    // inside it.
    if (block.getSize() < bextHistoryOffset)
        block.setSize (bextHistoryOffset, true);

    // Values are compared as text, so "5" and "05" count as changed and the field is rewritten
    // with the same number.
    const auto changed = [&] (const char* key) { return before.getValue (key, {}) != after.getValue (key, {}); };

    struct TextField { const char* key; size_t offset, size; };
    static const TextField textFields[] { { Keys::bwavDescription, 0, 256 }, { Keys::bwavOriginator, 256, 32 },
                                          { Keys::bwavOriginatorRef, 288, 32 }, { Keys::bwavOriginationDate, 320, 10 },
                                          { Keys::bwavOriginationTime, 330, 8 } };

    for (const auto& field : textFields)
    {
        if (! changed (field.key))
            continue;

        // The field is cleared first because writeFixedText writes only the new text's bytes; a
        // shorter text would otherwise keep the tail of the old one.
        std::memset (addBytesToPointer (block.getData(), field.offset), 0, field.size);
        writeFixedText (block, field.offset, field.size, after.getValue (field.key, {}));
    }

    if (changed (Keys::bwavTimeReference))
    {
        const auto timeReference = (uint64) after.getValue (Keys::bwavTimeReference, "0").getLargeIntValue();
        const auto low = ByteOrder::swapIfBigEndian ((uint32) (timeReference & 0xffffffffu));
        const auto high = ByteOrder::swapIfBigEndian ((uint32) (timeReference >> 32));
        block.copyFrom (&low, 338, 4);
        block.copyFrom (&high, 342, 4);
    }

    if (changed (Keys::bwavVersion))
    {
        const auto version = ByteOrder::swapIfBigEndian ((uint16) jlimit (0, 65535, after.getValue (Keys::bwavVersion, "0").getIntValue()));
        block.copyFrom (&version, (int) bextVersionOffset, 2);
    }

    // A changed UMID that is not 128 hex digits writes 64 zero bytes.
    if (changed (Keys::bwavUmid))
    {
        MemoryBlock umid (bextUmidSize, true);
        const auto umidText = after.getValue (Keys::bwavUmid, {});

        if (umidText.length() == (int) bextUmidSize * 2 && umidText.containsOnly ("0123456789abcdefABCDEF"))
            umid.loadFromHexString (umidText);

        block.copyFrom (umid.getData(), (int) bextUmidOffset, bextUmidSize);
    }

    for (size_t i = 0; i < std::size (bextLoudnessKeys); ++i)
    {
        if (! changed (bextLoudnessKeys[i]))
            continue;

        // A loudness key that was removed writes 0.
        const auto value = (int16) jlimit (-32768, 32767, after.getValue (bextLoudnessKeys[i], "0").getIntValue());
        const auto valueLE = ByteOrder::swapIfBigEndian ((uint16) value);
        block.copyFrom (&valueLE, (int) (bextLoudnessOffset + 2 * i), 2);
    }

    if (changed (Keys::bwavCodingHistory))
    {
        const auto history = after.getValue (Keys::bwavCodingHistory, {}).toUTF8();
        const auto historyBytes = (size_t) history.sizeInBytes() - 1;
        // Cutting to 602 drops the old history and padding; growing again zero-fills for the new
        // history. An 800-byte chunk with a new 5-byte history becomes 602, then 608, already a
        // multiple of 4.
        block.setSize (bextHistoryOffset, true);
        block.setSize (bextMinimumSize + historyBytes, true);
        padToMultiple (block, 4);
        block.copyFrom (history.getAddress(), (int) bextHistoryOffset, historyBytes);
    }

    return block;
}

MemoryBlock createAxml (const MetadataLookup& metadata)
{
    // The long ISRC key wins whenever it is present, even empty; an empty code writes no chunk.
    auto code = metadata.getValue (Keys::isrcLong, {});

    if (! metadata.contains (Keys::isrcLong))
        code = metadata.getValue (Keys::isrc, {});

    if (code.isEmpty())
        return {};

    // The code is escaped for &, < and >, so it cannot break the XML.
    const String document =
        "<ebucore:ebuCoreMain xmlns:dc=\" http://purl.org/dc/elements/1.1/\" xmlns:ebucore=\"urn:ebu:metadata-schema:ebuCore_2012\">"
        "<ebucore:coreMetadata>"
        "<ebucore:identifier typeLabel=\"GUID\" typeDefinition=\"Globally Unique Identifier\" formatLabel=\"ISRC\" "
        "formatDefinition=\"International Standard Recording Code\" "
        "formatLink=\"http://www.ebu.ch/metadata/cs/ebu_IdentifierTypeCodeCS.xml#3.7\">"
        "<dc:identifier>ISRC:" + code.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;") + "</dc:identifier>"
        "</ebucore:identifier>"
        "</ebucore:coreMetadata>"
        "</ebucore:ebuCoreMain>";

    const auto utf8 = document.toUTF8();
    const auto length = (size_t) utf8.sizeInBytes() - 1;
    // The block holds the UTF-8 text followed by an equal number of zero bytes; textFromChunk
    // stops at the first zero, so they never reach the read text.
    MemoryBlock block (length * 2, true);
    block.copyFrom (utf8.getAddress(), 0, length);
    return block;
}

MemoryBlock createSmpl (const MetadataLookup& metadata)
{
    // Only a recording with sampler data gets a sampler chunk.
    static const char* const smplKeys[] { "Manufacturer", "Product", "SamplePeriod", "MidiUnityNote", "MidiPitchFraction",
                                          "SmpteFormat", "SmpteOffset", "NumSampleLoops", "SamplerData" };

    // No sampler key at all means no chunk.
    if (std::none_of (std::begin (smplKeys), std::end (smplKeys), [&] (const char* key) { return metadata.contains (key); }))
        return {};

    // The loop count is clamped to 0..64: "100" gives 64, "-3" gives 0.
    const auto numLoops = (int) jmin ((int64) smplMaxLoops, jmax ((int64) 0, metadata.getValue (Keys::numSampleLoops, "0").getLargeIntValue()));

    MemoryOutputStream out;
    static const char* const names[] { "Manufacturer", "Product", "SamplePeriod", "MidiUnityNote", "MidiPitchFraction",
                                       "SmpteFormat", "SmpteOffset" };

    for (const auto* name : names)
        putU32 (out, keyValue (metadata, name, String (name) == "MidiUnityNote" ? 60 : 0));

    // The count written is the clamped count, so it always matches the loops that follow.
    putU32 (out, (uint32) numLoops);
    putU32 (out, keyValue (metadata, "SamplerData"));

    static const char* const loopFields[] { "Identifier", "Type", "Start", "End", "Fraction", "PlayCount" };

    for (int i = 0; i < numLoops; ++i)
        for (const auto* field : loopFields)
            putU32 (out, keyValue (metadata, "Loop" + String (i) + field));

    auto block = out.getMemoryBlock();
    // Space for one loop is kept even with none: zero loops give a 60-byte chunk whose loop slot
    // is zero.
    block.setSize (smplHeaderSize + smplLoopSize * (size_t) jmax (1, numLoops), true);
    padToMultiple (block, 4);
    return block;
}

MemoryBlock createInst (const MetadataLookup& metadata)
{
    // An inst chunk is written only when both the low and high note are present.
    if (! metadata.contains ("LowNote") || ! metadata.contains ("HighNote"))
        return {};

    const auto value = [&metadata] (const char* key, int defaultValue)
    {
        const auto text = metadata.getValue (key, {});
        // The value goes through a signed byte, so -10 is written as 0xF6 and 200 keeps the byte
        // 200.
        return (uint8) (int8) (text.isEmpty() ? defaultValue : text.getIntValue());
    };

    // Eight bytes, of which seven are set; the eighth stays zero.
    MemoryBlock block (8, true);
    auto* d = static_cast<uint8*> (block.getData());
    d[0] = value ("MidiUnityNote", 60);
    d[1] = value ("Detune", 0);
    d[2] = value ("Gain", 0);
    d[3] = value ("LowNote", 0);
    d[4] = value ("HighNote", 127);
    d[5] = value ("LowVelocity", 1);
    d[6] = value ("HighVelocity", 127);
    return block;
}

MemoryBlock createCue (const MetadataLookup& metadata)
{
    // The count is clamped to 0..1000000; absent or zero means no cue chunk.
    const auto numCues = (int) jlimit ((int64) 0, (int64) 1000000, metadata.getValue (Keys::numCuePoints, "0").getLargeIntValue());

    if (numCues <= 0)
        return {};

    MemoryOutputStream out;
    putU32 (out, (uint32) numCues);
    uint32 nextOrder = 0;

    for (int i = 0; i < numCues; ++i)
    {
        const auto prefix = "Cue" + String (i);
        // A missing order defaults to one past the largest order so far: Cue0Order 5 then no order
        // for Cue1 gives 6.
        const auto order = keyValue (metadata, prefix + "Order", nextOrder);
        nextOrder = jmax (nextOrder, order + 1);

        putU32 (out, keyValue (metadata, prefix + "Identifier"));
        putU32 (out, order);
        // A missing chunk ID defaults to the "data" chunk's identifier.
        putU32 (out, keyValue (metadata, prefix + "ChunkID", dataChunkWord));
        putU32 (out, keyValue (metadata, prefix + "ChunkStart"));
        putU32 (out, keyValue (metadata, prefix + "BlockStart"));
        putU32 (out, keyValue (metadata, prefix + "Offset"));
    }

    return out.getMemoryBlock();
}

MemoryBlock createAdtlList (const MetadataLookup& metadata)
{
    const auto count = [&metadata] (const char* key)
    {
        return (int) jlimit ((int64) 0, (int64) 1000000, metadata.getValue (key, "0").getLargeIntValue());
    };

    // The counts come from the count keys, clamped to 0..1000000; the readers' numbered keys are
    // written only up to these counts.
    const auto numLabels = count (Keys::numCueLabels);
    const auto numNotes = count (Keys::numCueNotes);
    const auto numRegions = count (Keys::numCueRegions);

    if (numLabels + numNotes + numRegions <= 0)
        return {};

    MemoryOutputStream out;
    out.write ("adtl", 4);

    // The size field is the content's size without the pad byte; odd content gets one zero after
    // it, so a 4-byte identifier plus "Verse1" and its zero (11 bytes) is padded to 12.
    const auto writeSubChunk = [&out] (const char* id, const MemoryBlock& content)
    {
        out.write (id, 4);
        putU32 (out, (uint32) content.getSize());
        out << content;

        if ((content.getSize() & 1) != 0)
            out.writeByte (0);
    };

    // Text is written with its terminating zero; a missing text defaults to the prefix itself,
    // such as "CueLabel0".
    const auto textWithZero = [] (MemoryOutputStream& content, const String& text)
    {
        const auto utf8 = text.toUTF8();
        content.write (utf8.getAddress(), (size_t) utf8.sizeInBytes()); // includes the terminating zero
    };

    for (const auto* kind : { "CueLabel", "CueNote" })
    {
        const auto number = String (kind) == "CueLabel" ? numLabels : numNotes;

        for (int i = 0; i < number; ++i)
        {
            const auto prefix = kind + String (i);
            MemoryOutputStream content;
            putU32 (content, keyValue (metadata, prefix + "Identifier"));
            textWithZero (content, metadata.getValue (prefix + "Text", prefix));
            writeSubChunk (String (kind) == "CueLabel" ? "labl" : "note", content.getMemoryBlock());
        }
    }

    // Regions use the layout readAdtlList reads: three words, four 16-bit fields, then the text at
    // offset 20.
    for (int i = 0; i < numRegions; ++i)
    {
        const auto prefix = "CueRegion" + String (i);
        MemoryOutputStream content;
        putU32 (content, keyValue (metadata, prefix + "Identifier"));
        putU32 (content, keyValue (metadata, prefix + "SampleLength"));
        putU32 (content, keyValue (metadata, prefix + "Purpose"));
        putU16 (content, (uint16) keyValue (metadata, prefix + "Country"));
        putU16 (content, (uint16) keyValue (metadata, prefix + "Language"));
        putU16 (content, (uint16) keyValue (metadata, prefix + "Dialect"));
        putU16 (content, (uint16) keyValue (metadata, prefix + "CodePage"));
        textWithZero (content, metadata.getValue (prefix + "Text", prefix));
        writeSubChunk ("ltxt", content.getMemoryBlock());
    }

    return out.getMemoryBlock();
}

MemoryBlock createInfoList (const MetadataLookup& metadata)
{
    MemoryOutputStream out;
    out.write ("INFO", 4);
    bool any = false;

    // Entries follow the order of infoIds, and a key that is present with an empty value still
    // gets an entry.
    for (const auto& id : infoIds())
    {
        if (! metadata.contains (id))
            continue;

        any = true;
        const auto utf8 = metadata.getValue (id, {}).toUTF8();
        const auto bytesWithZero = (size_t) utf8.sizeInBytes();
        // The size field includes the zero and rounds up to even: "ab" takes 3 bytes and gets size
        // 4 with one pad zero; "abc" takes 4 and gets size 4.
        const auto length = (bytesWithZero + 1) & ~(size_t) 1;

        out.write (id.toRawUTF8(), 4);
        putU32 (out, (uint32) length);
        out.write (utf8.getAddress(), bytesWithZero);

        if (length > bytesWithZero)
            out.writeByte (0);
    }

    // No known ID present means no INFO list at all.
    return any ? out.getMemoryBlock() : MemoryBlock();
}

MemoryBlock updateInfoList (const MemoryBlock& original, const MetadataLookup& after)
{
    // Entries of known IDs come only from the new values, so one removed from the map is not
    // written, while the original's own entries for known IDs are dropped below.
    auto list = createInfoList (after);

    if (list.isEmpty())
        list.append ("INFO", 4);

    // Entries of IDs this program does not know go on as they were.
    const auto* d = static_cast<const uint8*> (original.getData());
    const auto size = original.getSize();
    bool anyKept = false;

    // The original starts with its 4-byte type word, so entries start at offset 4.
    for (size_t position = 4; position + 8 <= size;)
    {
        const auto id = String::fromUTF8 (reinterpret_cast<const char*> (d + position), 4);
        // A size beyond the list is cut to the remaining bytes; entryEnd takes in the pad byte of
        // an odd entry.
        const auto length = jmin ((size_t) ByteOrder::littleEndianInt (d + position + 4), size - position - 8);
        const auto entryEnd = jmin (size, position + 8 + length + (length & 1));

        if (! infoIds().contains (id, true))
        {
            list.append (d + position, entryEnd - position);

            // An entry cut short at an odd length gets a zero so the next entry stays
            // word-aligned.
            if (((entryEnd - position) & 1) != 0)
                list.append ("", 1);

            anyKept = true;
        }

        position = entryEnd;
    }

    // A list holding only its type word is not written.
    return (list.getSize() > 4 || anyKept) ? list : MemoryBlock();
}

MemoryBlock createAcid (const MetadataLookup& metadata)
{
    const auto isSet = [&metadata] (const char* key)
    {
        const auto text = metadata.getValue (key, {});
        // A flag counts as set for any value other than empty or "0".
        return text.isNotEmpty() && text != "0";
    };

    uint32 flags = 0;
    flags |= isSet ("acid one shot") ? 0x01u : 0u;
    flags |= isSet ("acid root set") ? 0x02u : 0u;
    flags |= isSet ("acid stretch") ? 0x04u : 0u;
    flags |= isSet ("acid disk based") ? 0x08u : 0u;
    flags |= isSet ("acidizer flag") ? 0x10u : 0u;

    const auto rootNote = (flags & 0x02) != 0 ? (uint16) metadata.getValue ("acid root note", "0").getIntValue() : (uint16) 0;
    const auto beats = (uint32) metadata.getValue ("acid beats", "0").getLargeIntValue();
    const auto denominator = (uint16) metadata.getValue ("acid denominator", "0").getIntValue();
    const auto numerator = (uint16) metadata.getValue ("acid numerator", "0").getIntValue();
    const auto tempo = metadata.getValue ("acid tempo", "0").getFloatValue();

    // The tempo alone does not keep the chunk: 120 with every other field zero writes none.
    if (flags == 0 && rootNote == 0 && beats == 0 && denominator == 0 && numerator == 0)
        return {};

    MemoryOutputStream out;
    putU32 (out, flags);
    putU16 (out, rootNote);
    // The layout is 24 bytes, the size readAcid pads to; bytes 6 to 11 are written as zeros, and
    // the reader skips them.
    putU16 (out, 0);
    out.writeFloat (0.0f);
    putU32 (out, beats);
    putU16 (out, denominator);
    putU16 (out, numerator);
    out.writeFloat (tempo);
    return out.getMemoryBlock();
}

MemoryBlock createTrkn (const MetadataLookup& metadata)
{
    const auto text = metadata.getValue (Keys::trackionLoopInfo, {});

    if (text.isEmpty())
        return {};

    const auto utf8 = text.toUTF8();
    // The text is kept with its terminating zero and padded to even: "abcd" takes 5 bytes and
    // becomes 6.
    MemoryBlock block (utf8.getAddress(), (size_t) utf8.sizeInBytes());
    padToMultiple (block, 2);
    return block;
}

} // namespace juce::mod::WavMetadata
