// Measures how fast the program's WAV format reads and writes large files,
// against libsndfile on the same files, with memcpy and read(2) as the bounds.
//
//   bench-wav-io [--mb N] [--mb8 N] [--reps N]
//
//   --mb N    size of the 24-bit stereo 48 kHz file in MiB (default 1024)
//   --mb8 N   size of the 16-bit 8-channel 48 kHz file in MiB (default 512)
//   --reps N  timed passes of each measurement; the best one counts (default 3)
//
// The files are made with libsndfile in a folder under $TMPDIR (or /tmp), read
// once to bring them into the page cache, and deleted at the end. Every reader
// reads the same file in blocks of 65536 frames into float buffers; every
// writer writes the same float frames in the same format. MB is 10^6 bytes of
// sample data. The last lines are the ratios of our time to libsndfile's:
// below 1 means we are faster.

#include "formats/WavAudioFormat.h"
#include "formats/WavAudioFormatReader.h"
#include "formats/WavAudioFormatWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
using juce::int64;

// Every reader, writer and memcpy moves this many frames per call. framesFor rounds each file up
// to a whole number of these blocks, so only a file of another length would ever end with a short
// block.
constexpr int blockFrames = 65536;
constexpr int numSourceBlocks = 4;   // distinct blocks of frames the writers cycle through
constexpr double sampleRate = 48000.0;

//==============================================================================
/** One file of the run and the best time of each measurement on it. */
struct Case
{
    // Printed at the head of every error message and of each case's ratio line.
    const char* label = "";
    int numChannels = 0;
    int bitsPerSample = 0;
    // ORed with SF_FORMAT_WAV when libsndfile writes a file, and compared with the subtype
    // libsndfile reports when it reads back our writer's file.
    int sndfileSubtype = 0;
    // Set by framesFor, so always a multiple of blockFrames in run.
    int64 numFrames = 0;
    juce::File file;

    // Best times in seconds, filled by keepBest: 0 means not yet timed, and a negative value means
    // at least one pass failed.
    double streamRead = 0, mappedRead = 0, mappedReused = 0, sndfileRead = 0;
    double memcpyMapped = 0, memcpyWarm = 0, plainRead = 0, smallReads = 0;
    double ourWrite = 0, ourWriteInts = 0, ourWriteGeneric = 0, sndfileWrite = 0;

    // Sample data only, without the header. For the default 24-bit stereo case: 178978816 frames ×
    // 2 channels × 3 bytes = 1073872896 bytes.
    int64 dataBytes() const noexcept { return numFrames * numChannels * (bitsPerSample / 8); }
};

/** A small deterministic noise generator, so that every run writes the same data. */
struct Noise
{
    // Fixed seed, so createSourceFile and SourceFrames produce the same sequence on every run.
    juce::uint32 state = 0x12345678u;

    juce::uint32 next() noexcept
    {
        // A linear congruential step. Unsigned arithmetic wraps, so this is taken modulo 2^32.
        state = state * 1664525u + 1013904223u;
        return state;
    }

    /** A float in [-0.9, 0.9]. */
    float nextFloat() noexcept
    {
        // Keeps the top 24 bits, which a float holds exactly, scales them to [0, 1), then maps to
        // [-1, 1) and shrinks by 0.9. Example: next() >> 8 equal to 2^23 gives 0.5 × 2 − 1 = 0.
        return ((float) (next() >> 8) / (float) (1u << 24) * 2.0f - 1.0f) * 0.9f;
    }
};

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Runs the function and returns its duration in seconds, or a negative value when it failed. */
double timeIt (const std::function<bool()>& run)
{
    // Both the successful and the failed run are timed; the result of run only decides the sign.
    const auto start = std::chrono::steady_clock::now();
    const auto ok = run();
    const auto seconds = secondsSince (start);
    return ok ? seconds : -1.0;
}

/** Keeps the better of two timings; a failed timing (negative) poisons the result. */
void keepBest (double& best, double seconds)
{
    // Once a pass fails, the measurement stays at -1 for good. Best 0 marks the first timing.
    // Example: 0, then 1.2 gives 1.2; then 1.5 keeps 1.2; then a failure gives -1, and any later
    // time leaves it there.
    if (seconds < 0 || best < 0)
        best = -1.0;
    else if (best == 0 || seconds < best)
        best = seconds;
}

double megabytesPerSecond (int64 bytes, double seconds)
{
    // Zero when no positive time exists, so a failed or untimed row never divides by zero.
    return seconds > 0 ? (double) bytes / 1.0e6 / seconds : 0.0;
}

// Something the optimiser cannot see through, so that no read is dropped.
volatile float sink = 0.0f;

//==============================================================================
/** Writes the case's file with libsndfile: full-scale integer noise. */
bool createSourceFile (const Case& c)
{
    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = c.numChannels;
    info.format = SF_FORMAT_WAV | c.sndfileSubtype;

    auto* sf = sf_open (c.file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (sf == nullptr)
    {
        std::fprintf (stderr, "cannot create %s: %s\n", c.file.getFullPathName().toRawUTF8(), sf_strerror (nullptr));
        return false;
    }

    std::vector<int> frames ((size_t) blockFrames * (size_t) c.numChannels);
    Noise noise;
    bool ok = true;

    for (int64 pos = 0; pos < c.numFrames && ok; pos += blockFrames)
    {
        const auto n = (int) std::min<int64> (blockFrames, c.numFrames - pos);

        // Raw 32-bit values: sf_writef_int treats ints as full-scale 32-bit and keeps only as many
        // bits as the subtype has.
        for (size_t i = 0; i < (size_t) n * (size_t) c.numChannels; ++i)
            frames[i] = (int) noise.next();

        // A short write stops the loop. The file is still closed below, and a failed close also
        // fails the case.
        ok = sf_writef_int (sf, frames.data(), n) == n;
    }

    return sf_close (sf) == 0 && ok;
}

/** Untimed: writes the file's dirty pages to disk, so that no writeback runs
    during the next measurement. The pages stay in the page cache.
*/
void syncToDisk (const juce::File& file)
{
    // Opened only to fsync it; when it cannot be opened, the sync is skipped without a word.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

/** Reads the whole file with read(2) in blocks of the given size (4 MiB by default). */
bool readWholeFile (const juce::File& file, int blockBytes = 4 << 20)
{
    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return false;

    // One buffer for the whole pass, so only the reads are timed, not allocation per block.
    juce::HeapBlock<char> buffer (blockBytes);

    for (;;)
    {
        const auto n = in.read (buffer.get(), blockBytes);

        // Zero (end of file) or a negative result ends the loop. The function reports success
        // whenever the file opened.
        if (n <= 0)
            break;

        // Touching one byte per block through the volatile sink keeps the compiler from removing
        // the reads.
        sink = sink + (float) buffer[0];
    }

    return true;
}

//==============================================================================
bool readStreaming (juce::mod::WavAudioFormat& format, const Case& c)
{
    // The reader takes the stream. The true argument has the stream deleted if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (c.file), true));

    // A length other than the one written means the header was read wrongly, so the pass counts as
    // failed rather than timing a partial read.
    if (reader == nullptr || reader->lengthInSamples != c.numFrames)
        return false;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, blockFrames);

    for (int64 pos = 0; pos < c.numFrames; pos += blockFrames)
    {
        const auto n = (int) std::min<int64> (blockFrames, c.numFrames - pos);

        // Reads into channels starting at buffer offset 0, from file position pos. The two flags
        // ask for the left and the right channel to be filled.
        if (! reader->read (&buffer, 0, n, pos, true, true))
            return false;

        sink = sink + buffer.getSample (0, 0);
    }

    return true;
}

bool readMapped (juce::mod::WavAudioFormat& format, const Case& c)
{
    // A new reader and mapping on every pass: the timing includes mapping the file and faulting
    // its pages in. readThroughMapping leaves both costs out.
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (format.createMemoryMappedReader (c.file));

    // The whole file is mapped up front; without a mapping, the reader's read has nothing to copy
    // from.
    if (reader == nullptr || reader->lengthInSamples != c.numFrames || ! reader->mapEntireFile())
        return false;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, blockFrames);

    for (int64 pos = 0; pos < c.numFrames; pos += blockFrames)
    {
        const auto n = (int) std::min<int64> (blockFrames, c.numFrames - pos);

        if (! reader->read (&buffer, 0, n, pos, true, true))
            return false;

        sink = sink + buffer.getSample (0, 0);
    }

    return true;
}

/** Reads through a reader that is already mapped and whose pages are already faulted in. */
bool readThroughMapping (juce::MemoryMappedAudioFormatReader& reader, const Case& c)
{
    // The reader is the warm one made in run, mapped and read once before any timing, so this
    // measures only the conversion to float.
    juce::AudioBuffer<float> buffer ((int) reader.numChannels, blockFrames);

    for (int64 pos = 0; pos < c.numFrames; pos += blockFrames)
    {
        const auto n = (int) std::min<int64> (blockFrames, c.numFrames - pos);

        if (! reader.read (&buffer, 0, n, pos, true, true))
            return false;

        sink = sink + buffer.getSample (0, 0);
    }

    return true;
}

bool readSndfile (const Case& c)
{
    SF_INFO info {};
    auto* sf = sf_open (c.file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (sf == nullptr)
        return false;

    std::vector<float> frames ((size_t) blockFrames * (size_t) info.channels);
    // A frame count other than the one written fails the pass before any read.
    bool ok = info.frames == c.numFrames;

    for (int64 pos = 0; pos < c.numFrames && ok; pos += blockFrames)
    {
        const auto n = (sf_count_t) std::min<int64> (blockFrames, c.numFrames - pos);
        // libsndfile fills interleaved floats, numChannels values per frame.
        ok = sf_readf_float (sf, frames.data(), n) == n;
        sink = sink + frames[0];
    }

    sf_close (sf);
    return ok;
}

/** Copies the sample data out of a fresh mapping of the file, block by block. */
bool memcpyFromMapping (const Case& c, juce::MemoryMappedFile* existingMapping = nullptr)
{
    std::unique_ptr<juce::MemoryMappedFile> ownMapping;

    // Without a given mapping, a fresh one is made and then released on return, so each timed pass
    // pays for mapping and page faults again.
    if (existingMapping == nullptr)
    {
        ownMapping = std::make_unique<juce::MemoryMappedFile> (c.file, juce::MemoryMappedFile::readOnly);
        existingMapping = ownMapping.get();
    }

    const auto* data = static_cast<const char*> (existingMapping->getData());
    const auto size = (int64) existingMapping->getSize();

    // A failed mapping, or a file shorter than its sample data, fails the pass.
    if (data == nullptr || size < c.dataBytes())
        return false;

    // Default 24-bit stereo: 65536 × 2 × 3 = 393216 bytes per block.
    const auto blockBytes = (int64) blockFrames * c.numChannels * (c.bitsPerSample / 8);
    juce::HeapBlock<char> buffer ((size_t) blockBytes);
    const auto start = size - c.dataBytes();   // libsndfile writes nothing after the data

    for (int64 pos = 0; pos < c.dataBytes(); pos += blockBytes)
    {
        // Only a file that is not a whole number of blocks gets a shorter last copy.
        const auto n = std::min (blockBytes, c.dataBytes() - pos);
        std::memcpy (buffer.get(), data + start + pos, (size_t) n);
        sink = sink + (float) buffer[0];
    }

    return true;
}

//==============================================================================
/** The frames every writer writes: planar for JUCE, interleaved for libsndfile. */
struct SourceFrames
{
    std::vector<juce::AudioBuffer<float>> planar;
    std::vector<std::vector<float>> interleaved;

    // Four blocks of 65536 frames in two layouts. With 8 channels that is 4 × 65536 × 8 × 4 bytes
    // = 8 MiB per layout.
    explicit SourceFrames (int numChannels)
    {
        Noise noise;

        for (int b = 0; b < numSourceBlocks; ++b)
        {
            planar.emplace_back (numChannels, blockFrames);
            interleaved.emplace_back ((size_t) blockFrames * (size_t) numChannels);

            for (int i = 0; i < blockFrames; ++i)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    // One value serves both layouts, so planar[b] sample (ch, i) equals
                    // interleaved[b][i × numChannels + ch], and every writer is fed the same
                    // numbers.
                    const auto value = noise.nextFloat();
                    planar.back().setSample (ch, i, value);
                    interleaved.back()[(size_t) i * (size_t) numChannels + (size_t) ch] = value;
                }
            }
        }
    }
};

std::unique_ptr<juce::AudioFormatWriter> createOurWriter (juce::mod::WavAudioFormat& format, const Case& c, const juce::File& target)
{
    // Removed first: JUCE's FileOutputStream would otherwise open an existing file and write after
    // its current end.
    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target);

    // An empty pointer tells the callers to fail the pass.
    if (stream->failedToOpen())
        return {};

    // No metadata and quality index 0. The writer receives the raw stream pointer.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned int) c.numChannels,
                                                                             c.bitsPerSample, {}, 0));

    // When no writer is made, the unique_ptr keeps the stream and closes it on return.
    if (writer != nullptr)
        stream.release();   // the writer owns it now

    return writer;
}

/** Our writer fed 65536-frame blocks of floats: through the program's own float
    path (WavAudioFormatWriter::writeFloatFrames), or through JUCE's generic
    AudioFormatWriter::writeFromAudioSampleBuffer.
*/
bool writeOurs (juce::mod::WavAudioFormat& format, const Case& c, const SourceFrames& source, const juce::File& target,
                bool generic = false)
{
    auto writer = createOurWriter (format, c, target);

    if (writer == nullptr)
        return false;

    int block = 0;

    for (int64 pos = 0; pos < c.numFrames; pos += blockFrames)
    {
        const auto n = (int) std::min<int64> (blockFrames, c.numFrames - pos);
        // The blocks cycle 0, 1, 2, 3, 0, …, so a 1 GiB file repeats four distinct blocks. That
        // keeps the source small and in cache while the output size is unchanged.
        const auto& frames = source.planar[(size_t) block];
        // The flag picks the path: JUCE's generic buffer writer, or the program's float path,
        // which takes raw channel pointers.
        const bool written = generic ? writer->writeFromAudioSampleBuffer (frames, 0, n)
                                     : juce::mod::WavAudioFormatWriter::writeFloatFrames (*writer, frames.getArrayOfReadPointers(),
                                                                                        frames.getNumChannels(), n);

        if (! written)
            return false;

        block = (block + 1) % numSourceBlocks;
    }

    writer.reset();   // finishes the header and flushes the stream
    return true;
}

/** Our writer fed whole 65536-frame blocks of integers, converted here the way JUCE converts. */
bool writeOursInts (juce::mod::WavAudioFormat& format, const Case& c, const SourceFrames& source, const juce::File& target)
{
    auto writer = createOurWriter (format, c, target);

    if (writer == nullptr)
        return false;

    // One int buffer per channel, allocated once outside the block loop. The float-to-int
    // conversion below is timed along with the write.
    std::vector<std::vector<int>> ints ((size_t) c.numChannels, std::vector<int> ((size_t) blockFrames));
    std::vector<const int*> channels;

    for (auto& channel : ints)
        channels.push_back (channel.data());

    // JUCE's AudioFormatWriter::write takes a null-terminated array of channel pointers.
    channels.push_back (nullptr);
    int block = 0;

    for (int64 pos = 0; pos < c.numFrames; pos += blockFrames)
    {
        const auto n = (int) std::min<int64> (blockFrames, c.numFrames - pos);

        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            const auto* src = source.planar[(size_t) block].getReadPointer (ch);
            auto* dst = ints[(size_t) ch].data();

            for (int i = 0; i < n; ++i)
                dst[i] = juce::roundToInt (juce::jlimit (-1.0, 1.0, (double) src[i]) * (double) 0x7fffffff);
        }

        if (! writer->write (channels.data(), n))
            return false;

        block = (block + 1) % numSourceBlocks;
    }

    // Dropping the writer finishes its header and flushes, so that work is inside the timing.
    writer.reset();
    return true;
}

bool writeSndfile (const Case& c, const SourceFrames& source, const juce::File& target)
{
    // Deleted here as well, so libsndfile always starts from an empty target.
    target.deleteFile();

    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = c.numChannels;
    info.format = SF_FORMAT_WAV | c.sndfileSubtype;

    auto* sf = sf_open (target.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (sf == nullptr)
        return false;

    bool ok = true;
    int block = 0;

    for (int64 pos = 0; pos < c.numFrames && ok; pos += blockFrames)
    {
        const auto n = (sf_count_t) std::min<int64> (blockFrames, c.numFrames - pos);
        // Interleaved floats. libsndfile converts them to the case's subtype itself.
        ok = sf_writef_float (sf, source.interleaved[(size_t) block].data(), n) == n;
        block = (block + 1) % numSourceBlocks;
    }

    // Closing finishes libsndfile's header and lands inside the timing, matching the reset of our
    // writers.
    return sf_close (sf) == 0 && ok;
}

//==============================================================================
/** Untimed: our readers and libsndfile agree on the first, a middle and the last block. */
bool readersAgree (juce::mod::WavAudioFormat& format, const Case& c)
{
    // Both of our readers are checked against libsndfile on the same positions: the streaming one
    // and the memory-mapped one.
    std::unique_ptr<juce::AudioFormatReader> stream (format.createReaderFor (new juce::FileInputStream (c.file), true));
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (c.file));

    if (stream == nullptr || mapped == nullptr || ! mapped->mapEntireFile())
    {
        std::fprintf (stderr, "%s: our format cannot open the file\n", c.label);
        return false;
    }

    if (stream->lengthInSamples != c.numFrames || (int) stream->numChannels != c.numChannels
        || (int) stream->bitsPerSample != c.bitsPerSample || mapped->lengthInSamples != c.numFrames)
    {
        std::fprintf (stderr, "%s: our reader reports %lld frames, %d channels, %d bits; expected %lld, %d, %d\n",
                      c.label, (long long) stream->lengthInSamples, (int) stream->numChannels, (int) stream->bitsPerSample,
                      (long long) c.numFrames, c.numChannels, c.bitsPerSample);
        return false;
    }

    SF_INFO info {};
    auto* sf = sf_open (c.file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (sf == nullptr)
        return false;

    juce::AudioBuffer<float> ours (c.numChannels, blockFrames), oursMapped (c.numChannels, blockFrames);
    std::vector<float> theirs ((size_t) blockFrames * (size_t) c.numChannels);
    bool ok = true;

    // First, middle and last block. Default 24-bit case: 0, 89489408 and 178913280. The max with 0
    // keeps a file shorter than one block at position 0.
    for (const auto pos : { (int64) 0, c.numFrames / 2, std::max<int64> (0, c.numFrames - blockFrames) })
    {
        const auto n = (int) std::min<int64> (blockFrames, c.numFrames - pos);
        // Once ok is false, the && skips the later reads, so a failed read or seek fails the case
        // without comparing.
        ok = ok && stream->read (&ours, 0, n, pos, true, true) && mapped->read (&oursMapped, 0, n, pos, true, true)
                && sf_seek (sf, pos, SEEK_SET) == pos && sf_readf_float (sf, theirs.data(), n) == n;

        for (int i = 0; i < n && ok; ++i)
        {
            for (int ch = 0; ch < c.numChannels && ok; ++ch)
            {
                const auto expected = (double) theirs[(size_t) i * (size_t) c.numChannels + (size_t) ch];

                // 1e-6 is below one 16-bit step (1/32768 ≈ 3.1e-5) and about eight 24-bit steps
                // (1/8388608 ≈ 1.2e-7).
                if (std::abs ((double) ours.getSample (ch, i) - expected) > 1.0e-6
                    || std::abs ((double) oursMapped.getSample (ch, i) - expected) > 1.0e-6)
                {
                    std::fprintf (stderr, "%s: frame %lld channel %d: libsndfile %.9f, ours %.9f, ours mapped %.9f\n",
                                  c.label, (long long) (pos + i), ch, expected,
                                  (double) ours.getSample (ch, i), (double) oursMapped.getSample (ch, i));
                    // Setting ok stops both loops, so only the first differing sample is printed.
                    ok = false;
                }
            }
        }
    }

    sf_close (sf);
    return ok;
}

/** Untimed: the file our writer wrote holds what libsndfile's holds. The two
    round differently (libsndfile scales by 2^(bits-1) - 1 and rounds; JUCE's
    writers scale by 2^31 - 1 and drop the low bits), so two steps apart is
    still the same sample.
*/
bool writtenFilesAgree (const Case& c, const juce::File& ours, const juce::File& theirs)
{
    SF_INFO oursInfo {}, theirsInfo {};
    auto* a = sf_open (ours.getFullPathName().toRawUTF8(), SFM_READ, &oursInfo);
    auto* b = sf_open (theirs.getFullPathName().toRawUTF8(), SFM_READ, &theirsInfo);
    bool ok = a != nullptr && b != nullptr;

    // Passes whichever handle is null. libsndfile reports its latest open error for a null handle.
    if (! ok)
        std::fprintf (stderr, "%s: libsndfile cannot open a written file: %s\n", c.label, sf_strerror (a == nullptr ? a : b));

    // Only our file's format is checked; libsndfile's own file is taken as the reference.
    if (ok && (oursInfo.frames != c.numFrames || oursInfo.channels != c.numChannels
               || (oursInfo.format & SF_FORMAT_SUBMASK) != c.sndfileSubtype || oursInfo.samplerate != (int) sampleRate))
    {
        std::fprintf (stderr, "%s: libsndfile reads our file as %lld frames, %d channels, subtype 0x%x, %d Hz\n",
                      c.label, (long long) oursInfo.frames, oursInfo.channels, oursInfo.format & SF_FORMAT_SUBMASK, oursInfo.samplerate);
        ok = false;
    }

    // sf_readf_int scales every subtype to 32-bit ints, so one step is 2^(32 − bits). For 24 bits
    // that is 256, and the tolerance is 512. For 16 bits it is 65536, and the tolerance is 131072:
    // two steps each.
    const auto tolerance = (juce::int64) 2 << (32 - c.bitsPerSample);
    std::vector<int> x ((size_t) blockFrames * (size_t) c.numChannels), y (x.size());

    for (const auto pos : { (int64) 0, c.numFrames / 2, std::max<int64> (0, c.numFrames - blockFrames) })
    {
        if (! ok)
            break;

        // Same three positions as readersAgree.
        const auto n = (sf_count_t) std::min<int64> (blockFrames, c.numFrames - pos);
        ok = sf_seek (a, pos, SEEK_SET) == pos && sf_seek (b, pos, SEEK_SET) == pos
          && sf_readf_int (a, x.data(), n) == n && sf_readf_int (b, y.data(), n) == n;

        for (size_t i = 0; ok && i < (size_t) n * (size_t) c.numChannels; ++i)
        {
            // The difference is taken in long long, so two ints of opposite sign cannot overflow.
            if (std::llabs ((long long) x[i] - (long long) y[i]) > tolerance)
            {
                std::fprintf (stderr, "%s: written sample %lld differs: ours %d, libsndfile %d\n",
                              c.label, (long long) pos * c.numChannels + (long long) i, x[i], y[i]);
                ok = false;
            }
        }
    }

    // Closes only the handles that opened, since either may be null.
    if (a != nullptr) sf_close (a);
    if (b != nullptr) sf_close (b);
    return ok;
}

//==============================================================================
void printRow (const char* what, int64 bytes, double seconds)
{
    // Negative times print FAILED. Labels longer than 46 characters push their numbers to the
    // right.
    if (seconds < 0)
        std::printf ("  %-46s   FAILED\n", what);
    else
        std::printf ("  %-46s %9.1f MB/s  (%.3f s)\n", what, megabytesPerSecond (bytes, seconds), seconds);
}

// The mean of the logs, raised back. Example: ratios 0.8 and 1.25 give logs −0.223 and +0.223,
// mean 0, result 1.0. run passes one value per case, each checked positive beforehand.
double geometricMean (const std::vector<double>& values)
{
    double logSum = 0;

    for (auto v : values)
        logSum += std::log (v);

    return std::exp (logSum / (double) values.size());
}

int parseArgument (int argc, char** argv, const char* name, int fallback)
{
    // The first match wins. A name given as the last argument has no value and is ignored, as are
    // unknown arguments.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return std::max (1, std::atoi (argv[i + 1]));

    return fallback;
}

int run (const juce::File& folder, int argc, char** argv)
{
    const auto mb24 = parseArgument (argc, argv, "--mb", 1024);
    const auto mb16 = parseArgument (argc, argv, "--mb8", 512);
    const auto reps = parseArgument (argc, argv, "--reps", 3);

    auto framesFor = [] (int mebibytes, int bytesPerFrame)
    {
        // Example: 1024 MiB at 6 bytes per frame is 178956970 frames. That rounds up to 2731
        // blocks, 178978816 frames. 512 MiB at 16 bytes per frame is exactly 512 blocks.
        const auto wanted = ((int64) mebibytes << 20) / bytesPerFrame;
        return (wanted + blockFrames - 1) / blockFrames * blockFrames;   // at least the size asked for
    };

    std::vector<Case> cases (2);
    cases[0].label = "24-bit stereo";
    cases[0].numChannels = 2;
    cases[0].bitsPerSample = 24;
    cases[0].sndfileSubtype = SF_FORMAT_PCM_24;
    cases[0].numFrames = framesFor (mb24, 6);
    cases[0].file = folder.getChildFile ("s24_stereo_48k.wav");

    cases[1].label = "16-bit 8-channel";
    cases[1].numChannels = 8;
    cases[1].bitsPerSample = 16;
    cases[1].sndfileSubtype = SF_FORMAT_PCM_16;
    cases[1].numFrames = framesFor (mb16, 16);
    cases[1].file = folder.getChildFile ("s16_8ch_48k.wav");

    juce::mod::WavAudioFormat format;
    // Both writers reuse these two paths on every pass. Each write deletes its target first.
    const auto oursTarget = folder.getChildFile ("written_ours.wav");
    const auto theirsTarget = folder.getChildFile ("written_libsndfile.wav");

    std::printf ("bench-wav-io: %s, blocks of %d frames, best of %d, folder %s\n",
                 sf_version_string(), blockFrames, reps, folder.getFullPathName().toRawUTF8());

    for (auto& c : cases)
    {
        std::printf ("\n%s 48 kHz: %lld frames, %.1f MB of sample data\n", c.label, (long long) c.numFrames, (double) c.dataBytes() / 1.0e6);

        // The creation time printed below includes the fsync and the warm-up read.
        const auto createStart = std::chrono::steady_clock::now();

        if (! createSourceFile (c))
            return 1;

        // Flushed before the warm-up read, so no writeback of the new file overlaps the timed
        // reads.
        syncToDisk (c.file);

        // Brings the file into the page cache, so every timed read measures reading from memory,
        // not the disk.
        if (! readWholeFile (c.file))
            return 1;

        std::printf ("  (made with libsndfile and read once into the page cache in %.1f s)\n", secondsSince (createStart));

        // Runs before any timing. If the readers disagree, the run stops with 1, and main still
        // removes the folder.
        if (! readersAgree (format, c))
        {
            std::fprintf (stderr, "%s: our readers do not read what libsndfile reads; no timing\n", c.label);
            return 1;
        }

        juce::MemoryMappedFile warmMapping (c.file, juce::MemoryMappedFile::readOnly);
        // The result is not checked. The pass only faults the pages in, so memcpyWarm measures
        // copying alone.
        memcpyFromMapping (c, &warmMapping);   // faults the pages in once

        std::unique_ptr<juce::MemoryMappedAudioFormatReader> warmReader (format.createMemoryMappedReader (c.file));

        // The warm reader is mapped and read through once, untimed, for the mappedReused row.
        if (warmReader == nullptr || ! warmReader->mapEntireFile() || ! readThroughMapping (*warmReader, c))
            return 1;

        // Each pass runs every read measurement once, in turn, and keeps the best of each, so a
        // slow moment hurts one pass rather than one measurement.
        for (int r = 0; r < reps; ++r)
        {
            keepBest (c.streamRead, timeIt ([&] { return readStreaming (format, c); }));
            keepBest (c.mappedRead, timeIt ([&] { return readMapped (format, c); }));
            keepBest (c.mappedReused, timeIt ([&] { return readThroughMapping (*warmReader, c); }));
            keepBest (c.sndfileRead, timeIt ([&] { return readSndfile (c); }));
            keepBest (c.memcpyMapped, timeIt ([&] { return memcpyFromMapping (c); }));
            keepBest (c.memcpyWarm, timeIt ([&] { return memcpyFromMapping (c, &warmMapping); }));
            keepBest (c.plainRead, timeIt ([&] { return readWholeFile (c.file); }));
            // The same read(2) loop as the 4 MiB row, in the block size the streaming reader uses.
            keepBest (c.smallReads, timeIt ([&] { return readWholeFile (c.file, juce::mod::WavAudioFormatReader::blockSizeBytes); }));
        }

        // Built once per case, outside every timing.
        const SourceFrames source (c.numChannels);

        // Each write is timed from creating the file up to its final flush.
        // Deleting the previous file and the writeback to disk happen outside
        // the timing, so that they slow no measurement.
        const auto timeWrite = [] (double& best, const juce::File& target, const std::function<bool()>& write)
        {
            target.deleteFile();
            keepBest (best, timeIt (write));
            // After the timing: the dirty pages go to disk here, not during the next write.
            syncToDisk (target);
        };

        for (int r = 0; r < reps; ++r)
        {
            // The last write to oursTarget in each pass takes JUCE's generic path. That file is
            // the one writtenFilesAgree compares.
            timeWrite (c.ourWrite, oursTarget, [&] { return writeOurs (format, c, source, oursTarget); });
            timeWrite (c.sndfileWrite, theirsTarget, [&] { return writeSndfile (c, source, theirsTarget); });
            timeWrite (c.ourWriteInts, oursTarget, [&] { return writeOursInts (format, c, source, oursTarget); });
            timeWrite (c.ourWriteGeneric, oursTarget, [&] { return writeOurs (format, c, source, oursTarget, true); });
        }

        // The mapped reader is released before the comparison and the deletes. warmMapping stays
        // until the end of the case.
        warmReader.reset();
        const auto writesAgree = writtenFilesAgree (c, oursTarget, theirsTarget);
        oursTarget.deleteFile();
        theirsTarget.deleteFile();

        // Every MB/s figure is of sample data, not file size.
        const auto bytes = c.dataBytes();
        printRow ("ours, streaming reader -> float", bytes, c.streamRead);
        printRow ("ours, memory-mapped reader -> float", bytes, c.mappedRead);
        printRow ("ours, memory-mapped, pages already faulted in", bytes, c.mappedReused);
        printRow ("libsndfile sf_readf_float", bytes, c.sndfileRead);
        printRow ("memcpy from a fresh mapping (bound)", bytes, c.memcpyMapped);
        printRow ("memcpy from a faulted-in mapping", bytes, c.memcpyWarm);
        printRow ("read(2) in 4 MiB blocks", bytes, c.plainRead);
        printRow ("read(2) in the streaming reader's block size", bytes, c.smallReads);
        printRow ("ours, writer <- writeFloatFrames (65536-frame float blocks)", bytes, c.ourWrite);
        printRow ("ours, writer <- JUCE's writeFromAudioSampleBuffer", bytes, c.ourWriteGeneric);
        printRow ("ours, writer <- write (65536-frame int blocks)", bytes, c.ourWriteInts);
        printRow ("libsndfile sf_writef_float", bytes, c.sndfileWrite);

        // A mismatch only warns; the timings are still printed and the ratios still computed.
        if (! writesAgree)
            std::printf ("  WARNING: the file our writer wrote differs from libsndfile's (see above)\n");

        c.file.deleteFile();
    }

    // The ratio lines need these five timings positive. Other rows may show FAILED without
    // stopping the run.
    for (const auto& c : cases)
        if (c.streamRead <= 0 || c.mappedRead <= 0 || c.sndfileRead <= 0 || c.ourWrite <= 0 || c.sndfileWrite <= 0)
            return 1;

    std::vector<double> readRatios, mappedRatios, writeRatios;

    std::printf ("\nour time / libsndfile's time per file (below 1: we are faster)\n");

    for (const auto& c : cases)
    {
        // Time ratios, so below 1 means our reader or writer took less time.
        readRatios.push_back (c.streamRead / c.sndfileRead);
        mappedRatios.push_back (c.mappedRead / c.sndfileRead);
        writeRatios.push_back (c.ourWrite / c.sndfileWrite);
        std::printf ("  %-18s read %.3f  mmap read %.3f  write %.3f  (write from int blocks %.3f)\n",
                     c.label, readRatios.back(), mappedRatios.back(), writeRatios.back(), c.ourWriteInts / c.sndfileWrite);
    }

    std::printf ("\nratios: geometric mean over both files (24-bit stereo and 16-bit 8-channel); "
                 "write is through the program's float path, writeFloatFrames\n");
    std::printf ("ratio read_vs_libsndfile=%.3f\n", geometricMean (readRatios));
    std::printf ("ratio mmap_read_vs_libsndfile=%.3f\n", geometricMean (mappedRatios));
    std::printf ("ratio write_vs_libsndfile=%.3f\n", geometricMean (writeRatios));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto* tmp = std::getenv ("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    const juce::File tempRoot ((tmp != nullptr && *tmp != 0) ? juce::String (tmp) : juce::String ("/tmp"));
    // A name that does not exist yet, so an earlier run's folder is never reused or deleted.
    const auto folder = tempRoot.getNonexistentChildFile ("wavebay-bench", {}, false);

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create a folder in %s\n", tempRoot.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto result = run (folder, argc, argv);
    // Removed whatever run returns, including early failures that leave the source or written
    // files behind.
    folder.deleteRecursively();
    std::fflush (stdout);
    return result;
}
