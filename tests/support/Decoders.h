#pragma once

// Independent decoders for the tests: what sox, ffmpeg and libsndfile make of
// an audio file, as the shared corpus's oracle decoded it (interleaved 32-bit
// floats, integers scaled so that full scale is 1.0).

#include <juce_core/juce_core.h>

#include <vector>

namespace wavebay::test
{
    /** The samples a decoder got from a file, or why it got none. */
    struct DecodedAudio
    {
        bool ok = false;
        juce::String error;             ///< why the decode failed, when not ok
        int channels = 0;
        juce::int64 frames = 0;
        std::vector<float> samples;     ///< frames * channels, interleaved
    };

    enum class Decoder
    {
        sox,            ///< sox -D FILE -t raw -e floating-point -b 32
        ffmpeg,         ///< ffmpeg -i FILE -f f32le
        libsndfile      ///< sf_readf_float, with libsndfile's default normalisation
    };

    inline constexpr Decoder allDecoders[] { Decoder::sox, Decoder::ffmpeg, Decoder::libsndfile };

    /** "sox", "ffmpeg" or "libsndfile". */
    const char* decoderName (Decoder decoder) noexcept;

    /** The file's samples as the decoder gives them. A decoder that refuses
        the file, a tool that is missing or fails, and output that is not whole
        frames give ok = false with the reason.
    */
    DecodedAudio decode (Decoder decoder, const juce::File& file);

    DecodedAudio decodeWithSox (const juce::File& file);
    DecodedAudio decodeWithFfmpeg (const juce::File& file);
    DecodedAudio decodeWithLibsndfile (const juce::File& file);
}
