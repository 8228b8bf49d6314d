#pragma once

#include <juce_core/juce_core.h>

#include <map>

/**
    Conversion between the WAV metadata chunks and the metadata map of the WAV
    format. Readers take the chunk's content as read (possibly truncated, never
    more than the chunk holds) and add keys; writers build a chunk's content
    from the keys, or an empty block when the chunk is not to be written.
*/
namespace juce::mod::WavMetadata
{
    //==============================================================================
    // Keys of the metadata map.
    namespace Keys
    {
        inline constexpr const char* bwavDescription = "bwav description";
        inline constexpr const char* bwavOriginator = "bwav originator";
        inline constexpr const char* bwavOriginatorRef = "bwav originator ref";
        inline constexpr const char* bwavOriginationDate = "bwav origination date";
        inline constexpr const char* bwavOriginationTime = "bwav origination time";
        inline constexpr const char* bwavTimeReference = "bwav time reference";
        inline constexpr const char* bwavCodingHistory = "bwav coding history";

        // Fields of later versions of the broadcast extension, kept so that a
        // rewritten file carries them on: the version (when not 0), the UMID
        // as 128 hexadecimal digits (when not all zeros), and from version 2
        // the five loudness values as stored, in hundredths.
        inline constexpr const char* bwavVersion = "bwav version";
        inline constexpr const char* bwavUmid = "bwav umid";
        inline constexpr const char* bwavLoudnessValue = "bwav loudness value";
        inline constexpr const char* bwavLoudnessRange = "bwav loudness range";
        inline constexpr const char* bwavMaxTruePeakLevel = "bwav max true peak level";
        inline constexpr const char* bwavMaxMomentaryLoudness = "bwav max momentary loudness";
        inline constexpr const char* bwavMaxShortTermLoudness = "bwav max short term loudness";
        inline constexpr const char* isrcLong = "international standard recording code";
        inline constexpr const char* isrc = "ISRC";
        inline constexpr const char* numCuePoints = "NumCuePoints";
        inline constexpr const char* numCueLabels = "NumCueLabels";
        inline constexpr const char* numCueNotes = "NumCueNotes";
        inline constexpr const char* numCueRegions = "NumCueRegions";
        inline constexpr const char* numSampleLoops = "NumSampleLoops";
        inline constexpr const char* trackionLoopInfo = "tracktion loop info";
        inline constexpr const char* channelMask = "ChannelMask";
        inline constexpr const char* metaDataSource = "MetaDataSource";
    }

    /** Keys and values as a chunk reader finds them. A map, not a
        StringPairArray, so that files with thousands of cue points or labels
        do not take quadratic time to read; the reader adds it in one go.
    */
    using MetadataMap = std::map<String, String>;

    /** The metadata handed to a writer, indexed once for lookups that ignore
        letter case as StringPairArray's do.
    */
    class MetadataLookup
    {
    public:
        explicit MetadataLookup (const StringPairArray& metadata);

        bool contains (const String& key) const;
        String getValue (const String& key, const String& defaultValue = {}) const;

    private:
        struct IgnoreCaseLess
        {
            bool operator() (const String& a, const String& b) const { return a.compareIgnoreCase (b) < 0; }
        };

        std::map<String, String, IgnoreCaseLess> values;
    };

    /** The LIST/INFO identifiers that are read and written, in the order they
        are written: the 81 of the RIFF INFO list and genre and track (IGNR, ITRK).
    */
    const StringArray& infoIds();

    /** A text chunk's bytes as a string: a byte-order mark selects UTF-16,
        otherwise UTF-8 (bytes that are not valid UTF-8 are taken as Latin-1);
        the text ends at the first zero.
    */
    String textFromChunk (const void* data, size_t numBytes);

    //==============================================================================
    void readBext (const MemoryBlock& chunk, MetadataMap& metadata);
    void readSmpl (const MemoryBlock& chunk, MetadataMap& metadata);
    void readInst (const MemoryBlock& chunk, MetadataMap& metadata);
    void readCue (const MemoryBlock& chunk, MetadataMap& metadata);
    void readAcid (const MemoryBlock& chunk, MetadataMap& metadata);
    void readTrkn (const MemoryBlock& chunk, MetadataMap& metadata);
    void readAxml (const MemoryBlock& chunk, MetadataMap& metadata);

    /** A LIST chunk's content after its type word. */
    void readInfoList (const MemoryBlock& listContent, MetadataMap& metadata);

    /** Counts of the adtl sub-chunks read so far, continued across lists. */
    struct AdtlCounts
    {
        int labels = 0, notes = 0, regions = 0;
    };

    /** A LIST chunk's content after its "adtl" type word. */
    void readAdtlList (const MemoryBlock& listContent, MetadataMap& metadata, AdtlCounts& counts);

    //==============================================================================
    MemoryBlock createBext (const MetadataLookup& metadata);
    /** A file's bext chunk with the fields whose values differ between the two
        sets of metadata rewritten; the chunk's size, its reserved bytes and its
        coding history stay as they were unless their values changed. Empty when
        the new values leave nothing to write.
    */
    MemoryBlock updateBext (const MemoryBlock& original, const MetadataLookup& before, const MetadataLookup& after);
    MemoryBlock createAxml (const MetadataLookup& metadata);
    MemoryBlock createSmpl (const MetadataLookup& metadata);   ///< empty unless a sampler key is present
    MemoryBlock createInst (const MetadataLookup& metadata);
    MemoryBlock createCue (const MetadataLookup& metadata);
    MemoryBlock createAdtlList (const MetadataLookup& metadata); ///< with the "adtl" word
    MemoryBlock createInfoList (const MetadataLookup& metadata); ///< with the "INFO" word
    /** A file's INFO list (with its "INFO" word) rebuilt from the values, with
        the entries of IDs this program does not know carried on after the
        others. Empty when nothing is left to write.
    */
    MemoryBlock updateInfoList (const MemoryBlock& original, const MetadataLookup& after);
    MemoryBlock createAcid (const MetadataLookup& metadata);
    MemoryBlock createTrkn (const MetadataLookup& metadata);
}
