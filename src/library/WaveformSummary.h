#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

/**
    The peaks of one recording, for drawing its waveform: for every channel,
    the lowest and the highest sample of each stretch of getFramesPerPoint()
    frames, kept as signed 8-bit fractions of full scale (rounded outward, so
    a peak is never drawn smaller than it is).

    The stretch grows with the length (see framesPerPointFor), so that one
    summary stays within maxBytes whatever the recording: a 4-hour 96 kHz
    8-channel take is summarised in a few MB. Immutable once made; shared by
    the file list's thumbnails and the editor's view.
*/
class WaveformSummary final : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveformSummary>;

    /** The lowest and highest sample over some frames, in [-1, 1]; both 0 for none. */
    struct Peak
    {
        float low = 0.0f, high = 0.0f;
    };

    /** The most memory a summary's peaks take. */
    static constexpr size_t maxBytes = 4 * 1024 * 1024;

    /** The fewest frames a point covers: finer than this the audio itself is drawn. */
    static constexpr int minFramesPerPoint = 64;

    /** The stretch for a recording: minFramesPerPoint, doubled until the peaks fit maxBytes. */
    static int framesPerPointFor (juce::int64 lengthInFrames, int numChannels);

    /** Reads the whole recording through the reader, block by block. Null when
        a read fails or shouldStop (asked between blocks) says so.
    */
    static Ptr compute (juce::AudioFormatReader& reader, const std::function<bool()>& shouldStop = {});

    int getNumChannels() const noexcept             { return numChannels; }
    double getSampleRate() const noexcept           { return sampleRate; }
    juce::int64 getLengthInFrames() const noexcept  { return lengthInFrames; }
    int getFramesPerPoint() const noexcept          { return framesPerPoint; }
    juce::int64 getNumPoints() const noexcept       { return numPoints; }

    /** The peak of a channel over the frames [startFrame, endFrame), from the
        points that cover them (so it may reach a little beyond them); nothing
        outside the recording or for a channel it does not have.
    */
    Peak getPeak (int channel, juce::int64 startFrame, juce::int64 endFrame) const noexcept;

    size_t getMemoryBytes() const noexcept          { return peaks.size() * sizeof (Point); }

    /** The summary in the thumbnail file's form; false when the stream failed. */
    bool writeTo (juce::OutputStream& out) const;

    /** A summary written by writeTo; null for anything else (checked, never trusted). */
    static Ptr readFrom (juce::InputStream& in);

private:
    struct Point
    {
        juce::int8 low, high;
    };

    WaveformSummary (int channels, double rate, juce::int64 length, int framesEach);

    const Point* pointsOf (int channel) const noexcept { return peaks.data() + (size_t) channel * (size_t) numPoints; }

    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 lengthInFrames = 0;
    int framesPerPoint = minFramesPerPoint;
    juce::int64 numPoints = 0;
    std::vector<Point> peaks;   ///< channel by channel, numPoints each

    JUCE_LEAK_DETECTOR (WaveformSummary)
};
