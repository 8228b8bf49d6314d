#pragma once

#include "formats/WavMetadata.h"

#include <vector>

/**
    The chunks of a WAV file as the reader found them, carried through the
    metadata map so that a rewritten file keeps every chunk it does not edit:
    iXML, chunks of other programs, and the metadata chunks whose values did not
    change, byte for byte and in their order around "fmt " and "data".

    The reader stores the chunk list under Keys::chunks (encoded, see encode());
    the writer plans its chunks from that list and the metadata's current
    values (plan()). A multi-mono set keeps each member's list under its own key
    (memberKey()), and metadataForMember() gives each member its own values with
    the set's edits applied.
*/
namespace juce::mod::WavChunks
{
    namespace Keys
    {
        /** The iXML chunk's text, for display. */
        inline constexpr const char* ixml = "iXML";

        /** The encoded chunk list of the file (of the first file of a set). */
        inline constexpr const char* chunks = "wav chunks";

        /** "ID size" of each chunk too large to be kept, separated by commas. */
        inline constexpr const char* chunksNotKept = "wav chunks not kept";
    }

    /** The key of the chunk list of member memberIndex (from 1) of a multi-mono set. */
    String memberKey (int memberIndex);

    /** True for the keys of chunk lists, which describe bytes rather than values. */
    bool isChunkListKey (const String& key);

    //==============================================================================
    constexpr uint32 idOf (const char (&name)[5]) noexcept
    {
        return (uint32) (uint8) name[0] | ((uint32) (uint8) name[1] << 8)
             | ((uint32) (uint8) name[2] << 16) | ((uint32) (uint8) name[3] << 24);
    }

    /** The identifier as text: printable ASCII as it stands, other bytes as \xNN. */
    String idToString (uint32 id);

    /** JUNK, PAD and FLLR chunks hold nothing and are not kept. */
    bool isPadding (uint32 id) noexcept;

    /** One chunk: its identifier and its content without the pad byte. The
        "fmt " and "data" chunks stand in the list without content, to mark
        where the other chunks stood.
    */
    struct Chunk
    {
        uint32 id = 0;
        MemoryBlock content;
    };

    using ChunkList = std::vector<Chunk>;

    /** The list as text for the metadata map. */
    String encode (const ChunkList& chunks);

    /** The list from its text; false (and an empty list) when the text is not one. */
    bool decode (const String& text, ChunkList& chunks);

    /** The metadata values of the chunks this format interprets (bext, axml,
        smpl, inst, cue, LIST, acid, Trkn and the iXML text), as the reader
        gives them.
    */
    void readMetadata (const ChunkList& chunks, WavMetadata::MetadataMap& metadata);

    //==============================================================================
    /** A chunk as the writer writes it. */
    struct PlannedChunk
    {
        uint32 id = 0;
        MemoryBlock content;
        uint32 sizeField = 0;   ///< the size written, which may leave out trailing content (inst)
    };

    /** The writer's chunks besides "fmt " and "data", by where they go. */
    struct Plan
    {
        std::vector<PlannedChunk> beforeFormat, beforeData, afterData;
    };

    /** The chunks to write for the metadata. Without a chunk list: the chunks
        the values call for, before the data. With one: the listed chunks in
        their places, each as it was unless the values it holds changed, the
        iXML time stamps moved with the bext time reference, and after them
        the chunks that the values newly call for.
    */
    Plan plan (const StringPairArray& metadata, double sampleRate);

    /** The iXML chunk with its time stamps (BWF_TIME_REFERENCE_LOW/HIGH and
        TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO/HI) moved by the frames; every other
        byte stays. Unchanged when the chunk is not UTF-8 XML.
    */
    MemoryBlock withIxmlTimestampsMoved (const MemoryBlock& ixml, int64 frames, double sampleRate);

    /** The metadata for member memberIndex (from 0) of a set: the member's own
        chunks and values, with the values the set changed since it was read
        applied to them (the time reference moved by the same frames).
    */
    StringPairArray metadataForMember (const StringPairArray& setMetadata, int memberIndex);
}
