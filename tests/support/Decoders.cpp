/*
 * Decodes an audio file three independent ways into the same DecodedAudio form. For sox and
 * ffmpeg, a first tool run prints the channel count, and a second run decodes to raw little-endian
 * floats in a temporary file, which fromRawFloats splits into samples. libsndfile is read
 * in-process block by block. Every failure becomes ok = false with a one-line reason naming the
 * tool.
 */
#include "Decoders.h"

#include "TestSupport.h"

#include <sndfile.h>

#include <cstring>

namespace wavebay::test
{
    namespace
    {
        // Two minutes for each tool run, both the probe and the decode.
        constexpr int toolTimeoutMs = 120000;

        DecodedAudio failure (const juce::String& reason)
        {
            DecodedAudio result;
            result.error = reason;
            return result;
        }

        // What a failed tool said, on one line, not too long to read in a test's output.
        juce::String toolFailure (const juce::StringArray& arguments, const ToolResult& run)
        {
            // arguments[0] is the tool's name.
            juce::String reason (arguments[0]);

            if (! run.started)
                return reason + " could not be started (is it installed?)";

            if (! run.finished)
                return reason + " did not finish in time";

            // Each CR or LF becomes one space, and anything past 300 characters is cut and marked
            // with "...".
            auto said = run.output.trim().replaceCharacters ("\r\n", "  ");

            if (said.length() > 300)
                said = said.substring (0, 300) + "...";

            return reason + " failed (exit code " + juce::String (run.exitCode) + "): " + said;
        }

        // Interleaved little-endian 32-bit floats from a raw file written by a tool.
        DecodedAudio fromRawFloats (const juce::File& raw, int channels, const char* tool)
        {
            // Also keeps frameBytes below from being zero.
            if (channels <= 0)
                return failure (juce::String (tool) + " reports " + juce::String (channels) + " channels");

            juce::MemoryBlock bytes;

            // A file the tool never wrote leaves bytes empty, which reads back as zero frames.
            if (raw.existsAsFile() && ! raw.loadFileAsData (bytes))
                return failure (juce::String (tool) + "'s output could not be read back");

            const auto frameBytes = (size_t) channels * sizeof (float);

            // With 2 channels a frame is 8 bytes: 1000 bytes give 125 frames and 250 samples,
            // while 1004 bytes fail.
            if (bytes.getSize() % frameBytes != 0)
                return failure (juce::String (tool) + " gave " + juce::String ((juce::int64) bytes.getSize())
                                + " bytes, not whole frames of " + juce::String (channels) + " channels");

            DecodedAudio result;
            result.ok = true;
            result.channels = channels;
            result.frames = (juce::int64) (bytes.getSize() / frameBytes);
            result.samples.resize (bytes.getSize() / sizeof (float));
            const auto* data = static_cast<const juce::uint8*> (bytes.getData());

            for (size_t i = 0; i < result.samples.size(); ++i)
            {
                // Assembling the integer from little-endian bytes and copying its bits into a
                // float gives the same value on either host byte order.
                const auto bits = juce::ByteOrder::littleEndianInt (data + i * sizeof (float));
                std::memcpy (&result.samples[i], &bits, sizeof (float));
            }

            return result;
        }

        // Runs a tool that decodes into the file given last, then reads that file.
        DecodedAudio decodeByTool (juce::StringArray arguments, int channels, const char* tool)
        {
            // The scratch file goes away with this scope, so it is read back before returning. Its
            // path is added last, after the output options.
            const juce::TemporaryFile scratch (".f32");
            arguments.add (scratch.getFile().getFullPathName());
            const auto run = runTool (arguments, toolTimeoutMs);

            if (! run.succeeded())
                return failure (toolFailure (arguments, run));

            return fromRawFloats (scratch.getFile(), channels, tool);
        }

        // The number a tool printed on its last line (warnings may come before it), or -1.
        int printedNumber (const juce::StringArray& arguments, juce::String& error)
        {
            const auto run = runTool (arguments, toolTimeoutMs);
            const auto lines = juce::StringArray::fromLines (run.output.trim());
            // An empty output gives an empty last line, which fails the check below.
            const auto text = lines[lines.size() - 1].trim();

            // Only plain digits pass, so "2" is accepted but "-1" and "2.0" are not. A tool that
            // succeeded but printed no number still gets a failure reason.
            if (! run.succeeded() || text.isEmpty() || ! text.containsOnly ("0123456789"))
            {
                error = toolFailure (arguments, run);
                return -1;
            }

            return text.getIntValue();
        }
    }

    const char* decoderName (Decoder decoder) noexcept
    {
        switch (decoder)
        {
            case Decoder::sox:          return "sox";
            case Decoder::ffmpeg:       return "ffmpeg";
            case Decoder::libsndfile:   return "libsndfile";
        }

        // Reached only for a value outside the enum.
        return "?";
    }

    DecodedAudio decode (Decoder decoder, const juce::File& file)
    {
        switch (decoder)
        {
            case Decoder::sox:          return decodeWithSox (file);
            case Decoder::ffmpeg:       return decodeWithFfmpeg (file);
            case Decoder::libsndfile:   return decodeWithLibsndfile (file);
        }

        return failure ("unknown decoder");
    }

    DecodedAudio decodeWithSox (const juce::File& file)
    {
        if (! file.existsAsFile())
            return failure ("sox: no such file: " + file.getFullPathName());

        juce::String error;
        // sox --info -c prints the file's channel count.
        const auto channels = printedNumber ({ "sox", "--info", "-c", file.getFullPathName() }, error);

        if (channels < 0)
            return failure (error);

        // -D: no dither, so that every sample comes out as it was.
        return decodeByTool ({ "sox", "-D", "-V1", file.getFullPathName(), "-t", "raw", "-e", "floating-point", "-b", "32", "-L" },
                             channels, "sox");
    }

    DecodedAudio decodeWithFfmpeg (const juce::File& file)
    {
        if (! file.existsAsFile())
            return failure ("ffmpeg: no such file: " + file.getFullPathName());

        juce::String error;
        // The probe and the decode both select the first audio stream, so the channel count
        // matches the decoded data.
        const auto channels = printedNumber ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=channels",
                                               "-of", "default=noprint_wrappers=1:nokey=1", file.getFullPathName() },
                                             error);

        if (channels < 0)
            return failure (error);

        // -nostdin stops ffmpeg reading input, and -y lets it write over the scratch path without
        // asking.
        return decodeByTool ({ "ffmpeg", "-nostdin", "-v", "error", "-i", file.getFullPathName(), "-map", "0:a:0", "-f", "f32le", "-y" },
                             channels, "ffmpeg");
    }

    DecodedAudio decodeWithLibsndfile (const juce::File& file)
    {
        SF_INFO info {};
        auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

        if (sound == nullptr)
            return failure (juce::String ("libsndfile refuses the file: ") + sf_strerror (nullptr));

        if (info.channels <= 0)
        {
            sf_close (sound);
            return failure ("libsndfile reports " + juce::String (info.channels) + " channels");
        }

        DecodedAudio result;
        result.ok = true;
        result.channels = info.channels;

        constexpr sf_count_t blockFrames = 4096;
        std::vector<float> block ((size_t) (blockFrames * info.channels));

        for (;;)
        {
            const auto got = sf_readf_float (sound, block.data(), blockFrames);

            if (got <= 0)
                break;

            // The last block may be partial, so only got times channels samples are copied.
            result.samples.insert (result.samples.end(), block.begin(), block.begin() + (std::ptrdiff_t) (got * info.channels));
            result.frames += got;
        }

        // A zero read ends the loop both at end of file and on error; sf_error tells them apart,
        // and on error the samples read so far are dropped.
        if (sf_error (sound) != SF_ERR_NO_ERROR)
        {
            result = failure (juce::String ("libsndfile failed while reading: ") + sf_strerror (sound));
        }

        sf_close (sound);
        return result;
    }
}
