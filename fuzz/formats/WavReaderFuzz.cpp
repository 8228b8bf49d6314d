// Feeds arbitrary bytes to the WAV reader. Each input is opened as a stream
// from memory and, when a reader comes back, its samples are read in blocks as
// floats and as integers (from the start up to a bound, and the last block),
// with the metadata, the channel layout and the level scan.
// The same bytes are also written to a file in /dev/shm (or $TMPDIR) and read
// through the memory-mapped reader, which must agree sample for sample with
// the streaming one.
//
// When the reader kept the file's chunks (the "wav chunks" list), the start
// of the recording is written again through the program's WAV writer (which
// plans its chunks from the metadata) with the reader's metadata and read
// back, and once more with the time reference moved when the file has one.
// The metadata also stands for both members of a two-file set, and the input
// itself is decoded as a chunk list, both as text and as the bytes of a list.
//
// Besides the sanitizers' findings, these break the reader's contract and stop
// the run: float and integer reads of the same frames that disagree, samples
// past the end or before the start that are not silence, a channel layout of
// another size than the reader's channel count, and a memory-mapped reader
// that reads other samples, another length or other metadata than the
// streaming reader.
//
// And these break the writer's: a rewritten file that cannot be read, that
// holds other samples, that lost, added, moved or altered a kept chunk (but
// for the frame count of "fact" and the peaks of "PEAK", which follow the
// samples written), or whose metadata reads back other than it was written;
// a set member whose metadata is not the set's when both files were the
// same; and a chunk list that does not decode to what encodes it.

#include "formats/WavAudioFormat.h"
#include "formats/WavChunks.h"
#include "formats/WavMetadata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{
using juce::int64;

// Per input, whatever the length says: frames from the start, and frames times
// channels. The last block of the file is read as well.
constexpr int64 maxFramesRead = 1 << 20;
constexpr int64 maxSamplesRead = 1 << 16;
constexpr int maxSamplesPerBlock = 1 << 16;
constexpr int maxFramesPerBlock = 4096;
constexpr int64 maxFramesForLevels = 1 << 16;

// Per input: frames written again, and frames times channels.
constexpr int64 maxFramesRewritten = 4096;
constexpr int64 maxSamplesRewritten = 1 << 16;

// Of the input, at most this much is decoded as a chunk list: the list's
// structure shows in its first entries, and Base64 is slow under coverage.
constexpr size_t maxChunkListBytes = 1 << 12;

// How far the time reference moves in the second rewrite.
constexpr int64 timeReferenceMove = 48000 * 3600 + 1;

namespace Chunks = juce::mod::WavChunks;
namespace MetadataKeys = juce::mod::WavMetadata::Keys;

[[noreturn]] void fail (const char* what, int64 frame = -1, int channel = -1)
{
    std::fprintf (stderr, "\n==wav-reader-fuzz== contract broken: %s (frame %lld, channel %d)\n",
                  what, (long long) frame, channel);
    std::abort();
}

[[noreturn]] void failChunk (const char* what, size_t index, juce::uint32 id)
{
    std::fprintf (stderr, "\n==wav-reader-fuzz== contract broken: %s (chunk %zu, '%s')\n",
                  what, index, Chunks::idToString (id).toRawUTF8());
    std::abort();
}

[[noreturn]] void failKey (const char* what, const juce::String& key)
{
    std::fprintf (stderr, "\n==wav-reader-fuzz== contract broken: %s (key '%s')\n", what, key.toRawUTF8());
    std::abort();
}

/** Where the memory-mapped reader's copy of each input goes. */
juce::File& mappedInputFile()
{
    static juce::File file = []
    {
        juce::File folder ("/dev/shm");

        if (! folder.isDirectory() || ! folder.hasWriteAccess())
        {
            const auto* tmp = std::getenv ("TMPDIR");
            folder = juce::File ((tmp != nullptr && *tmp == '/') ? juce::String (tmp) : juce::String ("/tmp"));
        }

        return folder.getChildFile ("wav-reader-fuzz-" + juce::String ((int) getpid()) + ".wav");
    }();

    return file;
}

void deleteMappedInputFile()
{
    mappedInputFile().deleteFile();
}

bool writeMappedInputFile (const uint8_t* data, size_t size)
{
    auto* f = std::fopen (mappedInputFile().getFullPathName().toRawUTF8(), "wb");

    if (f == nullptr)
        return false;

    const auto written = size == 0 ? 0 : std::fwrite (data, 1, size, f);
    return std::fclose (f) == 0 && written == size;
}

//==============================================================================
// The checks' own loops carry no coverage instrumentation: their branches say
// nothing about the reader, and instrumenting them slows every run down.
#define WAVEBAY_FUZZ_UNINSTRUMENTED __attribute__ ((no_sanitize ("coverage")))

/** Frames of every channel as the integer read path delivers them. */
struct Frames
{
    Frames (int channels, int frames)
        : numChannels (channels), numFrames (frames), samples ((size_t) channels * (size_t) frames)
    {
        for (int ch = 0; ch < channels; ++ch)
            pointers.push_back (samples.data() + (size_t) ch * (size_t) frames);

        pointers.push_back (nullptr);
    }

    WAVEBAY_FUZZ_UNINSTRUMENTED void fill (int value)
    {
        for (auto& sample : samples)
            sample = value;
    }

    /** The first frame in [from, to) of any channel that is not silence, or -1. */
    WAVEBAY_FUZZ_UNINSTRUMENTED int firstNonSilent (int from, int to, int& channel) const
    {
        for (channel = 0; channel < numChannels; ++channel)
            for (int k = from; k < to; ++k)
                if (pointers[(size_t) channel][k] != 0)
                    return k;

        return -1;
    }

    /** The first frame in [0, n) of any channel where the two differ, or -1. */
    WAVEBAY_FUZZ_UNINSTRUMENTED int firstDifference (const Frames& other, int n, int& channel) const
    {
        for (channel = 0; channel < numChannels; ++channel)
            for (int k = 0; k < n; ++k)
                if (pointers[(size_t) channel][k] != other.pointers[(size_t) channel][k])
                    return k;

        return -1;
    }

    int numChannels, numFrames;
    std::vector<int> samples;
    std::vector<int*> pointers;
};

void checkMetadataAndLayout (juce::AudioFormatReader& reader)
{
    size_t total = 0;
    const auto& metadata = reader.metadataValues;

    for (int i = 0; i < metadata.size(); ++i)
        total += std::strlen (metadata.getAllKeys()[i].toRawUTF8()) + std::strlen (metadata.getAllValues()[i].toRawUTF8());

    const auto layout = reader.getChannelLayout();

    if (layout.size() != (int) reader.numChannels)
        fail ("the channel layout's size is not the reader's channel count");

    // Discrete channel types run past the enumeration's named values, so they
    // are looked at as integers, not loaded as ChannelType.
    static_assert (sizeof (juce::AudioChannelSet::ChannelType) == sizeof (int));
    const auto types = layout.getChannelTypes();

    for (int i = 0; i < types.size(); ++i)
    {
        int type = 0;
        std::memcpy (&type, types.begin() + i, sizeof (type));
        total += (size_t) type;
    }

    if (total == SIZE_MAX)
        std::abort();   // keeps the loop above from being dropped
}

uint32_t bitsOf (float value) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** The first frame in [0, n) where the floats are not what the integers convert to, or -1. */
WAVEBAY_FUZZ_UNINSTRUMENTED int firstFloatMismatch (const juce::AudioBuffer<float>& floats, const Frames& ints,
                                                     bool floatingPoint, int n, int& channel)
{
    for (channel = 0; channel < ints.numChannels; ++channel)
    {
        const auto* f = floats.getReadPointer (channel);
        const auto* i = ints.pointers[(size_t) channel];

        for (int k = 0; k < n; ++k)
            if (bitsOf (f[k]) != (floatingPoint ? (uint32_t) i[k] : bitsOf ((float) i[k] * (1.0f / (float) 0x7fffffff))))
                return k;
    }

    return -1;
}

/** Reads [start, start + n) as floats and as integers, and checks that the two agree. */
void readBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& floats, Frames& ints, int64 start, int n)
{
    reader.read (&floats, 0, n, start, true, true);
    ints.fill (0x55555555);
    reader.read (ints.pointers.data(), ints.numChannels, start, n, false);
    int channel = 0;

    if (const auto k = firstFloatMismatch (floats, ints, reader.usesFloatingPointData, n, channel); k >= 0)
        fail ("float and integer reads of the same frame differ", start + k, channel);
}

/** Frames past the end and before the start read as silence. */
void checkOutOfRange (juce::AudioFormatReader& reader, Frames& ints)
{
    const auto n = juce::jmin (16, ints.numFrames);

    ints.fill (0x55555555);
    reader.read (ints.pointers.data(), ints.numChannels, reader.lengthInSamples, n, false);
    int channel = 0;

    if (const auto k = ints.firstNonSilent (0, n, channel); k >= 0)
        fail ("a frame past the end is not silence", reader.lengthInSamples + k, channel);

    const auto before = juce::jmin (3, n);
    ints.fill (0x55555555);
    reader.read (ints.pointers.data(), ints.numChannels, -before, n, false);

    if (const auto k = ints.firstNonSilent (0, before, channel); k >= 0)
        fail ("a frame before the start is not silence", k - before, channel);
}

int64 framesToRead (const juce::AudioFormatReader& reader)
{
    const auto channels = juce::jmax (1, (int) reader.numChannels);
    return juce::jlimit ((int64) 0, juce::jmin (maxFramesRead, maxSamplesRead / channels), reader.lengthInSamples);
}

int blockFramesFor (const juce::AudioFormatReader& reader)
{
    return juce::jlimit (1, maxFramesPerBlock, maxSamplesPerBlock / juce::jmax (1, (int) reader.numChannels));
}

/** The starts of the blocks to read: from the start up to the bound, then the file's last block. */
std::vector<int64> blockStarts (const juce::AudioFormatReader& reader)
{
    const auto total = framesToRead (reader);
    const auto blockFrames = (int64) blockFramesFor (reader);
    std::vector<int64> starts;

    for (int64 pos = 0; pos < total; pos += blockFrames)
        starts.push_back (pos);

    const auto last = reader.lengthInSamples - blockFrames;

    if (last > 0 && (starts.empty() || last > starts.back()))
        starts.push_back (last);

    return starts;
}

int blockLength (const juce::AudioFormatReader& reader, int64 start)
{
    return (int) juce::jlimit ((int64) 0, (int64) blockFramesFor (reader), reader.lengthInSamples - start);
}

void readLevels (juce::AudioFormatReader& reader)
{
    std::vector<juce::Range<float>> levels ((size_t) reader.numChannels);
    reader.readMaxLevels (0, juce::jmin (maxFramesForLevels, reader.lengthInSamples), levels.data(), (int) reader.numChannels);
}

//==============================================================================
void checkMappedReader (juce::mod::WavAudioFormat& format, juce::AudioFormatReader& streaming,
                        const uint8_t* data, size_t size)
{
    if (! writeMappedInputFile (data, size))
        return;

    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (mappedInputFile()));

    if (mapped == nullptr)
    {
        if (streaming.lengthInSamples > 0)
            fail ("the memory-mapped reader refuses a file the streaming reader reads");

        return;
    }

    if (mapped->lengthInSamples != streaming.lengthInSamples || mapped->numChannels != streaming.numChannels
        || mapped->bitsPerSample != streaming.bitsPerSample || mapped->usesFloatingPointData != streaming.usesFloatingPointData
        || mapped->sampleRate != streaming.sampleRate)
        fail ("the memory-mapped reader describes the file differently from the streaming reader");

    if (mapped->metadataValues != streaming.metadataValues)
        fail ("the memory-mapped reader's metadata differs from the streaming reader's");

    checkMetadataAndLayout (*mapped);

    if (mapped->getChannelLayout() != streaming.getChannelLayout())
        fail ("the memory-mapped reader's channel layout differs from the streaming reader's");

    const auto length = mapped->lengthInSamples;
    const auto channels = (int) mapped->numChannels;
    std::vector<float> frame ((size_t) channels);

    // Nothing is mapped yet: reads answer silence.
    mapped->getSample (0, frame.data());

    for (int ch = 0; ch < channels; ++ch)
        if (frame[(size_t) ch] != 0.0f)
            fail ("a sample read before mapping is not silence", 0, ch);

    if (! mapped->mapEntireFile())
        return;

    mapped->touchSample (0);
    mapped->getSample (0, frame.data());
    mapped->getSample (length - 1, frame.data());
    mapped->getSample (length, frame.data());

    for (int ch = 0; ch < channels; ++ch)
        if (frame[(size_t) ch] != 0.0f)
            fail ("a sample past the end of the mapping is not silence", length, ch);

    const auto blockFrames = blockFramesFor (*mapped);
    juce::AudioBuffer<float> floats (channels, blockFrames);
    Frames fromMap (channels, blockFrames), fromStream (channels, blockFrames);

    for (const auto pos : blockStarts (*mapped))
    {
        const auto n = blockLength (*mapped, pos);
        readBlock (*mapped, floats, fromMap, pos, n);

        fromStream.fill (0x55555555);
        streaming.read (fromStream.pointers.data(), channels, pos, n, false);
        int channel = 0;

        if (const auto k = fromMap.firstDifference (fromStream, n, channel); k >= 0)
            fail ("the memory-mapped and the streaming reader read different samples", pos + k, channel);
    }

    checkOutOfRange (*mapped, fromMap);
    readLevels (*mapped);

    // Only the second half mapped (from the page before it): what lies before the
    // mapped section reads as silence.
    if (length > 1 && mapped->mapSectionOfFile ({ length / 2, length }) && mapped->getMappedSection().getStart() > 0)
    {
        const auto n = (int) juce::jmin ((int64) blockFrames, mapped->getMappedSection().getStart());
        fromMap.fill (0x55555555);
        mapped->read (fromMap.pointers.data(), channels, 0, n, false);
        int channel = 0;

        if (const auto k = fromMap.firstNonSilent (0, n, channel); k >= 0)
            fail ("a frame outside the mapped section is not silence", k, channel);

        mapped->getSample (length - 1, frame.data());
    }
}

//==============================================================================
int framesToRewrite (const juce::AudioFormatReader& reader)
{
    const auto channels = juce::jmax (1, (int) reader.numChannels);
    const auto bound = juce::jmax ((int64) 1, juce::jmin (maxFramesRewritten, maxSamplesRewritten / channels));
    return (int) juce::jlimit ((int64) 0, bound, reader.lengthInSamples);
}

/** The first n frames written through the program's writer with the metadata,
    at the reader's rate, channel count and depth.
*/
juce::MemoryBlock rewrite (juce::mod::WavAudioFormat& format, const juce::AudioFormatReader& reader,
                           const juce::StringPairArray& metadata, const Frames& frames, int n)
{
    juce::MemoryBlock file;
    const auto bits = juce::mod::WavAudioFormat::bitDepthHolding (reader);
    const auto integerPcmAt32Bits = bits == 32 && ! reader.usesFloatingPointData;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (file, false),
                                                                             reader.sampleRate, reader.numChannels, bits,
                                                                             metadata, integerPcmAt32Bits ? 1 : 0));

    if (writer == nullptr)
        fail ("the writer refuses the reader's rate, channel count or bit depth");

    if (! writer->write (const_cast<const int**> (frames.pointers.data()), n))
        fail ("the writer fails to write to memory");

    writer.reset();   // writes the chunks after the data and the final header
    return file;
}

/** The decoded chunk list of the metadata, or an empty one. */
Chunks::ChunkList chunkListOf (const juce::StringPairArray& metadata)
{
    Chunks::ChunkList list;
    Chunks::decode (metadata.getValue (Chunks::Keys::chunks, {}), list);
    return list;
}

bool isPlaceMark (juce::uint32 id) noexcept
{
    return id == Chunks::idOf ("fmt ") || id == Chunks::idOf ("data");
}

WAVEBAY_FUZZ_UNINSTRUMENTED bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b, size_t from)
{
    return a.getSize() == b.getSize()
        && (a.getSize() <= from || std::memcmp (static_cast<const char*> (a.getData()) + from,
                                                static_cast<const char*> (b.getData()) + from, a.getSize() - from) == 0);
}

/** The chunks a rewrite must give back, in their order. The writer always
    writes "fmt " before "data": when the file had them the other way round,
    the other chunks keep their order but the format's mark cannot, so it is
    left out of both lists. With the time reference moved, the chunks that
    hold it (bext and iXML) change by design, and one bext takes the place of
    several; their values are checked instead. Every other chunk stays.
*/
Chunks::ChunkList comparableChunks (Chunks::ChunkList list, bool dropFormatMark, bool timeMoved)
{
    const auto leftOut = [&] (const Chunks::Chunk& c)
    {
        return (dropFormatMark && c.id == Chunks::idOf ("fmt "))
            || (timeMoved && (c.id == Chunks::idOf ("bext") || c.id == Chunks::idOf ("iXML")));
    };

    list.erase (std::remove_if (list.begin(), list.end(), leftOut), list.end());
    return list;
}

bool dataBeforeFormat (const Chunks::ChunkList& list)
{
    for (const auto& chunk : list)
        if (isPlaceMark (chunk.id))
            return chunk.id == Chunks::idOf ("data");

    return false;
}

/** A kept PEAK chunk with an entry per channel describes the samples written:
    its version and time stamp as they were, then for each channel the largest
    magnitude (integers scaled by 2^-31) and the first frame that reaches it.
*/
WAVEBAY_FUZZ_UNINSTRUMENTED juce::MemoryBlock expectedPeakChunk (const juce::MemoryBlock& original, const Frames& frames,
                                                                 int framesWritten, bool floatingPoint)
{
    juce::MemoryOutputStream out;
    out.write (original.getData(), 8);

    for (int channel = 0; channel < frames.numChannels; ++channel)
    {
        const auto* samples = frames.pointers[(size_t) channel];
        float peak = 0.0f;
        juce::uint32 frame = 0;

        for (int k = 0; k < framesWritten; ++k)
        {
            float value;

            if (floatingPoint)
                std::memcpy (&value, samples + k, sizeof (value));
            else
                value = (float) samples[k] * (1.0f / 2147483648.0f);

            if (std::abs (value) > peak)
            {
                peak = std::abs (value);
                frame = (juce::uint32) k;
            }
        }

        out.writeFloat (peak);
        out.writeInt ((int) frame);
    }

    return out.getMemoryBlock();
}

void checkChunksKept (const Chunks::ChunkList& original, const Chunks::ChunkList& rewritten, const Frames& frames,
                      int framesWritten, bool floatingPoint, bool timeMoved)
{
    const auto dropFormatMark = dataBeforeFormat (original);
    const auto before = comparableChunks (original, dropFormatMark, timeMoved);
    const auto after = comparableChunks (rewritten, dropFormatMark, timeMoved);

    for (size_t i = 0; i < juce::jmin (before.size(), after.size()); ++i)
    {
        const auto& was = before[i];
        const auto& is = after[i];

        if (was.id != is.id)
            failChunk ("a rewritten file has another chunk in this place", i, was.id);

        if (isPlaceMark (was.id))
        {
            if (! is.content.isEmpty())
                failChunk ("a rewritten file's place mark holds bytes", i, was.id);

            continue;
        }

        // A kept "fact" chunk counts the frames written.
        if (was.id == Chunks::idOf ("fact") && was.content.getSize() >= 4)
        {
            if (! sameBytes (was.content, is.content, 4)
                || juce::ByteOrder::littleEndianInt (is.content.getData()) != (juce::uint32) framesWritten)
                failChunk ("a rewritten file's fact chunk is not the original with the frames written", i, was.id);

            continue;
        }

        if (was.id == Chunks::idOf ("PEAK") && was.content.getSize() == 8 + 8 * (size_t) frames.numChannels)
        {
            if (! sameBytes (expectedPeakChunk (was.content, frames, framesWritten, floatingPoint), is.content, 0))
                failChunk ("a rewritten file's PEAK chunk does not describe the samples written", i, was.id);

            continue;
        }

        if (! sameBytes (was.content, is.content, 0))
            failChunk ("a rewritten file holds other bytes in a kept chunk", i, was.id);
    }

    if (before.size() > after.size())
        failChunk ("a rewritten file lost a kept chunk", after.size(), before[after.size()].id);

    if (after.size() > before.size())
        failChunk ("a rewritten file has a chunk the original did not", before.size(), after[before.size()].id);
}

/** The values a rewrite must give back: all but the chunk lists, which tell
    how the file was laid out rather than what it holds, the channel mask,
    which is the writer's own for the channel count, and the source tag. The
    chunks not kept (over the reader's bounds) are not carried by design and
    are listed for the user instead: a rewrite has none. With the time
    reference moved, the iXML text's time stamps move with it.
*/
std::map<juce::String, juce::String> comparableValues (const juce::StringPairArray& metadata, bool timeMoved)
{
    std::map<juce::String, juce::String> values;
    const auto& keys = metadata.getAllKeys();
    const auto& valuesOfKeys = metadata.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        const auto& key = keys[i];

        if (Chunks::isChunkListKey (key) || key == Chunks::Keys::chunksNotKept
            || key == MetadataKeys::metaDataSource || key == MetadataKeys::channelMask
            || (timeMoved && key == Chunks::Keys::ixml))
            continue;

        values.emplace (key, valuesOfKeys[i]);
    }

    return values;
}

void checkValues (const juce::StringPairArray& expected, const juce::StringPairArray& metadata, bool timeMoved, const char* what)
{
    const auto wanted = comparableValues (expected, timeMoved);
    const auto found = comparableValues (metadata, timeMoved);

    for (const auto& [key, value] : wanted)
        if (const auto it = found.find (key); it == found.end() || it->second != value)
            failKey (what, key);

    for (const auto& entry : found)
        if (wanted.find (entry.first) == wanted.end())
            failKey (what, entry.first);
}

/** Writes the frames again with the metadata and reads them back: samples,
    chunks and values must all come back.
*/
void checkRewrite (juce::mod::WavAudioFormat& format, juce::AudioFormatReader& reader, const Chunks::ChunkList& chunks,
                   const Frames& frames, int n, const juce::StringPairArray& metadata, bool timeMoved)
{
    const auto file = rewrite (format, reader, metadata, frames, n);
    std::unique_ptr<juce::AudioFormatReader> again (format.createReaderFor (new juce::MemoryInputStream (file, false), true));

    if (again == nullptr || again->getFormatName() != juce::mod::WavAudioFormat::formatName)
        fail ("a rewritten file cannot be read");

    if (again->lengthInSamples != n || again->numChannels != reader.numChannels
        || again->sampleRate != reader.sampleRate || again->usesFloatingPointData != reader.usesFloatingPointData)
        fail ("a rewritten file has another length, channel count, rate or sample type");

    Frames samples (frames.numChannels, frames.numFrames);
    samples.fill (0x55555555);
    again->read (samples.pointers.data(), samples.numChannels, 0, n, false);
    int channel = 0;

    if (const auto k = samples.firstDifference (frames, n, channel); k >= 0)
        fail ("a rewritten file holds other samples", k, channel);

    checkChunksKept (chunks, chunkListOf (again->metadataValues), frames, n, again->usesFloatingPointData, timeMoved);
    checkValues (metadata, again->metadataValues, timeMoved, "a rewritten file's metadata differs from what was written");
}

/** The time reference of the metadata, when it has one that moves forward without overflow. */
bool movableTimeReference (const juce::StringPairArray& metadata, int64& timeReference)
{
    if (! metadata.containsKey (MetadataKeys::bwavTimeReference))
        return false;

    timeReference = metadata.getValue (MetadataKeys::bwavTimeReference, {}).getLargeIntValue();
    return timeReference >= 0 && timeReference < ((int64) 1 << 62);
}

/** A set of two files read from the same bytes: each member's metadata is the
    set's, before and after the set's time reference moved. A member's chunks
    are then planned from the same values as the rewrites' are.
*/
void checkSetMembers (const juce::StringPairArray& metadata)
{
    auto set = metadata;
    set.set (Chunks::memberKey (1), metadata.getValue (Chunks::Keys::chunks, {}));

    for (int member = 0; member < 2; ++member)
    {
        const auto values = Chunks::metadataForMember (set, member);
        checkValues (metadata, values, false, "a set member's metadata is not the set's");

        if (values.getValue (Chunks::Keys::chunks, {}) != metadata.getValue (Chunks::Keys::chunks, {}))
            fail ("a set member's chunk list is not its own");
    }

    int64 timeReference = 0;

    if (! movableTimeReference (metadata, timeReference))
        return;

    const juce::String moved (timeReference + timeReferenceMove);
    set.set (MetadataKeys::bwavTimeReference, moved);

    for (int member = 0; member < 2; ++member)
    {
        const auto values = Chunks::metadataForMember (set, member);

        if (values.getValue (MetadataKeys::bwavTimeReference, {}) != moved)
            fail ("a set member's time reference did not move with the set's");
    }
}

/** When the reader kept the file's chunks: the recording rewritten as it is,
    then with its time reference moved, and as the members of a set.
*/
void checkChunksKeptThroughRewrite (juce::mod::WavAudioFormat& format, juce::AudioFormatReader& reader)
{
    const auto& metadata = reader.metadataValues;

    if (! metadata.containsKey (Chunks::Keys::chunks))
        return;

    const auto n = framesToRewrite (reader);
    Frames frames ((int) reader.numChannels, juce::jmax (1, n));
    frames.fill (0);
    reader.read (frames.pointers.data(), frames.numChannels, 0, n, false);

    const auto chunks = chunkListOf (metadata);
    checkRewrite (format, reader, chunks, frames, n, metadata, false);
    checkSetMembers (metadata);

    int64 timeReference = 0;

    if (movableTimeReference (metadata, timeReference))
    {
        auto moved = metadata;
        moved.set (MetadataKeys::bwavTimeReference, juce::String (timeReference + timeReferenceMove));
        checkRewrite (format, reader, chunks, frames, n, moved, true);
    }
}

/** The input as a chunk list: as text (which seldom decodes), and Base64
    encoded as the bytes of a list.
*/
void checkChunkListDecoding (const uint8_t* data, size_t size)
{
    const auto n = juce::jmin (size, maxChunkListBytes);
    Chunks::ChunkList list;

    if (Chunks::decode (juce::mod::WavMetadata::textFromChunk (data, n), list))
    {
        Chunks::ChunkList again;

        if (! Chunks::decode (Chunks::encode (list), again) || again.size() != list.size())
            fail ("a decoded chunk list does not decode again from its encoding");

        for (size_t i = 0; i < list.size(); ++i)
            if (again[i].id != list[i].id || ! sameBytes (again[i].content, list[i].content, 0))
                failChunk ("a decoded chunk list decodes to another from its encoding", i, list[i].id);
    }
    else if (! list.empty())
    {
        fail ("a chunk list that does not decode is not empty");
    }

    const auto encoded = juce::Base64::toBase64 (data, n);

    if (Chunks::decode (encoded, list) && Chunks::encode (list) != encoded)
        fail ("a chunk list decoded from its encoding encodes to other text");
}

//==============================================================================
void exercise (const uint8_t* data, size_t size)
{
    checkChunkListDecoding (data, size);

    juce::mod::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    if (reader == nullptr)
        return;

    checkMetadataAndLayout (*reader);

    if (reader->numChannels == 0 || reader->lengthInSamples < 0)
        fail ("a reader came back with no channels or a negative length");

    const auto channels = (int) reader->numChannels;
    const auto total = framesToRead (*reader);
    const auto blockFrames = blockFramesFor (*reader);
    juce::AudioBuffer<float> floats (channels, blockFrames);
    Frames ints (channels, blockFrames);

    for (const auto pos : blockStarts (*reader))
        readBlock (*reader, floats, ints, pos, blockLength (*reader, pos));

    // A few frames read in place through readSamples, at an offset into the buffers.
    if (total > 0 && blockFrames > 1)
    {
        const auto n = (int) juce::jmin ((int64) blockFrames - 1, total);
        reader->readSamples (ints.pointers.data(), channels, 1, reader->lengthInSamples - n, n);
    }

    checkOutOfRange (*reader, ints);
    readLevels (*reader);

    // Wrapped Ogg Vorbis goes to JUCE's reader, which has no memory-mapped counterpart.
    if (reader->getFormatName() == juce::mod::WavAudioFormat::formatName)
    {
        checkMappedReader (format, *reader, data, size);
        checkChunksKeptThroughRewrite (format, *reader);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Made before the exit handler is registered, so that it is destroyed after the handler ran.
    mappedInputFile();
    std::atexit (deleteMappedInputFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    exercise (data, size);
    return 0;
}
