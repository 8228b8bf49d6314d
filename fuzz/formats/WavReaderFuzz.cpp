// Feeds arbitrary bytes to the WAV reader. Each input is opened as a stream
// from memory and, when a reader comes back, its samples are read in blocks as
// floats and as integers (from the start up to a bound, and the last block),
// with the metadata, the channel layout and the level scan.
// The same bytes are also written to a file in /dev/shm (or $TMPDIR) and read
// through the memory-mapped reader, which must agree sample for sample with
// the streaming one.
//
// Besides the sanitizers' findings, these break the reader's contract and stop
// the run: float and integer reads of the same frames that disagree, samples
// past the end or before the start that are not silence, a channel layout of
// another size than the reader's channel count, and a memory-mapped reader
// that reads other samples, another length or other metadata than the
// streaming reader.

#include "formats/WavAudioFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

[[noreturn]] void fail (const char* what, int64 frame = -1, int channel = -1)
{
    std::fprintf (stderr, "\n==wav-reader-fuzz== contract broken: %s (frame %lld, channel %d)\n",
                  what, (long long) frame, channel);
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
void exercise (const uint8_t* data, size_t size)
{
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
        checkMappedReader (format, *reader, data, size);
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
