/*
 * Builds, queries and stores peak summaries. compute picks the stretch with framesPerPointFor,
 * reads the recording in blocks of whole points, and keeps each point's extremes rounded outward
 * to steps of 1/127. getPeak merges the points over a frame range. writeTo and readFrom put a
 * header and then the raw peak array in a stream, and readFrom refuses any header that
 * framesPerPointFor would not have produced.
 */
#include "library/WaveformSummary.h"

#include <cmath>

namespace
{
    constexpr juce::uint32 magic = 0x53594257;   // "WBYS"
    constexpr int formatVersion = 1;
    constexpr int maxChannels = 1024;

    // Flooring the low and ceiling the high keeps both outside the true extremes: 0.5 × 127 = 63.5
    // stores 63 and 64. Clamping to ±127 keeps the value in an int8 and never yields −128.
    juce::int8 lowerStep (float value) noexcept
    {
        return (juce::int8) juce::jlimit (-127.0f, 127.0f, std::floor (value * 127.0f));
    }

    juce::int8 upperStep (float value) noexcept
    {
        return (juce::int8) juce::jlimit (-127.0f, 127.0f, std::ceil (value * 127.0f));
    }

    // Ceiling division, with a negative length counted as 0: 130 frames at 64 per point gives 3
    // points, the last covering 2 frames.
    juce::int64 pointsFor (juce::int64 length, int framesPerPoint) noexcept
    {
        return (juce::jmax ((juce::int64) 0, length) + framesPerPoint - 1) / framesPerPoint;
    }
}

WaveformSummary::WaveformSummary (int channels, double rate, juce::int64 length, int framesEach)
    : numChannels (channels), sampleRate (rate), lengthInFrames (length), framesPerPoint (framesEach),
      numPoints (pointsFor (length, framesEach)),
      peaks ((size_t) channels * (size_t) numPoints, Point { 0, 0 })
{
}

int WaveformSummary::framesPerPointFor (juce::int64 lengthInFrames, int channels)
{
    const auto perPoint = (juce::int64) juce::jmax (1, channels) * (juce::int64) sizeof (Point);
    juce::int64 frames = minFramesPerPoint;

    // Doubling stops once the peaks fit or the stretch reaches 2^40, and the value handed on is
    // capped at 2^30 so it fits an int. A stereo million frames at 64 gives 15625 points × 4
    // bytes, within the budget, so 64 stays.
    while (frames < (1LL << 40) && pointsFor (lengthInFrames, (int) juce::jmin (frames, (juce::int64) (1 << 30))) * perPoint > (juce::int64) maxBytes)
        frames *= 2;

    return (int) juce::jmin (frames, (juce::int64) (1 << 30));
}

WaveformSummary::Ptr WaveformSummary::compute (juce::AudioFormatReader& reader, const std::function<bool()>& shouldStop)
{
    const auto channels = (int) reader.numChannels;
    const auto length = reader.lengthInSamples;

    if (channels < 1 || channels > maxChannels || length < 0 || ! (reader.sampleRate > 0.0))
        return {};

    auto* summary = new WaveformSummary (channels, reader.sampleRate, length, framesPerPointFor (length, channels));
    // From here the Ptr owns the summary, so every early return below frees it.
    Ptr result (summary);

    // Blocks of whole points, about 64k frames, so that a point never straddles two reads.
    const auto pointsPerBlock = juce::jmax (1, 65536 / summary->framesPerPoint);
    // At 64 frames per point a block is 1024 points (65536 frames); at 131072 frames per point it
    // is one point of 131072 frames.
    const auto blockFrames = pointsPerBlock * summary->framesPerPoint;
    juce::AudioBuffer<float> block (channels, blockFrames);

    for (juce::int64 point = 0; point < summary->numPoints; point += pointsPerBlock)
    {
        if (shouldStop != nullptr && shouldStop())
            return {};

        const auto start = point * summary->framesPerPoint;
        const auto frames = (int) juce::jmin ((juce::int64) blockFrames, length - start);

        // Any failed read discards the whole summary; a partial one is never returned.
        if (! reader.read (block.getArrayOfWritePointers(), channels, start, frames))
            return {};

        const auto points = juce::jmin ((juce::int64) pointsPerBlock, summary->numPoints - point);

        for (int c = 0; c < channels; ++c)
        {
            // Channel-major layout: channel c's points start at c × numPoints, offset by this
            // block's first point.
            auto* out = summary->peaks.data() + (size_t) c * (size_t) summary->numPoints + (size_t) point;
            const auto* in = block.getReadPointer (c);

            for (juce::int64 p = 0; p < points; ++p)
            {
                const auto from = (int) p * summary->framesPerPoint;
                // The recording's last point may cover fewer frames than the others.
                const auto count = juce::jmin (summary->framesPerPoint, frames - from);
                const auto range = juce::FloatVectorOperations::findMinAndMax (in + from, count);
                out[p] = { lowerStep (range.getStart()), upperStep (range.getEnd()) };
            }
        }
    }

    return result;
}

WaveformSummary::Peak WaveformSummary::getPeak (int channel, juce::int64 startFrame, juce::int64 endFrame) const noexcept
{
    if (channel < 0 || channel >= numChannels || endFrame <= startFrame)
        return {};

    const auto first = juce::jmax ((juce::int64) 0, startFrame / framesPerPoint);
    // Whole points are used: frames [100, 130) at 64 per point read points 1 and 2, which span
    // frames 64 to 191.
    const auto last = juce::jmin (numPoints, (endFrame + framesPerPoint - 1) / framesPerPoint);

    if (first >= last)
        return {};

    const auto* points = pointsOf (channel);
    // Starting from the opposite extremes lets the first point replace both values.
    int low = 127, high = -127;

    for (auto p = first; p < last; ++p)
    {
        low = juce::jmin (low, (int) points[p].low);
        high = juce::jmax (high, (int) points[p].high);
    }

    return { (float) low / 127.0f, (float) high / 127.0f };
}

bool WaveformSummary::writeTo (juce::OutputStream& out) const
{
    // The field order must match readFrom, and && stops at the first failed write. The peaks go
    // out as raw int8 pairs, so byte order does not matter.
    return out.writeInt ((int) magic)
        && out.writeInt (formatVersion)
        && out.writeInt (numChannels)
        && out.writeDouble (sampleRate)
        && out.writeInt64 (lengthInFrames)
        && out.writeInt (framesPerPoint)
        && out.write (peaks.data(), peaks.size() * sizeof (Point));
}

WaveformSummary::Ptr WaveformSummary::readFrom (juce::InputStream& in)
{
    if ((juce::uint32) in.readInt() != magic || in.readInt() != formatVersion)
        return {};

    const auto channels = in.readInt();
    const auto rate = in.readDouble();
    const auto length = in.readInt64();
    const auto framesEach = in.readInt();

    // Every value is checked against the rule that made it: nothing from the
    // file decides how much is allocated beyond what a summary may take.
    if (channels < 1 || channels > maxChannels || ! std::isfinite (rate) || ! (rate > 0.0) || length < 0
        || framesEach != framesPerPointFor (length, channels) || in.isExhausted())
        return {};

    auto* summary = new WaveformSummary (channels, rate, length, framesEach);
    Ptr result (summary);
    // The size follows from the header just checked, not from any count stored in the stream.
    const auto bytes = summary->peaks.size() * sizeof (Point);

    // A short read gives null; a recording of zero frames has no peaks, so nothing is read.
    if (bytes > 0 && in.read (summary->peaks.data(), (int) bytes) != (int) bytes)
        return {};

    return result;
}
