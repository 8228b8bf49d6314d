#pragma once

// The chunks of a RIFF or RF64 WAVE file, taken apart by the tests' own
// parser (independent of the program's reader), to compare files chunk by chunk.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <vector>

namespace wavebay::test
{
    struct RawChunk
    {
        std::string id;
        std::string bytes;
        juce::uint32 sizeField = 0;   // as written; may claim more than the bytes
        bool padded = true;           // whether a pad byte follows odd content

        bool operator== (const RawChunk& other) const { return id == other.id && bytes == other.bytes; }
    };

    /** Every chunk after "WAVE", in file order; a chunk running past the end
        holds the bytes that are there. The data chunk of an RF64 file takes
        its size from the ds64 chunk.
    */
    inline std::vector<RawChunk> chunksOf (const juce::MemoryBlock& file)
    {
        std::vector<RawChunk> chunks;
        const auto* d = static_cast<const char*> (file.getData());
        const auto size = file.getSize();
        const bool rf64 = size >= 12 && std::string (d, 4) == "RF64";
        juce::uint64 ds64DataSize = 0;
        size_t pos = 12;

        while (pos + 8 <= size)
        {
            const std::string id (d + pos, 4);
            juce::uint64 length = juce::ByteOrder::littleEndianInt (d + pos + 4);

            if (rf64 && id == "ds64" && pos + 24 <= size)
                ds64DataSize = juce::ByteOrder::littleEndianInt64 (d + pos + 16);

            if (rf64 && id == "data" && length == 0xffffffffu)
                length = ds64DataSize;

            const auto available = (size_t) std::min<juce::uint64> (length, size - pos - 8);
            chunks.push_back ({ id, std::string (d + pos + 8, available), (juce::uint32) length, true });
            pos += 8 + (size_t) length + (size_t) (length & 1);
        }

        return chunks;
    }

    /** The chunks a rewrite must keep: all but padding and ds64, with "fmt "
        and "data" as empty marks of their places (every writer makes those anew).
    */
    inline std::vector<RawChunk> keptChunksOf (const juce::MemoryBlock& file)
    {
        std::vector<RawChunk> kept;

        for (auto& c : chunksOf (file))
            if (c.id != "JUNK" && c.id != "junk" && c.id != "PAD " && c.id != "FLLR" && c.id != "ds64")
                kept.push_back (c.id == "data" || c.id == "fmt " ? RawChunk { c.id, {}, 0, true } : c);

        return kept;
    }

    inline std::string describe (const std::vector<RawChunk>& chunks)
    {
        std::string text;

        for (const auto& c : chunks)
            text += "'" + c.id + "'+" + std::to_string (c.bytes.size()) + " ";

        return text;
    }

    inline std::string idsOf (const std::vector<RawChunk>& chunks)
    {
        std::string text;

        for (const auto& c : chunks)
            text += "'" + c.id + "' ";

        return text;
    }
}
