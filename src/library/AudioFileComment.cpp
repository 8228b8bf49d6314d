#include "library/AudioFileComment.h"

#include "formats/WavAudioFormat.h"
#include "formats/WavMetadata.h"

#include <cstring>
#include <vector>

namespace
{
    // Nothing that is read for a comment may be larger than this; a block,
    // chunk or packet that claims more is ignored instead of allocated.
    constexpr juce::int64 maxMetadataBytes = 16 * 1024 * 1024;

    // How many FLAC blocks, AIFF chunks or Ogg pages are looked at before
    // giving up: real files put their metadata in the first few.
    constexpr int maxStructuresWalked = 4096;

    //==============================================================================
    juce::uint32 bigEndian16 (const juce::uint8* bytes) noexcept
    {
        return (juce::uint32) ((bytes[0] << 8) | bytes[1]);
    }

    juce::uint32 bigEndian24 (const juce::uint8* bytes) noexcept
    {
        return ((juce::uint32) bytes[0] << 16) | ((juce::uint32) bytes[1] << 8) | (juce::uint32) bytes[2];
    }

    juce::uint32 bigEndian32 (const juce::uint8* bytes) noexcept
    {
        return ((juce::uint32) bytes[0] << 24) | bigEndian24 (bytes + 1);
    }

    juce::uint32 littleEndian32 (const juce::uint8* bytes) noexcept
    {
        return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
               | ((juce::uint32) bytes[3] << 24);
    }

    bool startsWith (const juce::uint8* bytes, const char* text) noexcept
    {
        return std::memcmp (bytes, text, std::strlen (text)) == 0;
    }

    //==============================================================================
    /** Reads exactly the given number of bytes; false when the stream ends first. */
    bool readExactly (juce::InputStream& in, void* destination, juce::int64 numBytes)
    {
        auto* out = static_cast<char*> (destination);

        while (numBytes > 0)
        {
            const auto chunk = (int) juce::jmin (numBytes, (juce::int64) (1 << 20));
            const auto got = in.read (out, chunk);

            if (got <= 0)
                return false;

            out += got;
            numBytes -= got;
        }

        return true;
    }

    /** Reads a block of the given size at the current position, or nothing
        when it is larger than the cap or than what the file still holds.
    */
    bool readBlock (juce::InputStream& in, juce::int64 numBytes, std::vector<juce::uint8>& block)
    {
        const auto left = in.getTotalLength() - in.getPosition();

        if (numBytes < 0 || numBytes > maxMetadataBytes || numBytes > left)
            return false;

        block.resize ((size_t) numBytes);
        return numBytes == 0 || readExactly (in, block.data(), numBytes);
    }

    /** Text up to its first zero byte: UTF-8 when it is valid UTF-8, otherwise
        each byte taken as a Latin-1 character.
    */
    juce::String textFromBytes (const juce::uint8* data, size_t numBytes)
    {
        if (const auto* zero = std::memchr (data, 0, numBytes))
            numBytes = (size_t) (static_cast<const juce::uint8*> (zero) - data);

        if (numBytes == 0)
            return {};

        const auto* chars = reinterpret_cast<const char*> (data);

        if (juce::CharPointer_UTF8::isValidString (chars, (int) numBytes))
            return juce::String::fromUTF8 (chars, (int) numBytes);

        std::vector<juce::juce_wchar> latin1 (data, data + numBytes);
        latin1.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (latin1.data()));
    }

    //==============================================================================
    /** Bounds-checked reading through a block of bytes. */
    class ByteCursor
    {
    public:
        ByteCursor (const juce::uint8* dataToRead, size_t sizeOfData) noexcept
            : data (dataToRead), size (sizeOfData)
        {
        }

        size_t bytesLeft() const noexcept { return size - position; }

        /** The next bytes, or nullptr (and the cursor moves to the end) when
            fewer are left.
        */
        const juce::uint8* take (size_t numBytes) noexcept
        {
            if (numBytes > bytesLeft())
            {
                position = size;
                return nullptr;
            }

            const auto* bytes = data + position;
            position += numBytes;
            return bytes;
        }

        bool takeLittleEndian32 (juce::uint32& value) noexcept
        {
            const auto* bytes = take (4);

            if (bytes == nullptr)
                return false;

            value = littleEndian32 (bytes);
            return true;
        }

        bool takeBigEndian16 (juce::uint32& value) noexcept
        {
            const auto* bytes = take (2);

            if (bytes == nullptr)
                return false;

            value = bigEndian16 (bytes);
            return true;
        }

    private:
        const juce::uint8* data;
        size_t size;
        size_t position = 0;
    };

    //==============================================================================
    /** The first non-empty COMMENT, else the first non-empty DESCRIPTION, of a
        Vorbis comment structure (vendor string, count, "NAME=value" fields,
        lengths little-endian), as FLAC and Ogg Vorbis keep it.
    */
    juce::String commentFromVorbisComments (const juce::uint8* data, size_t size)
    {
        ByteCursor cursor (data, size);
        juce::uint32 vendorLength = 0, count = 0;

        if (! cursor.takeLittleEndian32 (vendorLength) || cursor.take (vendorLength) == nullptr
            || ! cursor.takeLittleEndian32 (count))
            return {};

        juce::String description;

        // Each field takes at least its four length bytes, so a count larger
        // than the block can hold ends with the block.
        for (juce::uint32 i = 0; i < count; ++i)
        {
            juce::uint32 length = 0;

            if (! cursor.takeLittleEndian32 (length))
                break;

            const auto* field = cursor.take (length);

            if (field == nullptr)
                break;

            const auto* equals = static_cast<const juce::uint8*> (std::memchr (field, '=', length));

            if (equals == nullptr)
                continue;

            const auto name = textFromBytes (field, (size_t) (equals - field));
            const auto value = textFromBytes (equals + 1, (size_t) (field + length - equals - 1));

            if (value.isEmpty())
                continue;

            if (name.equalsIgnoreCase ("COMMENT"))
                return value;

            if (description.isEmpty() && name.equalsIgnoreCase ("DESCRIPTION"))
                description = value;
        }

        return description;
    }

    //==============================================================================
    /** FLAC: "fLaC" (after an ID3v2 tag, when one precedes it), then metadata
        blocks with a one-byte header (last-block flag, type) and a 24-bit
        big-endian length; type 4 is the Vorbis comment.
    */
    juce::String readFlacComment (juce::InputStream& in)
    {
        juce::uint8 magic[10] = {};

        if (! readExactly (in, magic, 4))
            return {};

        if (startsWith (magic, "ID3"))
        {
            if (! readExactly (in, magic + 4, 6))
                return {};

            // The tag's size is stored in four 7-bit bytes; a footer may follow.
            juce::int64 tagSize = 0;

            for (int i = 6; i < 10; ++i)
            {
                if ((magic[i] & 0x80) != 0)
                    return {};

                tagSize = (tagSize << 7) | magic[i];
            }

            const auto flacStart = 10 + tagSize + ((magic[5] & 0x10) != 0 ? 10 : 0);

            if (flacStart + 4 > in.getTotalLength() || ! in.setPosition (flacStart) || ! readExactly (in, magic, 4))
                return {};
        }

        if (! startsWith (magic, "fLaC"))
            return {};

        for (int i = 0; i < maxStructuresWalked; ++i)
        {
            juce::uint8 header[4];

            if (! readExactly (in, header, 4))
                return {};

            const auto isLast = (header[0] & 0x80) != 0;
            const auto type = header[0] & 0x7f;
            const auto length = (juce::int64) bigEndian24 (header + 1);
            const auto blockStart = in.getPosition();

            if (type == 127 || blockStart + length > in.getTotalLength())
                return {};

            if (type == 4)
            {
                std::vector<juce::uint8> block;

                if (! readBlock (in, length, block))
                    return {};

                return commentFromVorbisComments (block.data(), block.size());
            }

            if (isLast || ! in.setPosition (blockStart + length))
                return {};
        }

        return {};
    }

    //==============================================================================
    /** Ogg Vorbis: the pages of the file's first logical stream, from its
        start, reassembled into packets; the second packet is the comment
        header ("\x03vorbis", then the Vorbis comment structure).
    */
    juce::String readOggVorbisComment (juce::InputStream& in)
    {
        constexpr size_t signatureSize = 7;
        const auto totalLength = in.getTotalLength();

        std::vector<juce::uint8> packet, body;
        juce::uint32 streamSerial = 0;
        auto haveStream = false;
        auto packetIndex = 0;

        for (int page = 0; page < maxStructuresWalked; ++page)
        {
            // "OggS", version, flags, granule position (8), serial (4),
            // sequence number (4), checksum (4), segment count.
            juce::uint8 header[27];
            juce::uint8 lacing[255];

            if (! readExactly (in, header, sizeof (header)) || ! startsWith (header, "OggS") || header[4] != 0)
                return {};

            const auto numSegments = (int) header[26];

            if (! readExactly (in, lacing, numSegments))
                return {};

            juce::int64 bodySize = 0;

            for (int s = 0; s < numSegments; ++s)
                bodySize += lacing[s];

            const auto bodyStart = in.getPosition();

            if (bodyStart + bodySize > totalLength)
                return {};

            const auto serial = littleEndian32 (header + 14);
            const auto continuesPacket = (header[5] & 0x01) != 0;

            if (! haveStream)
            {
                // The first page of a stream starts a packet.
                if (continuesPacket)
                    return {};

                streamSerial = serial;
                haveStream = true;
            }

            if (serial != streamSerial)
            {
                if (! in.setPosition (bodyStart + bodySize))
                    return {};

                continue;
            }

            // A packet that was left open must go on, and only then.
            if (continuesPacket != ! packet.empty())
                return {};

            body.resize ((size_t) bodySize);

            if (bodySize > 0 && ! readExactly (in, body.data(), bodySize))
                return {};

            size_t offset = 0;

            for (int s = 0; s < numSegments; ++s)
            {
                const auto segmentSize = (size_t) lacing[s];

                if ((juce::int64) (packet.size() + segmentSize) > maxMetadataBytes)
                    return {};

                packet.insert (packet.end(), body.begin() + (std::ptrdiff_t) offset, body.begin() + (std::ptrdiff_t) (offset + segmentSize));
                offset += segmentSize;

                if (segmentSize == 255)
                    continue;

                // A segment shorter than 255 bytes ends the packet.
                if (packet.size() < signatureSize)
                    return {};

                if (packetIndex == 0)
                {
                    if (! (packet[0] == 0x01 && startsWith (packet.data() + 1, "vorbis")))
                        return {};
                }
                else
                {
                    if (! (packet[0] == 0x03 && startsWith (packet.data() + 1, "vorbis")))
                        return {};

                    return commentFromVorbisComments (packet.data() + signatureSize, packet.size() - signatureSize);
                }

                ++packetIndex;
                packet.clear();
            }
        }

        return {};
    }

    //==============================================================================
    /** AIFF and AIFF-C: "FORM", size, "AIFF" or "AIFC", then chunks with
        big-endian sizes, each padded to an even length. The comment chunk
        "COMT" holds a count, then per comment a time stamp, a marker id, a
        length and the text (padded to an even length).
    */
    juce::String readAiffComment (juce::InputStream& in)
    {
        juce::uint8 header[12];

        if (! readExactly (in, header, sizeof (header)) || ! startsWith (header, "FORM")
            || ! (startsWith (header + 8, "AIFF") || startsWith (header + 8, "AIFC")))
            return {};

        const auto totalLength = in.getTotalLength();
        const auto formSize = (juce::int64) bigEndian32 (header + 4);

        // Writers that could not go back to fill in the size leave it zero;
        // the chunks then go on to the end of the file.
        const auto end = formSize < 4 ? totalLength : juce::jmin (totalLength, 8 + formSize);
        auto position = (juce::int64) sizeof (header);

        for (int i = 0; i < maxStructuresWalked && position + 8 <= end; ++i)
        {
            juce::uint8 chunkHeader[8];

            if (! in.setPosition (position) || ! readExactly (in, chunkHeader, sizeof (chunkHeader)))
                return {};

            const auto size = (juce::int64) bigEndian32 (chunkHeader + 4);
            const auto dataStart = position + 8;

            if (startsWith (chunkHeader, "COMT"))
            {
                std::vector<juce::uint8> chunk;

                if (dataStart + size > end || ! readBlock (in, size, chunk))
                    return {};

                ByteCursor cursor (chunk.data(), chunk.size());
                juce::uint32 count = 0;
                juce::StringArray texts;

                if (! cursor.takeBigEndian16 (count))
                    return {};

                for (juce::uint32 c = 0; c < count; ++c)
                {
                    juce::uint32 length = 0;

                    if (cursor.take (6) == nullptr || ! cursor.takeBigEndian16 (length))
                        break;

                    const auto* text = cursor.take (length);

                    if (text == nullptr)
                        break;

                    // sox pads an odd-length text with a space (and counts it).
                    texts.add (textFromBytes (text, length).trimEnd());

                    if ((length & 1) != 0)
                        cursor.take (1);
                }

                texts.removeEmptyStrings();
                return texts.joinIntoString (", ");
            }

            position = dataStart + size + (size & 1);
        }

        return {};
    }

    //==============================================================================
    juce::String readWavComment (const juce::AudioFormatReader& reader)
    {
        juce::StringArray values;

        for (const auto* key : { "ICMT", "CMNT", "COMM" })
            values.add (reader.metadataValues.getValue (key, {}));

        values.removeEmptyStrings();

        // Recorders that write no INFO comment describe the take in the
        // broadcast extension.
        if (values.isEmpty())
            return reader.metadataValues.getValue (juce::mod::WavMetadata::Keys::bwavDescription, {});

        return values.joinIntoString (", ");
    }
}

juce::String readAudioFileComment (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const auto formatName = reader.getFormatName();

    if (formatName == juce::mod::WavAudioFormat::formatName)
        return readWavComment (reader);

    const auto isFlac = formatName == "FLAC file";
    const auto isOgg = formatName == "Ogg-Vorbis file";
    const auto isAiff = formatName == "AIFF file";

    if (! (isFlac || isOgg || isAiff))
        return {};

    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return {};

    if (isFlac)
        return readFlacComment (in);

    if (isOgg)
        return readOggVorbisComment (in);

    return readAiffComment (in);
}
