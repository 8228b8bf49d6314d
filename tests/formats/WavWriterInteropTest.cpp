// Files written by the program's WAV writer, read back by independent tools:
// ffmpeg/ffprobe, sox, libsndfile's sndfile-info and mediainfo. Each file is
// also laid out byte by byte against the header layout the writer promises,
// and read back with the program's own reader.

#include "formats/WavAudioFormat.h"
#include "formats/WavMetadata.h"

#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    using juce::int64;
    using juce::uint16;
    using juce::uint32;
    using juce::uint64;
    using juce::uint8;
    namespace Keys = juce::mod::WavMetadata::Keys;

    //==============================================================================
    // Running the independent tools.

    using wavebay::test::runTool;
    using wavebay::test::ToolResult;
    using wavebay::test::toolAvailable;

    // The value after "key :" on the first (or the n-th) line whose text before
    // its first colon is the key: the layout of sndfile-info and mediainfo.
    juce::String fieldOf (const juce::String& output, const juce::String& key, int occurrence = 0)
    {
        // Splits the tool's output into lines and scans them in order. A line with no colon, or
        // with a colon in first position, never matches.
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            const auto colon = line.indexOfChar (':');

            // The && short-circuits, so occurrence counts down only on lines whose key matches.
            // With key "labl" and occurrence 1, the first "labl" line brings the count to 0 and
            // the second one is returned. Only the first colon splits a line, so "labl : 1 :
            // Start" yields "1 : Start".
            if (colon > 0 && line.substring (0, colon).trim() == key && occurrence-- == 0)
                return line.substring (colon + 1).trim();
        }

        // Gives an empty string when the key, or its n-th occurrence, is absent. That fails any
        // comparison against a non-empty value, and getIntValue reads it as 0.
        return {};
    }

    // ffprobe's "key=value" lines.
    juce::String ffprobeValue (const juce::String& output, const juce::String& key)
    {
        // Only the first line that starts with "key=" counts, so "sample_rate=48000" gives
        // "48000". Because the "=" is part of the prefix, the key "channels" cannot match a
        // "channel_layout=" line.
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWith (key + "="))
                return line.fromFirstOccurrenceOf ("=", false, false).trim();

        return {};
    }

    //==============================================================================
    // Little-endian fields of a file's bytes; zero past the end.

    uint32 u32At (const juce::MemoryBlock& bytes, size_t offset)
    {
        // Reads four bytes, least significant first. A field that would run past the end gives 0
        // instead, so a truncated file fails the expectations rather than being read out of
        // bounds.
        return offset + 4 <= bytes.getSize() ? juce::ByteOrder::littleEndianInt (static_cast<const uint8*> (bytes.getData()) + offset) : 0;
    }

    uint16 u16At (const juce::MemoryBlock& bytes, size_t offset)
    {
        // The same bounds check, for a two-byte field.
        return offset + 2 <= bytes.getSize() ? juce::ByteOrder::littleEndianShort (static_cast<const uint8*> (bytes.getData()) + offset) : 0;
    }

    uint64 u64At (const juce::MemoryBlock& bytes, size_t offset)
    {
        // Joins two 32-bit halves with the low word first, the order RF64's 64-bit sizes use. Each
        // half is zero on its own when it lies past the end.
        return (uint64) u32At (bytes, offset) | ((uint64) u32At (bytes, offset + 4) << 32);
    }

    juce::String idAt (const juce::MemoryBlock& bytes, size_t offset)
    {
        juce::String id;

        // Builds the four-character id one byte at a time. Bytes outside printable ASCII (32 to
        // 126) and bytes past the end both show as '?', so a misplaced chunk still prints readably
        // in failure messages.
        for (size_t i = offset; i < offset + 4; ++i)
        {
            const auto c = i < bytes.getSize() ? bytes[i] : 0;
            id += (c >= 32 && c < 127) ? (juce::juce_wchar) c : (juce::juce_wchar) '?';
        }

        return id;
    }

    bool allZero (const juce::MemoryBlock& bytes, size_t start, size_t end)
    {
        // The first non-zero byte in range fails the check at once.
        for (auto i = start; i < end && i < bytes.getSize(); ++i)
            if (bytes[i] != 0)
                return false;

        // A range that reaches past the end does not count as all zero, even when every byte
        // present is zero, so a short file cannot pass.
        return end <= bytes.getSize();
    }

    // One chunk as chunksOf finds it while following the size fields.
    struct Chunk
    {
        juce::String id;
        size_t offset = 0;   ///< of the chunk's id
        uint64 size = 0;     ///< of the content, from the ds64 chunk for an RF64 data chunk
    };

    // The chunks after "WAVE", as a reader that follows the size fields sees them.
    std::vector<Chunk> chunksOf (const juce::MemoryBlock& bytes)
    {
        std::vector<Chunk> chunks;
        // The RF64 check is made once, on the file's first id, and decides below how the data
        // chunk's size is read.
        const bool isRF64 = idAt (bytes, 0) == "RF64";
        // Chunks begin after the 12 bytes of the "RIFF" or "RF64" id, its size field and "WAVE".
        size_t offset = 12;

        // Stops once fewer than 8 bytes remain, so a tail shorter than a chunk header is never
        // reported as a chunk.
        while (offset + 8 <= bytes.getSize())
        {
            // The 32-bit size field sits right after the four-byte id.
            Chunk chunk { idAt (bytes, offset), offset, u32At (bytes, offset + 4) };

            // An RF64 data chunk stores 0xffffffff in its 32-bit size. The real length is the ds64
            // chunk's 64-bit data size, which lies at 28 when ds64 is the first chunk at 12: id at
            // 12, size at 16, RIFF size at 20, data size at 28.
            if (isRF64 && chunk.id == "data" && chunk.size == 0xffffffffu)
                chunk.size = u64At (bytes, 28);

            chunks.push_back (chunk);
            // Steps over the header, the content and, for an odd size, the pad byte. A data chunk
            // at 96 holding 4801 bytes leads to 96 + 8 + 4801 + 1 = 4906, the end of such a file,
            // and the loop stops there.
            offset += 8 + (size_t) chunk.size + (size_t) (chunk.size & 1);
        }

        return chunks;
    }

    juce::String describe (const std::vector<Chunk>& chunks)
    {
        juce::StringArray parts;

        for (const auto& c : chunks)
            parts.add ("'" + c.id + "'@" + juce::String ((int64) c.offset) + "+" + juce::String ((int64) c.size));

        return parts.joinIntoString (" ");
    }

    //==============================================================================
    // The formats and the layouts under test.

    struct SampleFormatCase
    {
        const char* name;
        int bits;
        // Passed to createWriterFor as its quality option index. Only the int32 case passes 1.
        int qualityOption;
        bool isFloat;
        double sampleRate;
        // The codec name ffprobe must report for a file in this format.
        const char* ffprobeCodec;
    };

    // The five depths, each at its own sample rate so that rates from 22050 to 192000 are covered
    // as well. 8-bit WAV samples are unsigned, hence pcm_u8, while the wider integer depths are
    // signed little-endian.
    const SampleFormatCase sampleFormats[] {
        { "int8", 8, 0, false, 22050.0, "pcm_u8" },
        { "int16", 16, 0, false, 44100.0, "pcm_s16le" },
        { "int24", 24, 0, false, 96000.0, "pcm_s24le" },
        { "int32", 32, 1, false, 48000.0, "pcm_s32le" },
        { "float32", 32, 0, true, 192000.0, "pcm_f32le" },
    };

    struct LayoutCase
    {
        const char* name;
        int numChannels;
        bool passLayout;          ///< through the AudioChannelSet overload instead of the channel count
        bool extensible;
        uint32 channelMask;
        const char* ffprobeLayout; ///< nullptr: not checked
    };

    // Mono, stereo and discrete4 expect a plain format tag. The 6- and 8-channel cases expect the
    // extensible tag with masks 0x3f and 0xff, and the layout names ffprobe derives from those
    // masks.
    const LayoutCase layouts[] {
        { "mono", 1, false, false, 0, nullptr },
        { "stereo", 2, false, false, 0, nullptr },
        { "discrete4", 4, true, false, 0, nullptr },
        { "surround51", 6, false, true, 0x3f, "5.1" },
        { "sdds71", 8, false, true, 0xff, "7.1(wide)" },
    };

    juce::AudioChannelSet channelSetFor (const LayoutCase& layout)
    {
        // Gives discrete channels for a case marked passLayout. Any other case gets the canonical
        // set that WavAudioFormat names for its channel count.
        return layout.passLayout ? juce::AudioChannelSet::discreteChannels (layout.numChannels)
                                 : juce::mod::WavAudioFormat::canonicalChannelSet (layout.numChannels);
    }

    int bytesPerSample (const SampleFormatCase& format)
    {
        // Whole bytes per sample: 8, 16, 24 and 32 bits give 1, 2, 3 and 4.
        return format.bits / 8;
    }

    //==============================================================================
    // The signal: per channel, the int values JUCE's writers take (integers
    // left-justified in 32 bits with the bits below the depth zero, or float bit
    // patterns), so every value is exactly representable at the written depth.

    using Signal = std::vector<std::vector<int>>;

    int floatBits (float value)
    {
        // Copies the float's bit pattern into an int with memcpy, which keeps within the aliasing
        // rules. That bit pattern is the form JUCE's writers take for float data.
        int bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    float floatFromBits (int bits)
    {
        // The reverse of floatBits. The sox check uses it to turn a float sample into the integer
        // sox should produce.
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    int leftJustified (int64 value, int bits)
    {
        // Shifts a value of the given depth to the top of 32 bits. The shift goes through unsigned
        // types, so negative values shift without undefined behaviour. For example, 32767 at 16
        // bits becomes 0x7fff0000 and -1 at 8 bits becomes 0xff000000. At 32 bits the shift is
        // zero and the value passes unchanged.
        return (int) (uint32) ((uint64) value << (32 - bits));
    }

    Signal makeSignal (const SampleFormatCase& format, int numChannels, int numFrames)
    {
        Signal signal ((size_t) numChannels, std::vector<int> ((size_t) numFrames));
        // The largest value at the depth, built in 64 bits so that 32 bits works too: 127, 32767,
        // 8388607 or 2147483647. The minimum is one below its negation.
        const auto maxValue = (int64) ((uint64) 1 << (format.bits - 1)) - 1;
        const auto minValue = -maxValue - 1;
        constexpr int rampStart = 4, rampLength = 33;

        for (int c = 0; c < numChannels; ++c)
        {
            // Each channel gets its own frequency, so a swapped or misrouted channel shows up.
            // Channel 0 is at 97 Hz, channel 1 at 207 Hz and channel 2 at 343 Hz.
            const auto frequency = 97.0 * (c + 1) + 13.0 * c * c;

            for (int i = 0; i < numFrames; ++i)
            {
                // Full-scale extremes sit at the start, the middle and the end. With 4801 frames
                // the positive ones are at 0, 2400 and 4799 and the negative ones at 1, 2401 and
                // 4800, so clipping, or losing a frame at either end of the data, is caught.
                const bool positiveFullScale = i == 0 || i == numFrames - 2 || i == numFrames / 2;
                const bool negativeFullScale = i == 1 || i == numFrames - 1 || i == numFrames / 2 + 1;
                const bool inRamp = i >= rampStart && i < rampStart + rampLength;
                // For channel 0, frames 4 to 36 give steps -16 to 16, and each further channel
                // shifts the ramp up by one. These values exercise the lowest bits and the sign
                // changes.
                const auto rampStep = i - rampStart - rampLength / 2 + c; // small values around zero
                // The sine's amplitude is 0.9, and its phase is offset by the channel index in
                // radians.
                const auto sine = 0.9 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / format.sampleRate + c);
                int sample = 0;

                if (format.isFloat)
                {
                    if (positiveFullScale)
                        sample = floatBits (1.0f);
                    else if (negativeFullScale)
                        sample = floatBits (-1.0f);
                    else if (inRamp)
                        sample = floatBits ((float) std::ldexp ((double) rampStep, -28));
                    else
                        sample = floatBits ((float) sine);
                }
                else
                {
                    if (positiveFullScale)
                        sample = leftJustified (maxValue, format.bits);
                    else if (negativeFullScale)
                        sample = leftJustified (minValue, format.bits);
                    else if (inRamp)
                        sample = leftJustified (rampStep, format.bits);
                    else
                        sample = leftJustified (std::llround (sine * (double) maxValue), format.bits);
                }

                // Samples are stored per channel, channel first and then frame, not interleaved.
                signal[(size_t) c][(size_t) i] = sample;
            }
        }

        return signal;
    }

    // Hands frames [start, start + count) of the signal to the writer in blocks;
    // returns the results of the writer's write calls.
    std::vector<bool> writeSignal (juce::AudioFormatWriter& writer, const Signal& signal, int start, int count, int blockFrames)
    {
        std::vector<bool> results;
        // One pointer per channel plus a trailing null, the null-terminated channel list that
        // JUCE's write takes.
        std::vector<const int*> pointers (signal.size() + 1, nullptr);

        for (int done = 0; done < count; done += blockFrames)
        {
            // The last block may be shorter. For example, 4801 frames in blocks of 1000 make four
            // calls of 1000 and then one of 801, five results in all.
            const auto n = juce::jmin (blockFrames, count - done);

            for (size_t c = 0; c < signal.size(); ++c)
                pointers[c] = signal[c].data() + start + done;

            // Every call's result is kept, including those after a failure, so the failing-device
            // test can see which call first returned false.
            results.push_back (writer.write (pointers.data(), n));
        }

        return results;
    }

    std::unique_ptr<juce::AudioFormatWriter> createWriter (std::unique_ptr<juce::OutputStream> stream,
                                                           double sampleRate,
                                                           const LayoutCase& layout,
                                                           const SampleFormatCase& format,
                                                           const juce::StringPairArray& metadata)
    {
        juce::mod::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer;

        // Only cases marked passLayout go through the channel-set overload; all others pass the
        // channel count.
        if (layout.passLayout)
            writer.reset (wav.createWriterFor (stream.get(), sampleRate, channelSetFor (layout), format.bits, metadata, format.qualityOption));
        else
            writer.reset (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) layout.numChannels, format.bits, metadata, format.qualityOption));

        // The stream passes to the writer only when a writer was made. If creation fails, the
        // unique_ptr still holds the stream and deletes it on return.
        if (writer != nullptr)
            stream.release(); // the writer owns it now

        return writer;
    }

    //==============================================================================
    // Checks of a finished file against the signal.

    // ffmpeg decodes the file to 32-bit integers (or floats) bit for bit.
    void expectFfmpegDecodes (const juce::File& file, const juce::File& scratch, const SampleFormatCase& format,
                              const Signal& signal, int numFrames)
    {
        const auto raw = scratch.getChildFile ("ffmpeg.raw");
        // -y overwrites any existing raw file. The output is headerless 32-bit little-endian,
        // integer or float to match the file.
        const auto result = runTool ({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.getFullPathName(),
                                       "-f", format.isFloat ? "f32le" : "s32le",
                                       "-c:a", format.isFloat ? "pcm_f32le" : "pcm_s32le",
                                       raw.getFullPathName() });
        ASSERT_TRUE (result.started);
        ASSERT_EQ (result.exitCode, 0u) << result.output;

        juce::MemoryBlock decoded;
        ASSERT_TRUE (raw.loadFileAsData (decoded));
        const auto numChannels = signal.size();
        // Four bytes per sample per channel, interleaved. A size mismatch means frames were lost
        // or added, which would make the sample comparison meaningless, hence the ASSERT.
        ASSERT_EQ (decoded.getSize(), (size_t) numFrames * numChannels * 4) << "ffmpeg decoded a different number of frames";

        int mismatches = 0;
        juce::String first;

        for (size_t i = 0; i < (size_t) numFrames; ++i)
            for (size_t c = 0; c < numChannels; ++c)
            {
                // In interleaved order, frame i of channel c sits at (i * channels + c) * 4. For
                // integer files, ffmpeg's s32 output is the left-justified sample, the same form
                // as the signal. For float files it is the float's bits.
                const auto got = (int) u32At (decoded, (i * numChannels + c) * 4);

                // Counts every mismatch but records only the first, to keep the message short.
                if (got != signal[c][i] && mismatches++ == 0)
                    first << "frame " << (int) i << " channel " << (int) c << ": wrote " << signal[c][i] << ", ffmpeg decoded " << got;
            }

        EXPECT_EQ (mismatches, 0) << "first: " << first;
    }

    // sox decodes to 32-bit integers: exactly for integer files; for float files
    // sox itself rounds to 32-bit integers, so one step of that is allowed.
    void expectSoxDecodes (const juce::File& file, const juce::File& scratch, const SampleFormatCase& format,
                           const Signal& signal, int numFrames)
    {
        const auto raw = scratch.getChildFile ("sox.raw");
        // -t s32 makes sox write headerless signed 32-bit samples, and -V1 limits what it prints.
        const auto result = runTool ({ "sox", "-V1", file.getFullPathName(), "-t", "s32", raw.getFullPathName() });
        ASSERT_TRUE (result.started);
        ASSERT_EQ (result.exitCode, 0u) << result.output;

        juce::MemoryBlock decoded;
        ASSERT_TRUE (raw.loadFileAsData (decoded));
        const auto numChannels = signal.size();
        ASSERT_EQ (decoded.getSize(), (size_t) numFrames * numChannels * 4) << "sox decoded a different number of frames";

        int mismatches = 0;
        juce::String first;

        for (size_t i = 0; i < (size_t) numFrames; ++i)
            for (size_t c = 0; c < numChannels; ++c)
            {
                const auto got = (int64) (int) u32At (decoded, (i * numChannels + c) * 4);
                auto expected = (int64) signal[c][i];

                if (format.isFloat)
                    expected = juce::jlimit ((int64) std::numeric_limits<int>::min(), (int64) std::numeric_limits<int>::max(),
                                             (int64) std::llround ((double) floatFromBits (signal[c][i]) * 2147483648.0));

                // Integer files must match exactly. Float files may differ by one step because of
                // sox's own rounding.
                const auto allowed = format.isFloat ? 1 : 0;

                if (std::abs (got - expected) > allowed && mismatches++ == 0)
                    first << "frame " << (int) i << " channel " << (int) c << ": expected " << expected << ", sox decoded " << got;
            }

        EXPECT_EQ (mismatches, 0) << "first: " << first;
    }

    // The program's own reader gives back exactly the values written.
    void expectOwnReaderDecodes (const juce::File& file, const Signal& signal, int numFrames)
    {
        juce::mod::WavAudioFormat wav;
        // The stream is released to createReaderFor. With true, it is deleted there if the file
        // cannot be opened; otherwise the reader keeps it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, (int64) numFrames);
        ASSERT_EQ (reader->numChannels, (unsigned int) signal.size());

        Signal read (signal.size(), std::vector<int> ((size_t) numFrames));
        std::vector<int*> pointers;

        for (auto& channel : read)
            pointers.push_back (channel.data());

        // Reads every frame into int buffers in one call. The final false means no channel is
        // filled by copying another. Values are compared as raw ints, so float files are compared
        // bit for bit.
        ASSERT_TRUE (reader->read (pointers.data(), (int) pointers.size(), 0, numFrames, false));

        for (size_t c = 0; c < signal.size(); ++c)
            for (size_t i = 0; i < (size_t) numFrames; ++i)
                ASSERT_EQ (read[c][i], signal[c][i]) << "own reader, frame " << (int) i << " channel " << (int) c;
    }

    // sndfile-info and ffprobe describe the stream as written.
    void expectToolsDescribe (const juce::File& file, const SampleFormatCase& format, const LayoutCase& layout,
                              double sampleRate, int numFrames)
    {
        const auto info = runTool ({ "sndfile-info", file.getFullPathName() });
        ASSERT_TRUE (info.started);
        ASSERT_EQ (info.exitCode, 0u) << info.output;
        // sndfile-info's sample rate, channel count, bit width and frame count are each compared
        // with what was written.
        EXPECT_EQ (fieldOf (info.output, "Sample Rate").getIntValue(), (int) sampleRate) << info.output;
        EXPECT_EQ (fieldOf (info.output, "Channels").getIntValue(), layout.numChannels) << info.output;
        EXPECT_EQ (fieldOf (info.output, "Bit Width").getIntValue(), format.bits) << info.output;
        EXPECT_EQ (fieldOf (info.output, "Frames").getLargeIntValue(), (int64) numFrames) << info.output;

        const auto formatTag = fieldOf (info.output, "Format");

        if (layout.extensible)
        {
            // An extensible file's format tag shows as 0xFFFE; the channel mask and valid bits
            // lines are checked only in that case.
            EXPECT_TRUE (formatTag.startsWith ("0xFFFE")) << info.output;
            // The mask is compared up to its first space, in hex with upper-case digits, so 0x3f
            // must show as "0x3F".
            EXPECT_EQ (fieldOf (info.output, "Channel Mask").upToFirstOccurrenceOf (" ", false, false),
                       "0x" + juce::String::toHexString ((int) layout.channelMask).toUpperCase()) << info.output;
            EXPECT_EQ (fieldOf (info.output, "Valid Bits").getIntValue(), format.bits) << info.output;
        }
        else
        {
            // The trailing space stops "0x1" from matching a longer tag that begins with the same
            // digits.
            EXPECT_TRUE (formatTag.startsWith (format.isFloat ? "0x3 " : "0x1 ")) << info.output;
        }

        // Any mention of an error fails the test, even when every field above reads right.
        EXPECT_FALSE (info.output.containsIgnoreCase ("error")) << info.output;

        // Prints one stream's fields as bare key=value lines without section wrappers, the form
        // ffprobeValue parses.
        const auto probe = runTool ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=codec_name,sample_rate,channels,bits_per_sample,duration_ts,channel_layout",
                                      "-of", "default=noprint_wrappers=1", file.getFullPathName() });
        ASSERT_TRUE (probe.started);
        ASSERT_EQ (probe.exitCode, 0u) << probe.output;
        EXPECT_EQ (ffprobeValue (probe.output, "codec_name"), juce::String (format.ffprobeCodec)) << probe.output;
        EXPECT_EQ (ffprobeValue (probe.output, "sample_rate").getIntValue(), (int) sampleRate) << probe.output;
        EXPECT_EQ (ffprobeValue (probe.output, "channels").getIntValue(), layout.numChannels) << probe.output;
        EXPECT_EQ (ffprobeValue (probe.output, "bits_per_sample").getIntValue(), format.bits) << probe.output;
        // duration_ts is compared with the number of frames written.
        EXPECT_EQ (ffprobeValue (probe.output, "duration_ts").getLargeIntValue(), (int64) numFrames) << probe.output;

        // The layout name is checked only for the extensible cases, where the channel mask decides
        // it.
        if (layout.ffprobeLayout != nullptr)
        {
            EXPECT_EQ (ffprobeValue (probe.output, "channel_layout"), juce::String (layout.ffprobeLayout)) << probe.output;
        }
    }

    // The "fmt " chunk's fields, checked against what the writer was asked for.
    void expectFormatChunk (const juce::MemoryBlock& bytes, size_t fmtOffset, bool extensible, const SampleFormatCase& format,
                            int numChannels, double sampleRate, uint32 channelMask)
    {
        const auto content = fmtOffset + 8;
        // Bytes per frame. For example, int24 stereo gives 6, and a byte rate of 96000 * 6 =
        // 576000 at 96000 Hz.
        const auto blockAlign = (uint32) (numChannels * bytesPerSample (format));

        EXPECT_EQ (idAt (bytes, fmtOffset), "fmt ");
        // The content is 16 bytes in the plain form and 40 in the extensible one: the 16 plus a
        // 2-byte extension size and 22 extension bytes.
        EXPECT_EQ (u32At (bytes, fmtOffset + 4), extensible ? 40u : 16u);
        // The tag is 0xfffe for the extensible form; otherwise it is 3 for float and 1 for integer
        // PCM.
        EXPECT_EQ (u16At (bytes, content), extensible ? 0xfffeu : (format.isFloat ? 3u : 1u));
        EXPECT_EQ (u16At (bytes, content + 2), (uint16) numChannels);
        EXPECT_EQ (u32At (bytes, content + 4), (uint32) sampleRate);
        // The byte rate is the sample rate times the frame size.
        EXPECT_EQ (u32At (bytes, content + 8), (uint32) sampleRate * blockAlign);
        EXPECT_EQ (u16At (bytes, content + 12), (uint16) blockAlign);
        EXPECT_EQ (u16At (bytes, content + 14), (uint16) format.bits);

        if (extensible)
        {
            static const uint8 guidTail[] { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

            // The 22 extension bytes hold the valid bits, the channel mask and the 16-byte
            // sub-format GUID.
            EXPECT_EQ (u16At (bytes, content + 16), 22u);
            EXPECT_EQ (u16At (bytes, content + 18), (uint16) format.bits) << "valid bits";
            EXPECT_EQ (u32At (bytes, content + 20), channelMask) << "channel mask";
            // The GUID's first two bytes hold the same 1 or 3 as a plain format tag. Its other 14
            // bytes are compared with the fixed tail above.
            EXPECT_EQ (u16At (bytes, content + 24), format.isFloat ? 3u : 1u) << "sub-format";
            EXPECT_EQ (std::memcmp (static_cast<const uint8*> (bytes.getData()) + content + 26, guidTail, sizeof (guidTail)), 0)
                << "sub-format GUID";
        }
    }

    // A RIFF file without metadata: JUNK at 12, fmt at 48 or 72, data at 96,
    // the sizes consistent, an odd data chunk followed by a zero pad byte.
    void expectPlainRiffLayout (const juce::MemoryBlock& bytes, const SampleFormatCase& format, const LayoutCase& layout,
                                double sampleRate, uint64 expectedDataBytes)
    {
        const auto chunks = chunksOf (bytes);
        // The pad is 1 only for an odd data size, such as 4801 frames of one byte each.
        const auto pad = (size_t) (expectedDataBytes & 1);

        EXPECT_EQ (idAt (bytes, 0), "RIFF");
        // The RIFF size counts everything after its own 8-byte header.
        EXPECT_EQ ((uint64) u32At (bytes, 4), (uint64) bytes.getSize() - 8) << "RIFF size";
        EXPECT_EQ (idAt (bytes, 8), "WAVE");
        // The header here is always 104 bytes. For example, int8 mono with 4801 frames gives 104 +
        // 4801 + 1 = 4906.
        EXPECT_EQ (bytes.getSize(), (size_t) (104 + expectedDataBytes) + pad) << describe (chunks);
        ASSERT_EQ (chunks.size(), 3u) << describe (chunks);
        EXPECT_EQ (chunks[0].id, "JUNK");
        EXPECT_EQ (chunks[0].offset, 12u);
        // JUNK takes up the room that the extensible fmt needs. With 52 bytes of content, the
        // plain fmt starts at 72; with 28 bytes, the extensible fmt starts at 48. Either way, fmt
        // ends at 96.
        EXPECT_EQ (chunks[1].offset, layout.extensible ? 48u : 72u) << describe (chunks);
        expectFormatChunk (bytes, chunks[1].offset, layout.extensible, format, layout.numChannels, sampleRate, layout.channelMask);
        EXPECT_EQ (chunks[2].id, "data");
        EXPECT_EQ (chunks[2].offset, 96u);
        // The data size in the header must match the bytes expected. Samples start at 104.
        EXPECT_EQ (chunks[2].size, expectedDataBytes);

        if (pad != 0)
        {
            // That pad byte must be zero.
            EXPECT_EQ (bytes[bytes.getSize() - 1], 0) << "pad byte after an odd data chunk";
        }
    }

    //==============================================================================
    // Output streams for the RF64 and failure tests.

    // What a HeaderKeepingStream saw; outlives the stream, which the writer deletes.
    struct KeptHeader
    {
        // The first bytes written at each kept position, as many as the stream was asked to keep.
        juce::MemoryBlock head;
        // The largest position reached, which is the length the file would have.
        int64 size = 0;
        bool flushed = false;
    };

    // Keeps the first bytes of what is written and only counts the rest, so
    // that a writer can be driven past 4 GiB without using the disk.
    class HeaderKeepingStream final : public juce::OutputStream
    {
    public:
        HeaderKeepingStream (KeptHeader& resultToFill, size_t bytesToKeep)
            : result (resultToFill)
        {
            // The buffer starts zero-filled, so kept bytes that were never written read as zero.
            result.head.setSize (bytesToKeep, true);
        }

        // Only records that flush was called; no bytes go anywhere.
        void flush() override                           { result.flushed = true; }
        int64 getPosition() override                     { return position; }

        bool setPosition (int64 newPosition) override
        {
            // Negative positions are refused. Any other position is accepted, including one past
            // the current end.
            if (newPosition < 0)
                return false;

            position = newPosition;
            return true;
        }

        bool write (const void* data, size_t numBytes) override
        {
            // Copies only the part of a write that falls inside the kept head. A header rewrite at
            // 0 replaces the kept header, while writes beyond the head only advance the position.
            const auto keep = (int64) result.head.getSize();

            if (position < keep)
                result.head.copyFrom (data, (int) position, (size_t) juce::jmin ((int64) numBytes, keep - position));

            position += (int64) numBytes;
            // Seeking back to rewrite the header does not shrink the recorded size, which stays
            // the highest position reached.
            result.size = juce::jmax (result.size, position);
            // Every write reports success, so the writer never sees a failure from this stream.
            return true;
        }

    private:
        KeptHeader& result;
        int64 position = 0;
    };

    // What a LimitedFileStream saw.
    struct LimitReport
    {
        // Stays -1 until a write is refused.
        int64 firstRefusedAt = -1; ///< the position of the first write that was refused
        int64 acceptedEnd = 0;     ///< the end of the bytes that reached the file
    };

    // A file stream on a device that fills up: writes that would pass the limit
    // fail, either without writing anything or after writing up to the limit.
    class LimitedFileStream final : public juce::OutputStream
    {
    public:
        // Wraps a real file stream and owns it. The limit is an absolute file position, header
        // included.
        LimitedFileStream (std::unique_ptr<juce::FileOutputStream> fileStream, int64 limitBytes, bool writesPartially, LimitReport& reportToFill)
            : file (std::move (fileStream)), limit (limitBytes), partial (writesPartially), report (reportToFill)
        {
        }

        // Flushing and positioning go straight to the file.
        void flush() override                           { file->flush(); }
        int64 getPosition() override                     { return file->getPosition(); }
        bool setPosition (int64 newPosition) override    { return file->setPosition (newPosition); }

        bool write (const void* data, size_t numBytes) override
        {
            const auto position = file->getPosition();

            // A write that ends at or before the limit goes through in full. With limit 40107,
            // 4000 bytes at 36104 end at 40104 and pass; the next 4000 bytes, at 40104, would end
            // at 44104 and are refused.
            if (position + (int64) numBytes <= limit)
            {
                const auto ok = file->write (data, numBytes);
                // acceptedEnd is the furthest position that bytes actually reached.
                report.acceptedEnd = juce::jmax (report.acceptedEnd, file->getPosition());
                return ok;
            }

            // Only the first refusal's position is recorded.
            if (report.firstRefusedAt < 0)
                report.firstRefusedAt = position;

            // In partial mode, bytes up to the limit still reach the file before the failure is
            // reported. With limit 36114 and a 12288-byte write at 24680, the first 11434 bytes
            // are written.
            if (partial && position < limit)
            {
                file->write (data, (size_t) (limit - position));
                report.acceptedEnd = juce::jmax (report.acceptedEnd, file->getPosition());
            }

            // Any write that passes the limit fails, whatever part of it was written.
            return false;
        }

    private:
        std::unique_ptr<juce::FileOutputStream> file;
        int64 limit;
        bool partial;
        LimitReport& report;
    };

    //==============================================================================
    struct SampleCase
    {
        SampleFormatCase format;
        LayoutCase layout;
    };

    std::vector<SampleCase> allSampleCases()
    {
        std::vector<SampleCase> cases;

        // Every format with every layout: 5 × 5 = 25 cases.
        for (const auto& format : sampleFormats)
            for (const auto& layout : layouts)
                cases.push_back ({ format, layout });

        return cases;
    }

    // googletest prints a parameter through this overload, which argument-dependent lookup finds
    // in this namespace, so failures name the format and layout.
    void PrintTo (const SampleCase& testCase, std::ostream* os)
    {
        *os << testCase.format.name << " " << testCase.layout.name;
    }

    class WavWriterSamples : public testing::TestWithParam<SampleCase>
    {
    };
}

//==============================================================================
// Every depth and channel count: the layout is the promised one, and ffmpeg,
// sox and the program's reader decode exactly the samples written.
TEST_P (WavWriterSamples, IndependentToolsDecodeExactlyWhatWasWritten)
{
    // Skips the test unless all four tools are present.
    for (const auto* tool : { "ffmpeg", "ffprobe", "sox", "sndfile-info" })
        WAVEBAY_SKIP_WITHOUT_TOOL (tool);

    const auto& format = GetParam().format;
    const auto& layout = GetParam().layout;
    constexpr int numFrames = 4801; // odd: with one byte per frame the data chunk needs its pad byte
    const auto signal = makeSignal (format, layout.numChannels, numFrames);

    wavebay::test::TemporaryFolder folder;
    const auto file = folder.getChildFile ("written.wav");

    {
        // The writer lives in this block. The file is loaded only after the writer is destroyed at
        // the block's end.
        auto writer = createWriter (file.createOutputStream(), format.sampleRate, layout, format, {});
        ASSERT_NE (writer, nullptr);

        // Writes in blocks of 1000 frames, five calls in all, and each must succeed.
        for (const auto ok : writeSignal (*writer, signal, 0, numFrames, 1000))
            ASSERT_TRUE (ok);
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The data bytes are frames times frame size; for example, int24 with 5.1 gives 4801 × 6 × 3 =
    // 86418.
    expectPlainRiffLayout (bytes, format, layout, format.sampleRate,
                           (uint64) numFrames * (uint64) (layout.numChannels * bytesPerSample (format)));

    // ffmpeg and sox each decode into the same scratch folder, under different file names.
    expectFfmpegDecodes (file, folder.get(), format, signal, numFrames);
    expectSoxDecodes (file, folder.get(), format, signal, numFrames);
    expectOwnReaderDecodes (file, signal, numFrames);
    expectToolsDescribe (file, format, layout, format.sampleRate, numFrames);
}

// Each test is named by format and layout, for example int24_surround51.
INSTANTIATE_TEST_SUITE_P (AllDepthsAndLayouts, WavWriterSamples, testing::ValuesIn (allSampleCases()),
                          [] (const testing::TestParamInfo<SampleCase>& paramInfo)
                          {
                              return std::string (paramInfo.param.format.name) + "_" + paramInfo.param.layout.name;
                          });

//==============================================================================
namespace
{
    // Every metadata field the writer carries, with a 64-bit time reference and
    // text that is not ASCII.
    juce::StringPairArray fullMetadata()
    {
        juce::StringPairArray m;
        // Non-ASCII text is given as UTF-8, so the writer's text encoding is exercised.
        m.set (Keys::bwavDescription, juce::CharPointer_UTF8 ("Interview, take 3 \xe2\x80\x94 Z\xc3\xbcrich"));
        m.set (Keys::bwavOriginator, "Varnix Wavebay");
        m.set (Keys::bwavOriginatorRef, "VWB0001REF20240517");
        m.set (Keys::bwavOriginationDate, "2024-05-17");
        m.set (Keys::bwavOriginationTime, "13:45:09");
        m.set (Keys::bwavTimeReference, "6000000000"); // above 2^32
        // Two coding history lines, each ended by CR LF.
        m.set (Keys::bwavCodingHistory, "A=PCM,F=48000,W=24,M=stereo,T=Varnix Wavebay\r\nA=PCM,F=48000,W=24,M=stereo,T=edit\r\n");

        m.set ("INAM", juce::CharPointer_UTF8 ("Night Recording \xe2\x99\xaa \xc3\x85re"));
        m.set ("IART", juce::CharPointer_UTF8 ("Ana N\xc3\xba\xc3\xb1\x65z"));
        m.set ("ICMT", "Recorded on the roof, wind screen on");
        m.set ("ICOP", juce::CharPointer_UTF8 ("\xc2\xa9 2024 Varnix"));
        m.set ("ICRD", "2024-05-17");
        m.set ("ISRC", "USRC17607839");
        // The same ISRC is set under the long key as well; the axml check below looks for this
        // value.
        m.set (Keys::isrcLong, "USRC17607839");

        // Cue points and their labels share identifiers, so labels 1 and 2 name points 1 and 2.
        m.set (Keys::numCuePoints, "2");
        m.set ("Cue0Identifier", "1");
        m.set ("Cue0Offset", "1000");
        m.set ("Cue1Identifier", "2");
        m.set ("Cue1Offset", "24000");
        m.set (Keys::numCueLabels, "2");
        m.set ("CueLabel0Identifier", "1");
        m.set ("CueLabel0Text", "Start");
        m.set ("CueLabel1Identifier", "2");
        m.set ("CueLabel1Text", juce::CharPointer_UTF8 ("Chorus \xc3\xa9t\xc3\xa9"));

        // The unity note and two loops for the smpl chunk; loop bounds are frame positions.
        m.set ("MidiUnityNote", "62");
        m.set (Keys::numSampleLoops, "2");
        m.set ("Loop0Identifier", "0");
        m.set ("Loop0Type", "0");
        m.set ("Loop0Start", "4800");
        m.set ("Loop0End", "9599");
        m.set ("Loop0PlayCount", "0");
        m.set ("Loop1Identifier", "1");
        m.set ("Loop1Type", "1");
        m.set ("Loop1Start", "12000");
        m.set ("Loop1End", "23999");
        m.set ("Loop1PlayCount", "3");

        // The acid fields, all as text; three of the flag keys are set to 1.
        m.set ("acid one shot", "0");
        m.set ("acid root set", "1");
        m.set ("acid root note", "57");
        m.set ("acid stretch", "1");
        m.set ("acid disk based", "0");
        m.set ("acidizer flag", "1");
        m.set ("acid beats", "16");
        m.set ("acid tempo", "128.5");
        m.set ("acid numerator", "4");
        m.set ("acid denominator", "4");
        return m;
    }

    juce::String tagOf (const juce::var& json, const char* key)
    {
        // Reads format.tags.key from ffprobe's JSON; a missing key gives an empty string.
        return json["format"]["tags"].getProperty (key, {}).toString();
    }
}

// All metadata chunks: laid out in order after the 96-byte header, reported by
// sndfile-info, ffprobe and mediainfo, and every key read back by our reader.
TEST (WavWriterMetadata, EveryChunkReachesIndependentToolsAndRoundTrips)
{
    // Skips the test unless all three tools are present.
    for (const auto* tool : { "ffprobe", "sndfile-info", "mediainfo" })
        WAVEBAY_SKIP_WITHOUT_TOOL (tool);

    const auto metadata = fullMetadata();
    const SampleFormatCase format { "int24", 24, 0, false, 48000.0, "pcm_s24le" };
    const LayoutCase stereo { "stereo", 2, false, false, 0, nullptr };
    constexpr int numFrames = 48000;
    // 48000 frames of 24-bit stereo, one second at 48000 Hz, or 288000 data bytes.
    const auto signal = makeSignal (format, 2, numFrames);

    wavebay::test::TemporaryFolder folder;
    const auto file = folder.getChildFile ("tagged.wav");

    {
        // As in the sample test, the file is complete once the block ends and the writer is
        // destroyed.
        auto writer = createWriter (file.createOutputStream(), format.sampleRate, stereo, format, metadata);
        ASSERT_NE (writer, nullptr);

        for (const auto ok : writeSignal (*writer, signal, 0, numFrames, 4096))
            ASSERT_TRUE (ok);
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto chunks = chunksOf (bytes);

    // The chunks in their order, each where the previous one ends.
    {
        juce::StringArray ids;

        for (const auto& c : chunks)
            ids.add (c.id);

        // The whole sequence of ids must match; describe shows the offsets and sizes when it does
        // not.
        EXPECT_EQ (ids.joinIntoString (","), "JUNK,fmt ,bext,axml,smpl,cue ,LIST,LIST,acid,data") << describe (chunks);
        ASSERT_GE (chunks.size(), 3u);
        // Metadata does not move the plain header: fmt stays at 72 and the chunk after it, bext,
        // starts at 96.
        EXPECT_EQ (chunks[1].offset, 72u);
        EXPECT_EQ (chunks[2].offset, 96u);
        EXPECT_EQ (idAt (bytes, 0), "RIFF");
        EXPECT_EQ ((uint64) u32At (bytes, 4), (uint64) bytes.getSize() - 8);
        // The last chunk is data: 48000 frames × 6 bytes = 288000.
        EXPECT_EQ (chunks.back().size, (uint64) numFrames * 6);
        // The data chunk ends exactly at the end of the file, with no pad since 288000 is even.
        EXPECT_EQ (chunks.back().offset + 8 + (size_t) chunks.back().size, bytes.getSize());
    }

    // Finds the n-th chunk with the given id; as in fieldOf, the counter only drops on matching
    // ids. It returns a pointer into chunks, which outlives every use below.
    const auto findChunk = [&chunks] (const juce::String& id, int occurrence = 0) -> const Chunk*
    {
        for (const auto& c : chunks)
            if (c.id == id && occurrence-- == 0)
                return &c;

        return nullptr;
    };

    // bext: fixed fields at their offsets, version 0, zero UMID and reserved
    // bytes, the coding history at 602 with its zero, the size a multiple of 4.
    if (const auto* bext = findChunk ("bext"))
    {
        const auto at = bext->offset + 8;
        // Reads a fixed-width text field of the bext content through the program's own text
        // decoding.
        const auto text = [&] (size_t offset, size_t length)
        {
            return juce::mod::WavMetadata::textFromChunk (static_cast<const char*> (bytes.getData()) + at + offset, length);
        };
        const juce::String history = metadata[Keys::bwavCodingHistory];
        const auto historyBytes = (size_t) history.getNumBytesAsUTF8();

        // The text fields start at 0, 256, 288, 320 and 330, with widths 256, 32, 32, 10 and 8.
        EXPECT_EQ (text (0, 256), metadata[Keys::bwavDescription]);
        EXPECT_EQ (text (256, 32), metadata[Keys::bwavOriginator]);
        EXPECT_EQ (text (288, 32), metadata[Keys::bwavOriginatorRef]);
        EXPECT_EQ (text (320, 10), metadata[Keys::bwavOriginationDate]);
        EXPECT_EQ (text (330, 8), metadata[Keys::bwavOriginationTime]);
        // The 64-bit time reference at 338 keeps a value above 2^32 whole.
        EXPECT_EQ (u64At (bytes, at + 338), (uint64) 6000000000);
        EXPECT_EQ (u16At (bytes, at + 346), 0u) << "version";
        // Bytes 348 to 601 must all be zero.
        EXPECT_TRUE (allZero (bytes, at + 348, at + 602)) << "UMID and reserved bytes";
        // The history runs from 602 to the end of the chunk, including its zero and any padding.
        EXPECT_EQ (text (602, (size_t) bext->size - 602), history);
        // historyBytes is the UTF-8 length, here 46 + 36 = 82, so the terminating zero must sit at
        // 684.
        EXPECT_EQ (bytes[at + 602 + historyBytes], 0) << "coding history's terminating zero";
        // The content is 602 bytes plus the history plus its zero, rounded up to a multiple of 4:
        // 602 + 82 + 1 = 685 becomes 688.
        EXPECT_EQ (bext->size, (uint64) ((602 + historyBytes + 1 + 3) / 4 * 4));
    }
    else
    {
        ADD_FAILURE() << "no bext chunk: " << describe (chunks);
    }

    // smpl: unity note and both loops.
    if (const auto* smpl = findChunk ("smpl"))
    {
        const auto at = smpl->offset + 8;
        // 36 bytes of fixed fields plus 24 per loop, so 84.
        EXPECT_EQ (smpl->size, 36u + 2 * 24u);
        // The unity note sits at 12 and the loop count at 28.
        EXPECT_EQ (u32At (bytes, at + 12), 62u) << "unity note";
        EXPECT_EQ (u32At (bytes, at + 28), 2u) << "loops";
        // Loop records start at 36 and take 24 bytes each: type at +4, start at +8, end at +12 and
        // play count at +20. The second record starts at 60.
        EXPECT_EQ (u32At (bytes, at + 36 + 4), 0u);
        EXPECT_EQ (u32At (bytes, at + 36 + 8), 4800u);
        EXPECT_EQ (u32At (bytes, at + 36 + 12), 9599u);
        EXPECT_EQ (u32At (bytes, at + 60 + 0), 1u);
        EXPECT_EQ (u32At (bytes, at + 60 + 4), 1u);
        EXPECT_EQ (u32At (bytes, at + 60 + 8), 12000u);
        EXPECT_EQ (u32At (bytes, at + 60 + 12), 23999u);
        EXPECT_EQ (u32At (bytes, at + 60 + 20), 3u) << "play count";
    }
    else
    {
        ADD_FAILURE() << "no smpl chunk: " << describe (chunks);
    }

    // cue: two points in the data chunk.
    if (const auto* cue = findChunk ("cue "))
    {
        const auto at = cue->offset + 8;
        // A 4-byte count plus 24 bytes per point, so 52.
        EXPECT_EQ (cue->size, 4u + 2 * 24u);
        EXPECT_EQ (u32At (bytes, at), 2u);
        EXPECT_EQ (u32At (bytes, at + 4), 1u);
        // Each point names, at +8, the chunk it points into, and holds its sample offset at +20.
        // The second point starts at 28.
        EXPECT_EQ (idAt (bytes, at + 4 + 8), "data");
        EXPECT_EQ (u32At (bytes, at + 4 + 20), 1000u);
        EXPECT_EQ (u32At (bytes, at + 28), 2u);
        EXPECT_EQ (u32At (bytes, at + 28 + 20), 24000u);
    }
    else
    {
        ADD_FAILURE() << "no cue chunk: " << describe (chunks);
    }

    // The LIST chunks: first the labels, then the INFO list.
    if (const auto* adtl = findChunk ("LIST", 0))
    {
        // A missing LIST adds no failure here; the chunk order check above already fails in that
        // case.
        EXPECT_EQ (idAt (bytes, adtl->offset + 8), "adtl");
    }

    if (const auto* info = findChunk ("LIST", 1))
    {
        EXPECT_EQ (idAt (bytes, info->offset + 8), "INFO");
    }

    // acid: flags, root note, beats, metre, tempo.
    if (const auto* acid = findChunk ("acid"))
    {
        const auto at = acid->offset + 8;
        float tempo = 0.0f;
        // The tempo is a 32-bit float at 20, read through its bit pattern.
        const auto tempoBits = u32At (bytes, at + 20);
        std::memcpy (&tempo, &tempoBits, sizeof (tempo));

        EXPECT_EQ (acid->size, 24u);
        // The three flags set to 1 in the metadata, root set, stretch and acidizer flag, give bits
        // 0x02, 0x04 and 0x10. One shot and disk based stay clear.
        EXPECT_EQ (u32At (bytes, at), 0x02u | 0x04u | 0x10u);
        // The root note is 57, stored as 16 bits at 4; beats sit at 12, and the two metre values
        // at 16 and 18.
        EXPECT_EQ (u16At (bytes, at + 4), 57u);
        EXPECT_EQ (u32At (bytes, at + 12), 16u);
        EXPECT_EQ (u16At (bytes, at + 16), 4u);
        EXPECT_EQ (u16At (bytes, at + 18), 4u);
        // 128.5 is exact in a float, so an exact comparison holds.
        EXPECT_EQ (tempo, 128.5f);
    }
    else
    {
        ADD_FAILURE() << "no acid chunk: " << describe (chunks);
    }

    // axml: an EBU core document carrying the ISRC.
    if (const auto* axml = findChunk ("axml"))
    {
        const auto document = juce::mod::WavMetadata::textFromChunk (static_cast<const char*> (bytes.getData()) + axml->offset + 8,
                                                                     (size_t) axml->size);
        EXPECT_TRUE (document.contains ("<dc:identifier>ISRC:USRC17607839</dc:identifier>")) << document;
        // The document must also parse as XML, not merely contain the identifier.
        EXPECT_NE (juce::parseXML (document), nullptr) << document;
    }
    else
    {
        ADD_FAILURE() << "no axml chunk: " << describe (chunks);
    }

    // sndfile-info: the broadcast extension...
    const auto broadcast = runTool ({ "sndfile-info", "--broadcast", file.getFullPathName() });
    // --broadcast makes sndfile-info print the bext fields.
    ASSERT_TRUE (broadcast.started);
    EXPECT_EQ (broadcast.exitCode, 0u) << broadcast.output;
    EXPECT_EQ (fieldOf (broadcast.output, "Description"), metadata[Keys::bwavDescription]) << broadcast.output;
    EXPECT_EQ (fieldOf (broadcast.output, "Originator"), metadata[Keys::bwavOriginator]) << broadcast.output;
    EXPECT_EQ (fieldOf (broadcast.output, "Origination ref"), metadata[Keys::bwavOriginatorRef]) << broadcast.output;
    EXPECT_EQ (fieldOf (broadcast.output, "Origination date"), metadata[Keys::bwavOriginationDate]) << broadcast.output;
    EXPECT_EQ (fieldOf (broadcast.output, "Origination time"), metadata[Keys::bwavOriginationTime]) << broadcast.output;
    // 6000000000 is 0x165a0bc00. The trailing space stops a longer hex number from matching, and
    // the text after it is not compared.
    EXPECT_TRUE (fieldOf (broadcast.output, "Time ref").startsWithIgnoreCase ("0x165a0bc00 ")) << broadcast.output;
    // Each coding history line is looked for anywhere in the output, without its line ends.
    EXPECT_TRUE (broadcast.output.contains ("A=PCM,F=48000,W=24,M=stereo,T=Varnix Wavebay")) << broadcast.output;
    EXPECT_TRUE (broadcast.output.contains ("A=PCM,F=48000,W=24,M=stereo,T=edit")) << broadcast.output;

    // ...and its chunk log: INFO texts, cue points, loops, acid.
    const auto log = runTool ({ "sndfile-info", file.getFullPathName() });
    ASSERT_TRUE (log.started);
    EXPECT_EQ (log.exitCode, 0u) << log.output;

    // The INFO texts are compared with the exact strings that were set, non-ASCII ones included.
    for (const auto* id : { "INAM", "IART", "ICMT", "ICOP", "ICRD", "ISRC" })
        EXPECT_EQ (fieldOf (log.output, id), metadata[id]) << id << "\n" << log.output;

    EXPECT_EQ (fieldOf (log.output, "Frames").getIntValue(), numFrames) << log.output;
    // The first "Count" line is the cue point count.
    EXPECT_EQ (fieldOf (log.output, "Count").getIntValue(), 2) << "cue points\n" << log.output;
    EXPECT_EQ (fieldOf (log.output, "Loop Count").getIntValue(), 2) << log.output;
    EXPECT_EQ (fieldOf (log.output, "Midi Note").getIntValue(), 62) << log.output;
    // Label lines put the identifier and the text after the first colon, as "1 : Start".
    EXPECT_EQ (fieldOf (log.output, "labl", 0), "1 : Start") << log.output;
    EXPECT_EQ (fieldOf (log.output, "labl", 1), "2 : " + metadata["CueLabel1Text"]) << log.output;
    // The root note is shown in hex; 0x39 is 57.
    EXPECT_EQ (fieldOf (log.output, "Root note"), "0x39") << log.output;
    EXPECT_EQ (fieldOf (log.output, "Beats"), "16") << log.output;
    EXPECT_EQ (fieldOf (log.output, "Meter"), "4/4") << log.output;
    EXPECT_EQ (fieldOf (log.output, "Tempo").getFloatValue(), 128.5f) << log.output;

    // Its loop and cue point lines, compared without their column padding.
    const auto compactLog = log.output.removeCharacters (" ");

    for (const auto* line : { "CueID:0Type:0Start:4800End:9599Fraction:0Count:0",
                              "CueID:1Type:1Start:12000End:23999Fraction:0Count:3",
                              "CueID:1Pos:0Chunk:dataChkStart:0BlkStart:0Offset:1000",
                              "CueID:2Pos:1Chunk:dataChkStart:0BlkStart:0Offset:24000" })
    {
        EXPECT_TRUE (compactLog.contains (line)) << line << "\n" << log.output;
    }

    // libsndfile knows every chunk but axml.
    EXPECT_FALSE (log.output.containsIgnoreCase ("error")) << log.output;
    // No other line may mention "unknown" or start with "***"; only a line starting "*** axml :"
    // is let through.
    for (const auto& line : juce::StringArray::fromLines (log.output))
    {
        if (! line.startsWith ("*** axml :"))
        {
            EXPECT_FALSE (line.containsIgnoreCase ("unknown") || line.startsWith ("***")) << line << "\n" << log.output;
        }
    }

    // ffprobe's tags (its "comment" and "date" come from INFO, which follows bext).
    const auto probe = runTool ({ "ffprobe", "-v", "error", "-show_format", "-of", "json", file.getFullPathName() });
    ASSERT_TRUE (probe.started);
    ASSERT_EQ (probe.exitCode, 0u) << probe.output;
    // JSON::parse gives a var, from which tagOf takes format.tags.
    const auto json = juce::JSON::parse (probe.output);
    EXPECT_EQ (tagOf (json, "encoded_by"), metadata[Keys::bwavOriginator]) << probe.output;
    EXPECT_EQ (tagOf (json, "originator_reference"), metadata[Keys::bwavOriginatorRef]) << probe.output;
    // The time reference comes back as a decimal string above 2^32.
    EXPECT_EQ (tagOf (json, "time_reference"), "6000000000") << probe.output;
    EXPECT_EQ (tagOf (json, "coding_history"), metadata[Keys::bwavCodingHistory]) << probe.output;
    EXPECT_EQ (tagOf (json, "title"), metadata["INAM"]) << probe.output;
    EXPECT_EQ (tagOf (json, "artist"), metadata["IART"]) << probe.output;
    EXPECT_EQ (tagOf (json, "comment"), metadata["ICMT"]) << probe.output;
    EXPECT_EQ (tagOf (json, "copyright"), metadata["ICOP"]) << probe.output;
    EXPECT_EQ (tagOf (json, "date"), metadata["ICRD"]) << probe.output;
    EXPECT_EQ (tagOf (json, "ISRC"), metadata["ISRC"]) << probe.output;

    // mediainfo, for the fields it shows (it reads the texts as Latin-1, so only ASCII ones).
    const auto media = runTool ({ "mediainfo", file.getFullPathName() });
    ASSERT_TRUE (media.started);
    EXPECT_EQ (media.exitCode, 0u) << media.output;
    EXPECT_EQ (fieldOf (media.output, "Producer"), metadata[Keys::bwavOriginator]) << media.output;
    EXPECT_EQ (fieldOf (media.output, "Producer_Reference"), metadata[Keys::bwavOriginatorRef]) << media.output;
    // mediainfo joins the origination date and time into one field.
    EXPECT_EQ (fieldOf (media.output, "Encoded date"), "2024-05-17 13:45:09") << media.output;
    EXPECT_EQ (fieldOf (media.output, "Comment"), metadata["ICMT"]) << media.output;
    // The bit depth, in mediainfo's own wording.
    EXPECT_EQ (fieldOf (media.output, "Bit depth"), "24 bits") << media.output;

    // Our reader: every key written comes back with its value, and the samples.
    juce::mod::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    // Every key that was set must be read back with the same text.
    for (const auto& key : metadata.getAllKeys())
    {
        if (key == "acid tempo")
        {
            // The tempo is compared as a number, so another text form of 128.5 still passes.
            EXPECT_EQ (reader->metadataValues[key].getFloatValue(), 128.5f);
        }
        else
            EXPECT_EQ (reader->metadataValues[key], metadata[key]) << "key '" << key << "'";
    }

    // The samples are read again, through a second reader.
    expectOwnReaderDecodes (file, signal, numFrames);
}

//==============================================================================
namespace
{
    struct BextFieldCase
    {
        const char* key;
        const char* value;
        const char* sndfileLabel; ///< the line of sndfile-info --broadcast that shows it
        const char* sndfileValue;
    };

    // Each case sets one field. The time reference 4294967297 is 2^32 + 1, which sndfile-info
    // shows as 0x100000001, and 4294967297 / 48000 = 89478.485354 seconds at this file's rate. The
    // coding history shows without its CR LF.
    const BextFieldCase bextFields[] {
        { Keys::bwavDescription, "Only a description", "Description", "Only a description" },
        { Keys::bwavOriginator, "Only an originator", "Originator", "Only an originator" },
        { Keys::bwavOriginatorRef, "ONLYAREFERENCE0001", "Origination ref", "ONLYAREFERENCE0001" },
        { Keys::bwavOriginationDate, "2023-12-31", "Origination date", "2023-12-31" },
        { Keys::bwavOriginationTime, "23:59:59", "Origination time", "23:59:59" },
        { Keys::bwavTimeReference, "4294967297", "Time ref", "0x100000001 (89478.485354 seconds)" },
        { Keys::bwavCodingHistory, "A=PCM,F=48000,W=16,M=mono,T=only\r\n", "Coding history", "A=PCM,F=48000,W=16,M=mono,T=only" },
    };

    class WavWriterBextField : public testing::TestWithParam<BextFieldCase>
    {
    };

    void PrintTo (const BextFieldCase& testCase, std::ostream* os)
    {
        *os << testCase.key;
    }
}

// A single broadcast field is enough for a bext chunk; the metadata also
// brings the default smpl chunk (60 bytes, unity note 60, no loops).
TEST_P (WavWriterBextField, EachFieldAloneIsKept)
{
    // Only sndfile-info is needed here.
    WAVEBAY_SKIP_WITHOUT_TOOL ("sndfile-info");

    const auto& testCase = GetParam();
    const SampleFormatCase format { "int16", 16, 0, false, 48000.0, "pcm_s16le" };
    const LayoutCase mono { "mono", 1, false, false, 0, nullptr };
    juce::StringPairArray metadata;
    metadata.set (testCase.key, testCase.value);
    // 1000 frames of 16-bit mono, written in a single call.
    const auto signal = makeSignal (format, 1, 1000);

    wavebay::test::TemporaryFolder folder;
    const auto file = folder.getChildFile ("one-field.wav");

    {
        auto writer = createWriter (file.createOutputStream(), format.sampleRate, mono, format, metadata);
        ASSERT_NE (writer, nullptr);
        // A single block of 1000 frames gives one result, which must be true.
        ASSERT_TRUE (writeSignal (*writer, signal, 0, 1000, 1000).front());
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto chunks = chunksOf (bytes);
    juce::StringArray ids;

    for (const auto& c : chunks)
        ids.add (c.id);

    // The one field gives a bext chunk and nothing else: no invented sampler chunk.
    EXPECT_EQ (ids.joinIntoString (","), "JUNK,fmt ,bext,data") << describe (chunks);

    const auto broadcast = runTool ({ "sndfile-info", "--broadcast", file.getFullPathName() });
    // The whole value is compared, so the time reference's seconds must match as printed.
    EXPECT_EQ (fieldOf (broadcast.output, testCase.sndfileLabel), juce::String (testCase.sndfileValue)) << broadcast.output;

    juce::mod::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // The one key must come back unchanged from the program's reader.
    EXPECT_EQ (reader->metadataValues[testCase.key], juce::String (testCase.value));
    // No sampler keys may appear.
    EXPECT_FALSE (reader->metadataValues.containsKey ("MidiUnityNote"));
    EXPECT_FALSE (reader->metadataValues.containsKey (Keys::numSampleLoops));
}

INSTANTIATE_TEST_SUITE_P (OneFieldEach, WavWriterBextField, testing::ValuesIn (bextFields),
                          [] (const testing::TestParamInfo<BextFieldCase>& paramInfo)
                          {
                              // googletest names may not contain spaces, so they are removed from
                              // the key.
                              return juce::String (paramInfo.param.key).removeCharacters (" ").toStdString();
                          });

//==============================================================================
namespace
{
    struct Rf64Case
    {
        const char* name;
        uint64 dataBytes;     ///< of 16-bit stereo, every sample 0x1234
        bool expectRF64;
    };

    // Just below, at, and past the sizes a RIFF header can describe.
    const Rf64Case rf64Cases[] {
        { "LargestRiff", 0x100000000ull - 100, false },          // RIFF size 0xFFFFFFFC: still fits
        { "RiffSizeWouldOverflow", 0x100000000ull - 96, true },  // data fits 32 bits, the RIFF size does not
        { "PastFourGiB", 0x100000000ull + 12, true },
    };

    void PrintTo (const Rf64Case& testCase, std::ostream* os)
    {
        *os << testCase.name;
    }

    class WavWriterLargeFiles : public testing::TestWithParam<Rf64Case>
    {
    };
}

// Past what a 32-bit size can say, the header turns into RF64 with a ds64
// chunk in the JUNK chunk's place; below it the file stays plain RIFF.
TEST_P (WavWriterLargeFiles, HeaderTurnsIntoRf64WhenSizesOverflow)
{
    const auto& testCase = GetParam();
    const SampleFormatCase format { "int16", 16, 0, false, 48000.0, "pcm_s16le" };
    const LayoutCase stereo { "stereo", 2, false, false, 0, nullptr };
    // A 16-bit stereo frame is 4 bytes, so the first case has 2^30 - 25 frames.
    const auto totalFrames = (int64) (testCase.dataBytes / 4);
    // The frame count is exact only for a multiple of 4.
    ASSERT_EQ (testCase.dataBytes % 4, 0u);

    KeptHeader kept;

    {
        // Keeps only the first 64 KiB; the rest of the stream, several GiB, is only counted.
        auto writer = createWriter (std::make_unique<HeaderKeepingStream> (kept, 65536), format.sampleRate, stereo, format, {});
        ASSERT_NE (writer, nullptr);

        constexpr int blockFrames = 1 << 18;
        // The value 0x1234 at 16 bits, left-justified. It is written little-endian, so each stereo
        // frame reads back as 0x12341234.
        std::vector<int> constant ((size_t) blockFrames, leftJustified (0x1234, 16));
        // Both channels share one buffer; the trailing null ends the list.
        const int* channels[] { constant.data(), constant.data(), nullptr };
        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (int64 done = 0; done < totalFrames;)
        {
            // The last block takes whatever remains.
            const auto n = (int) juce::jmin ((int64) blockFrames, totalFrames - done);
            ASSERT_TRUE (writer->write (channels, n)) << "at frame " << done;
            done += n;

            // As a recording does: the header is brought up to date on the way,
            // before and after the data passes 4 GiB.
            if (done % (1 << 28) == 0)
            {
                // Flushes every 2^28 frames, or 1 GiB of data, a multiple of the block size, so
                // the check is hit exactly. The first two cases flush three times. PastFourGiB
                // flushes a fourth time at 2^30 frames, once its data has reached 4 GiB.
                ASSERT_TRUE (writer->flush()) << "at frame " << done;
            }
        }

        // Prints the throughput for information only; it is not checked.
        std::cout << "[ measure  ] " << (double) testCase.dataBytes / (1024.0 * 1024.0) << " MiB written in "
                  << (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 << " s" << std::endl;
    }

    const auto& head = kept.head;
    // The header is 104 bytes in either form, so the file is header plus data.
    const auto fileBytes = 104 + testCase.dataBytes;
    // The largest position reached must equal that length exactly.
    EXPECT_EQ ((uint64) kept.size, fileBytes);

    // The first samples, untouched by the header's updates.
    for (size_t offset = 104; offset < head.getSize(); offset += 4)
    {
        // From 104 to the end of the kept 64 KiB, every 4 bytes must be one frame of the constant,
        // so a header update that spilled into the samples shows up here.
        ASSERT_EQ (u32At (head, offset), 0x12341234u) << "at byte " << (int) offset;
    }

    if (testCase.expectRF64)
    {
        ASSERT_EQ (idAt (head, 0), "RF64");
        // RF64's 32-bit RIFF size is set to 0xffffffff; the real size is kept in ds64.
        EXPECT_EQ (u32At (head, 4), 0xffffffffu);
        EXPECT_EQ (idAt (head, 8), "WAVE");
        EXPECT_EQ (idAt (head, 12), "ds64");
        EXPECT_EQ (u32At (head, 16), 28u);
        // The ds64 content starts at 20: the RIFF size (file minus 8), then the data size at 28.
        EXPECT_EQ (u64At (head, 20), fileBytes - 8) << "ds64 RIFF size";
        EXPECT_EQ (u64At (head, 28), testCase.dataBytes) << "ds64 data size";
        // Bytes 36 to 47 must be zero.
        EXPECT_TRUE (allZero (head, 36, 48)) << "ds64 sample count and table length";
        EXPECT_EQ (idAt (head, 48), "fmt ");
        // In RF64 the fmt is extensible even for stereo. It fills 48 to 96, the place a RIFF file
        // gives to JUNK and a plain fmt.
        EXPECT_EQ (u32At (head, 52), 40u);
        EXPECT_EQ (u16At (head, 56), 0xfffeu);
        EXPECT_EQ (u16At (head, 58), 2u);
        EXPECT_EQ (u32At (head, 60), 48000u);
        // The block align (4) sits at 68 and the bit depth (16) at 70; the byte rate at 64 is not
        // looked at.
        EXPECT_EQ (u16At (head, 68), 4u);
        EXPECT_EQ (u16At (head, 70), 16u);
        EXPECT_EQ (u16At (head, 74), 16u) << "valid bits";
        // The mask must be either zero or 0x3, front left and right.
        EXPECT_TRUE (u32At (head, 76) == 0 || u32At (head, 76) == 3) << "stereo's channel mask: " << u32At (head, 76);
        EXPECT_EQ (u16At (head, 80), 1u) << "PCM sub-format";
        EXPECT_EQ (idAt (head, 96), "data");
        // The data chunk's 32-bit size is also 0xffffffff.
        EXPECT_EQ (u32At (head, 100), 0xffffffffu);
    }
    else
    {
        ASSERT_EQ (idAt (head, 0), "RIFF");
        // In the LargestRiff case this is 2^32 + 4 - 8 = 0xFFFFFFFC.
        EXPECT_EQ ((uint64) u32At (head, 4), fileBytes - 8);
        EXPECT_EQ (idAt (head, 8), "WAVE");
        EXPECT_EQ (idAt (head, 12), "JUNK");
        // 52 bytes of JUNK content put the plain fmt at 72.
        EXPECT_EQ (u32At (head, 16), 52u);
        expectFormatChunk (head, 72, false, format, 2, 48000.0, 0);
        EXPECT_EQ (idAt (head, 96), "data");
        // The 32-bit data size carries the whole data length.
        EXPECT_EQ ((uint64) u32At (head, 100), testCase.dataBytes);
    }
}

INSTANTIATE_TEST_SUITE_P (AroundFourGiB, WavWriterLargeFiles, testing::ValuesIn (rf64Cases),
                          [] (const testing::TestParamInfo<Rf64Case>& paramInfo) { return std::string (paramInfo.param.name); });

//==============================================================================
namespace
{
    struct FailureCase
    {
        const char* name;
        SampleFormatCase format;
        LayoutCase layout;
        int limitIntoData;    ///< bytes of sample data the device takes
        bool writesPartially; ///< the failing write still puts bytes up to the limit
        int blockFrames;
    };

    // Every limit falls inside a block. Int16StereoRefused leaves 3 bytes after its tenth block,
    // and Int24MonoOddRefused's 7507 bytes end 514 bytes into its fourth 2331-byte block.
    // Float51Partial and Int8StereoPartial stop partway through a frame, so part of a frame
    // reaches the file.
    const FailureCase failureCases[] {
        { "Int16StereoRefused", { "int16", 16, 0, false, 44100.0, "pcm_s16le" }, { "stereo", 2, false, false, 0, nullptr }, 40003, false, 1000 },
        { "Int24MonoOddRefused", { "int24", 24, 0, false, 48000.0, "pcm_s24le" }, { "mono", 1, false, false, 0, nullptr }, 3 * 2500 + 7, false, 777 },
        { "Float51Partial", { "float32", 32, 0, true, 48000.0, "pcm_f32le" }, { "surround51", 6, false, true, 0x3f, "5.1" }, 24 * 1500 + 10, true, 512 },
        { "Int8StereoPartial", { "int8", 8, 0, false, 8000.0, "pcm_u8" }, { "stereo", 2, false, false, 0, nullptr }, 9999, true, 333 },
        { "Int8MonoOddPartial", { "int8", 8, 0, false, 8000.0, "pcm_u8" }, { "mono", 1, false, false, 0, nullptr }, 5000, true, 101 },
    };

    void PrintTo (const FailureCase& testCase, std::ostream* os)
    {
        *os << testCase.name;
    }

    class WavWriterFailingDevice : public testing::TestWithParam<FailureCase>
    {
    };
}

// The device fills up in the middle of the sample data: the write reports it,
// and the closed file is a valid one holding exactly the samples before it.
TEST_P (WavWriterFailingDevice, FileEndsCleanlyAtTheFailure)
{
    for (const auto* tool : { "ffmpeg", "ffprobe", "sndfile-info" })
        WAVEBAY_SKIP_WITHOUT_TOOL (tool);

    const auto& testCase = GetParam();
    const auto& format = testCase.format;
    const auto& layout = testCase.layout;
    // Bytes per frame: 4 for int16 stereo, 3 for int24 mono and 24 for float 5.1.
    const auto frameBytes = layout.numChannels * bytesPerSample (format);
    constexpr int numFrames = 20000;
    const auto signal = makeSignal (format, layout.numChannels, numFrames);
    // The limit counts the 104-byte header, so exactly limitIntoData bytes of samples fit.
    const auto limit = (int64) (104 + testCase.limitIntoData);

    wavebay::test::TemporaryFolder folder;
    const auto file = folder.getChildFile ("interrupted.wav");
    LimitReport report;
    std::vector<bool> results;

    {
        auto fileStream = file.createOutputStream();
        ASSERT_NE (fileStream, nullptr);
        // The writer owns the wrapping stream, while report outlives both.
        auto writer = createWriter (std::make_unique<LimitedFileStream> (std::move (fileStream), limit, testCase.writesPartially, report),
                                    format.sampleRate, layout, format, {});
        ASSERT_NE (writer, nullptr);
        // All calls are made, including those after the first failure, and every result is kept.
        results = writeSignal (*writer, signal, 0, numFrames, testCase.blockFrames);
    }

    // The writes succeed up to the one that met the limit, and fail from there on.
    const auto failedBlock = (size_t) (testCase.limitIntoData / (frameBytes * testCase.blockFrames));
    // The limit must fall before the last block, so that some call is expected to fail.
    ASSERT_LT (failedBlock, results.size());

    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ (results[i], i < failedBlock) << "write call " << (int) i << " of " << (int) results.size();

    // The refusal must fall in the sample data; the 104-byte header itself always fits.
    ASSERT_GE (report.firstRefusedAt, 104);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto chunks = chunksOf (bytes);
    ASSERT_GE (chunks.size(), 3u) << describe (chunks);
    ASSERT_EQ (chunks[2].id, "data") << describe (chunks);
    // The data size as the closed file's header states it.
    const auto dataBytes = chunks[2].size;

    // The header describes the whole frames that reached the file before the failing write.
    const auto before = (uint64) (report.firstRefusedAt - 104);
    // Only whole frames are described, even where a partial write left part of a frame.
    EXPECT_EQ (dataBytes % (uint64) frameBytes, 0u);

    if (testCase.writesPartially)
    {
        // After a partial write, the data may include whole frames from the partial bytes, but
        // never goes past acceptedEnd. For Float51Partial that means between 24576 and 36010
        // bytes, in a multiple of 24.
        EXPECT_GE (dataBytes, before);
        EXPECT_LE (dataBytes, (uint64) (report.acceptedEnd - 104));
    }
    else
    {
        // When the write is refused outright, the data ends exactly where that write began.
        EXPECT_EQ (dataBytes, before);
    }

    const auto pad = dataBytes & 1;
    // The RIFF size is 96 + data + pad, the file minus its first 8 bytes.
    EXPECT_EQ ((uint64) u32At (bytes, 4), 96 + dataBytes + pad) << "RIFF size";

    if (! testCase.writesPartially)
    {
        // Checked only when writes were refused whole; after a partial write the file may hold
        // bytes past the described data.
        EXPECT_EQ ((uint64) bytes.getSize(), 104 + dataBytes + pad) << "file length";
    }

    if (pad != 0)
    {
        // An odd data size, possible with int24 mono and int8 mono, needs a zero pad byte right
        // after it, even where a partial write had put sample bytes there.
        EXPECT_EQ (bytes[(size_t) (104 + dataBytes)], 0) << "pad byte";
    }

    // The frames the header describes.
    const auto framesKept = (int) (dataBytes / (uint64) frameBytes);
    std::cout << "[ measure  ] limit " << testCase.limitIntoData << " data bytes: " << framesKept << " frames kept, "
              << (int) failedBlock << " of " << (int) results.size() << " writes succeeded" << std::endl;

    // Every reader sees those frames and only those.
    Signal kept;

    // The first framesKept frames of each channel are what every reader must return.
    for (const auto& channel : signal)
        kept.emplace_back (channel.begin(), channel.begin() + framesKept);

    // The program's reader and ffmpeg must both decode exactly those frames.
    expectOwnReaderDecodes (file, kept, framesKept);
    expectFfmpegDecodes (file, folder.get(), format, kept, framesKept);

    const auto info = runTool ({ "sndfile-info", file.getFullPathName() });
    // sndfile-info's frame count must agree.
    EXPECT_EQ (fieldOf (info.output, "Frames").getIntValue(), framesKept) << info.output;

    const auto probe = runTool ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=duration_ts",
                                  "-of", "default=noprint_wrappers=1", file.getFullPathName() });
    // So must ffprobe's duration, counted in frames.
    EXPECT_EQ (ffprobeValue (probe.output, "duration_ts").getIntValue(), framesKept) << probe.output;
}

// Each case is named from its entry in the table.
INSTANTIATE_TEST_SUITE_P (DeviceFull, WavWriterFailingDevice, testing::ValuesIn (failureCases),
                          [] (const testing::TestParamInfo<FailureCase>& paramInfo) { return std::string (paramInfo.param.name); });
