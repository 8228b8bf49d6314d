// Measures what the waveforms cost: summarising a large recording against a
// plain libsndfile decode of it, the memory of a long recording's summary,
// painting a full-screen plot of an 8-channel recording, and the message
// thread's longest stall while the file list shows and scrolls its
// thumbnails.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench-waveform [options] [folder]
//
//   --mb N           size of the 24-bit stereo 48 kHz file in MiB (default 1024)
//   --turns N        timed turns of the summary and of the decode; medians count (default 5)
//   --minutes N      length of the 8-channel 48 kHz 16-bit recording painted (default 120)
//   --paints N       timed paints at each zoom; the median counts (default 9)
//   --files N        WAV files in the file list's folder (default 10000)
//   --scroll-step N  rows per scroll step (default 1: row by row)
//   --step-ms N      milliseconds the message loop runs between steps (default 4)
//   folder           where the bench folder is made (default $TMPDIR, else /tmp)
//
// The file list needs a display (its window is shown): run the bench under
// xvfb-run as above, or on a desktop. Without one that figure is reported as
// not measured; the others need none.
//
// 1. Summary against decode. A 24-bit stereo WAV of --mb MiB is written with
//    the program's WAV writer in blocks, then WaveformSummary::compute reads it
//    through a reader of the program's formats (opened as the summary cache
//    opens files), and libsndfile decodes it with sf_readf_float in blocks of
//    65536 frames. Each is run once untimed, so that both run from the page
//    cache, then --turns times, alternating which goes first. The figure is
//    the ratio of the medians (below 1: the summary is faster than a decode).
//
// 2. Summary memory. The bytes of one summary of a 4-hour 96 kHz 8-channel
//    recording, from WaveformSummary::framesPerPointFor (a point is a low and
//    a high byte per channel); the same arithmetic is checked against
//    getMemoryBytes of the summaries computed here. MB is 10^6 bytes.
//
// 3. Painting. An 8-channel 48 kHz 16-bit WAV of --minutes minutes is written
//    in blocks (5.5 GB for two hours) and shown in the editor's
//    WaveCutListView, sized for a plot of 1920x1000 pixels, which gets its
//    summary from a summary cache of its own. The whole view (plot and scroll
//    bars) is painted into a juce::Image with paintEntireComponent, once
//    untimed and --paints times timed, at the whole-recording zoom, at a
//    middle zoom (the geometric mean of the whole recording's frames per
//    pixel and the summary's frames per point) and at sample zoom (one frame
//    per pixel, where the view draws the samples it reads in the background,
//    waited for first), centred on the recording's middle. The figure is the
//    largest of the three zooms' median paints; the slowest single paint is
//    printed too, as is WaveformPainter::drawChannels alone over the same
//    frames.
//
// 4. Message thread stall. A folder of --files small WAV files of the kind
//    bench-file-list makes (0.1 to 1 s, 16- and 24-bit, mono and stereo, 50
//    multi-mono sets of four, 50 broadcast WAV files) is listed by a
//    FileListModelImpl in a FileListPaneImpl of 1920x1000 shown in a window,
//    with its "Waveform" column of thumbnails. The list loads; for comparison
//    its first 2000 rows are scrolled through without the "Waveform" column
//    (not counted in the figure); then it is scrolled end to end with
//    table.scrollToEnsureRowIsOnscreen, --scroll-step rows at a time, the
//    message loop running --step-ms between steps, while the summary cache
//    computes the thumbnails on screen; at the end it waits for the cache to
//    finish. Meanwhile a thread posts a message every millisecond stamped with
//    its time, and each records how late it ran on the message thread (as
//    bench-file-list measures it): the largest lateness is the longest stall,
//    within a millisecond. The calls the bench makes on the message thread
//    (setFolder, each scroll step) are timed too. The figure is the longest
//    stall while the listed folder is scrolled with its thumbnails computing;
//    showing the window and listing the folder (the first fill and paint of a
//    fresh page of rows) are given as a figure of their own. A whole paint of
//    the list, with and without the thumbnails, is timed as well.
//
// The files are deleted at the end. The load average is printed with the
// figures, which are only worth something on a quiet machine. The last lines
// say what was measured, then give the figures as name=value.

#include "BenchSupport.h"
#include "app/AppGlobals.h"
#include "edit/WaveSourceFileImpl.h"
#include "editor/WaveCutListView.h"
#include "formats/AppAudioFormats.h"
#include "formats/WavAudioFormat.h"
#include "formats/WavAudioFormatWriter.h"
#include "formats/WavMetadata.h"
#include "library/FileListModelImpl.h"
#include "library/FileListPaneImpl.h"
#include "library/ThumbnailComponent.h"
#include "library/WaveformPainter.h"
#include "library/WaveformSummary.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// Last, as its macros would clash with what comes before.
#include <X11/Xlib.h>

namespace
{
using juce::int64;
using Clock = std::chrono::steady_clock;
using wavebay::bench::listOf;
using wavebay::bench::loadText;
using wavebay::bench::median;
using wavebay::bench::parseArgument;
using wavebay::bench::StallProbe;

constexpr int blockFrames = 65536;
constexpr int numSourceBlocks = 8;
constexpr int plotWidth = 1920, plotHeight = 1000;
constexpr double listTimeoutSeconds = 300.0;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

double millisecondsSince (Clock::time_point start)
{
    return secondsSince (start) * 1000.0;
}

/** The last argument when it is not an option or an option's value. */
juce::String folderArgument (int argc, char** argv)
{
    if (argc < 2 || argv[argc - 1][0] == '-' || (argc >= 3 && argv[argc - 2][0] == '-'))
        return {};

    return argv[argc - 1];
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
/** A small deterministic noise generator, so that every run writes the same data. */
struct Noise
{
    juce::uint32 state = 0x12345678u;

    /** A float in [-1, 1). */
    float nextFloat() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / (float) (1u << 23) - 1.0f;
    }
};

/** The frames a long file is written from: a few blocks of noise cycled
    through, each channel swelling slowly, so that the waveform is not one flat
    band and nothing of the file has to be held at once.
*/
class SourceFrames
{
public:
    SourceFrames (int channels, double rate) : numChannels (channels), sampleRate (rate)
    {
        Noise noise;

        for (int b = 0; b < numSourceBlocks; ++b)
        {
            blocks.emplace_back (channels, blockFrames);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockFrames; ++i)
                    blocks.back().setSample (ch, i, noise.nextFloat());
        }
    }

    /** The frames [position, position + numFrames), at most one block. */
    void fill (juce::AudioBuffer<float>& out, int64 position, int numFrames) const
    {
        const auto& source = blocks[(size_t) ((position / blockFrames) % numSourceBlocks)];
        const auto seconds = (double) position / sampleRate;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto swell = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * seconds / (97.0 + 13.0 * ch));
            juce::FloatVectorOperations::copyWithMultiply (out.getWritePointer (ch), source.getReadPointer (ch),
                                                           (float) (0.05 + 0.9 * swell), numFrames);
        }
    }

private:
    int numChannels;
    double sampleRate;
    std::vector<juce::AudioBuffer<float>> blocks;
};

/** Writes a WAV file with the program's writer, block by block. */
bool writeRecording (const juce::File& file, int numChannels, int bits, double rate, int64 numFrames,
                     const SourceFrames* source = nullptr, const juce::StringPairArray& metadata = {})
{
    file.deleteFile();

    auto stream = file.createOutputStream (1 << 20);

    if (stream == nullptr)
        return false;

    juce::mod::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) numChannels,
                                                                          bits, metadata, 0));
    if (writer == nullptr)
        return false;

    stream.release();   // the writer owns it now

    juce::AudioBuffer<float> block (numChannels, (int) std::min<int64> (blockFrames, std::max<int64> (1, numFrames)));
    Noise noise;

    for (int64 pos = 0; pos < numFrames; pos += block.getNumSamples())
    {
        const auto n = (int) std::min<int64> (block.getNumSamples(), numFrames - pos);

        if (source != nullptr)
        {
            source->fill (block, pos, n);
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, noise.nextFloat() * 0.1f);
        }

        if (! juce::mod::WavAudioFormatWriter::writeFloatFrames (*writer, block.getArrayOfReadPointers(), numChannels, n))
            return false;
    }

    writer.reset();
    return file.getSize() >= numFrames * numChannels * (bits / 8);
}

/** A reader of the program's formats, opened as the summary cache opens files. */
std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
}

/** The bytes of a summary's peaks for a recording: a low and a high byte per point and channel. */
int64 summaryBytesFor (int64 lengthInFrames, int numChannels)
{
    const auto framesPerPoint = (int64) WaveformSummary::framesPerPointFor (lengthInFrames, numChannels);
    const auto numPoints = (lengthInFrames + framesPerPoint - 1) / framesPerPoint;
    return numPoints * numChannels * 2;
}

bool summaryMemoryAgrees (const WaveformSummary& summary)
{
    const auto expected = summaryBytesFor (summary.getLengthInFrames(), summary.getNumChannels());
    const auto ok = (int64) summary.getMemoryBytes() == expected;

    std::printf ("  check: a summary of %lld frames x %d channels takes %lld bytes, the arithmetic says %lld%s\n",
                 (long long) summary.getLengthInFrames(), summary.getNumChannels(), (long long) summary.getMemoryBytes(),
                 (long long) expected, ok ? "" : "  MISMATCH");
    return ok;
}

//==============================================================================
// Part 1: the summary against a libsndfile decode.

struct SummaryTurn
{
    double seconds = -1.0;
    WaveformSummary::Ptr summary;
};

SummaryTurn timeSummary (juce::AudioFormatManager& formats, const juce::File& file, int64 expectedFrames)
{
    SummaryTurn turn;
    const auto start = Clock::now();

    if (auto reader = openReader (formats, file))
        turn.summary = WaveformSummary::compute (*reader);

    const auto seconds = secondsSince (start);

    if (turn.summary != nullptr && turn.summary->getLengthInFrames() == expectedFrames)
        turn.seconds = seconds;

    return turn;
}

// Something the optimiser cannot see through, so that no decode is dropped.
volatile float sink = 0.0f;

double timeSndfileDecode (const juce::File& file, int64 expectedFrames)
{
    const auto start = Clock::now();
    SF_INFO info {};
    auto* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (sf == nullptr)
        return -1.0;

    std::vector<float> frames ((size_t) blockFrames * (size_t) info.channels);
    int64 total = 0;

    for (sf_count_t n; (n = sf_readf_float (sf, frames.data(), blockFrames)) > 0;)
    {
        total += n;
        sink = sink + frames[0];
    }

    sf_close (sf);
    const auto seconds = secondsSince (start);
    return total == expectedFrames ? seconds : -1.0;
}

/** The ratio of the medians, or a negative value when anything failed. */
double runSummaryAgainstDecode (const juce::File& folder, juce::AudioFormatManager& formats, int mebibytes, int turns,
                                juce::StringArray& failures)
{
    constexpr double rate = 48000.0;
    const auto numFrames = ((int64) mebibytes << 20) / 6;
    const auto file = folder.getChildFile ("s24_stereo_48k.wav");

    std::printf ("\n1. summary against decode: 24-bit stereo 48 kHz, %lld frames, %.1f MB of sample data\n",
                 (long long) numFrames, (double) (numFrames * 6) / 1.0e6);

    auto start = Clock::now();
    const SourceFrames source (2, rate);

    if (! writeRecording (file, 2, 24, rate, numFrames, &source))
    {
        failures.add ("cannot write " + file.getFullPathName());
        return -1.0;
    }

    std::printf ("  written with our writer in %.1f s\n", secondsSince (start));

    // Once each, untimed: the file comes into the page cache, the code into the caches.
    const auto warm = timeSummary (formats, file, numFrames);

    if (warm.seconds < 0.0 || timeSndfileDecode (file, numFrames) < 0.0)
    {
        failures.add ("the summary or libsndfile could not read " + file.getFullPathName());
        file.deleteFile();
        return -1.0;
    }

    std::printf ("  summary: %lld points of %d frames per channel, %.2f MB\n", (long long) warm.summary->getNumPoints(),
                 warm.summary->getFramesPerPoint(), (double) warm.summary->getMemoryBytes() / 1.0e6);

    if (! summaryMemoryAgrees (*warm.summary))
        failures.add ("the summary's memory differs from the arithmetic");

    std::vector<double> summaries, decodes;

    for (int turn = 0; turn < turns; ++turn)
    {
        if (turn % 2 == 0)
        {
            summaries.push_back (timeSummary (formats, file, numFrames).seconds);
            decodes.push_back (timeSndfileDecode (file, numFrames));
        }
        else
        {
            decodes.push_back (timeSndfileDecode (file, numFrames));
            summaries.push_back (timeSummary (formats, file, numFrames).seconds);
        }
    }

    file.deleteFile();

    const auto failed = [] (const std::vector<double>& times)
    {
        return std::any_of (times.begin(), times.end(), [] (double t) { return t < 0.0; });
    };

    if (failed (summaries) || failed (decodes))
    {
        failures.add ("a timed summary or decode failed");
        return -1.0;
    }

    const auto bytes = (double) (numFrames * 6);
    std::printf ("  load %s\n", loadText().toRawUTF8());
    std::printf ("  WaveformSummary::compute:  median %.3f s, %.0f MB/s (%s)\n", median (summaries),
                 bytes / 1.0e6 / median (summaries), listOf (summaries, 3).toRawUTF8());
    std::printf ("  libsndfile sf_readf_float: median %.3f s, %.0f MB/s (%s)\n", median (decodes),
                 bytes / 1.0e6 / median (decodes), listOf (decodes, 3).toRawUTF8());

    return median (summaries) / median (decodes);
}

//==============================================================================
// Part 2: the memory of a long recording's summary.

double runSummaryMemory()
{
    constexpr int64 numFrames = (int64) 4 * 3600 * 96000;
    constexpr int numChannels = 8;
    const auto bytes = summaryBytesFor (numFrames, numChannels);

    std::printf ("\n2. summary memory: 4 hours at 96 kHz, %d channels (%lld frames): %d frames per point, %lld bytes\n",
                 numChannels, (long long) numFrames, WaveformSummary::framesPerPointFor (numFrames, numChannels),
                 (long long) bytes);
    return (double) bytes / 1.0e6;
}

//==============================================================================
// Part 3: painting a full-screen plot.

/** True when every lane of the plot area shows some of the wave (a green
    brighter than the background and the grid).
*/
bool plotShowsEveryChannel (const juce::Image& image, int plotAreaHeight, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto found = false;

        for (int y = ch * plotAreaHeight / numChannels + 2; y < (ch + 1) * plotAreaHeight / numChannels - 2 && ! found; y += 3)
            for (int x = 16; x < plotWidth - 16 && ! found; x += 7)
                found = image.getPixelAt (x, y).getGreen() >= 0x80;

        if (! found)
            return false;
    }

    return true;
}

/** The paints of one zoom. */
struct Zoom
{
    const char* name;
    double framesPerPixel;
    std::vector<double> viewMs, painterMs;
    double shownFramesPerPixel = 0.0;
    bool samplesDrawn = false;
};

double slowestOf (const std::vector<double>& times)
{
    return times.empty() ? 0.0 : *std::max_element (times.begin(), times.end());
}

/** The editor's view as it would be on screen: a plot of plotWidth x
    plotHeight pixels, with the scroll bars beside it.
*/
class PlotOfRecording
{
public:
    PlotOfRecording (juce::AudioFormatManager& formats, const juce::File& recording)
        : file (recording), summaries (formats), view (summaries, formats),
          source (new WaveSourceFileImpl (formats, { recording }, false))
    {
        view.setBounds (0, 0, plotWidth + view.getScrollBarThickness(), plotHeight + view.getScrollBarThickness());
        view.setVisible (true);
    }

    ~PlotOfRecording()
    {
        view.setCutList ({}, {}, true);
        source = nullptr;
        pump (50);   // the sample loader releases its copies of the source on the message thread
    }

    /** Shows the recording and waits for its summary; null when none came. */
    WaveformSummary::Ptr showAndWaitForSummary (double timeoutSeconds)
    {
        if (source->getReader() == nullptr)
            return {};

        const auto start = Clock::now();
        view.setCutList (source->getFormat(), WaveCutList::ofWholeSource (source), true);

        while (view.getPlot().isWaitingForSummary (file) && secondsSince (start) < timeoutSeconds)
            pump (10);

        return view.getPlot().getSummary (file);
    }

    /** Zooms to about the frames per pixel, centred on the recording's middle,
        and waits for the samples when the plot wants them; false when they did
        not come.
    */
    bool zoomTo (Zoom& zoom, double timeoutSeconds)
    {
        auto& plot = view.getPlot();
        const auto total = (double) plot.getTotalFrames();
        const auto visibleWidth = (double) view.getVisibleWidth();

        view.setHorizontalZoom ((total / zoom.framesPerPixel + 2 * plotMargin) / visibleWidth, 0.0, false);
        view.setViewPosition (plot.frameToX (plot.getTotalFrames() / 2) - view.getVisibleWidth() / 2, 0);
        zoom.shownFramesPerPixel = total / (plot.getWidth() - 2 * plotMargin);

        const auto start = Clock::now();

        while (plot.wantsSamples() && ! plot.isShowingSamples() && secondsSince (start) < timeoutSeconds)
            pump (5);

        zoom.samplesDrawn = plot.isShowingSamples();
        return ! plot.wantsSamples() || zoom.samplesDrawn;
    }

    /** One frame of the view, as its window would paint it. */
    double paint (juce::Image& image)
    {
        const auto start = Clock::now();

        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
        }

        return millisecondsSince (start);
    }

    juce::Image makeImage() const { return juce::Image (juce::Image::RGB, view.getWidth(), view.getHeight(), true); }

    /** The frames the view shows, for the painter alone. */
    juce::Range<double> getVisibleFrames()
    {
        const auto& plot = view.getPlot();
        const auto framesPerPixel = (double) plot.getTotalFrames() / (plot.getWidth() - 2 * plotMargin);
        const auto first = (view.getViewPositionX() - plotMargin) * framesPerPixel;
        return { first, first + view.getVisibleWidth() * framesPerPixel };
    }

private:
    static constexpr int plotMargin = 8;   // the pixels the plot keeps free at either side

    juce::File file;
    WaveformSummaryCache summaries;
    WaveCutListView view;
    WaveSourceFile::Ptr source;
};

double painterPaint (juce::Image& image, const WaveformSummary& summary, juce::Range<double> frames)
{
    const auto start = Clock::now();

    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (WaveformViewColours::laneBackground));
        g.setColour (juce::Colour (WaveformViewColours::waveform));
        WaveformPainter::drawChannels (g, image.getBounds(), summary, frames.getStart(), frames.getEnd(), 0, summary.getNumChannels());
    }

    return millisecondsSince (start);
}

struct PaintFigures
{
    double viewMs = -1.0, painterMs = -1.0;   ///< the largest of the zooms' medians
    double slowestViewMs = 0.0, slowestPainterMs = 0.0;
};

PaintFigures runPainting (const juce::File& folder, juce::AudioFormatManager& formats, int minutes, int paints,
                          juce::StringArray& failures)
{
    constexpr double rate = 48000.0;
    constexpr int numChannels = 8;
    const auto numFrames = (int64) minutes * 60 * (int64) rate;
    const auto file = folder.getChildFile ("plot_8ch_48k_16bit.wav");
    PaintFigures figures;

    std::printf ("\n3. painting: 8-channel 16-bit 48 kHz, %d minutes, %lld frames, %.2f GB\n", minutes, (long long) numFrames,
                 (double) (numFrames * numChannels * 2) / 1.0e9);

    auto start = Clock::now();
    const SourceFrames source (numChannels, rate);

    if (! writeRecording (file, numChannels, 16, rate, numFrames, &source))
    {
        failures.add ("cannot write " + file.getFullPathName());
        file.deleteFile();
        return figures;
    }

    std::printf ("  written with our writer in %.1f s\n", secondsSince (start));

    {
        PlotOfRecording plot (formats, file);
        start = Clock::now();
        const auto summary = plot.showAndWaitForSummary (600.0);

        if (summary == nullptr)
        {
            failures.add ("the editor's view got no summary of the 8-channel recording");
            file.deleteFile();
            return figures;
        }

        std::printf ("  the editor's view had the summary cache's summary in %.1f s: %d frames per point, %.2f MB\n",
                     secondsSince (start), summary->getFramesPerPoint(), (double) summary->getMemoryBytes() / 1.0e6);

        if (! summaryMemoryAgrees (*summary))
            failures.add ("the summary's memory differs from the arithmetic");

        const auto wholeFramesPerPixel = (double) numFrames / (plotWidth - 16);
        std::vector<Zoom> zooms {
            { "whole recording", wholeFramesPerPixel, {}, {} },
            { "middle", std::sqrt (wholeFramesPerPixel * summary->getFramesPerPoint()), {}, {} },
            { "samples", 1.0, {}, {} },
        };

        auto viewImage = plot.makeImage();
        juce::Image painterImage (juce::Image::RGB, plotWidth, plotHeight, true);

        std::printf ("  %d timed paints per zoom after one untimed; a %dx%d plot of %d lanes\n", paints, plotWidth, plotHeight, numChannels);
        std::printf ("  the editor's WaveCutListView (paintEntireComponent into a juce::Image of %dx%d with its scroll bars):\n",
                     viewImage.getWidth(), viewImage.getHeight());

        for (auto& zoom : zooms)
        {
            start = Clock::now();

            if (! plot.zoomTo (zoom, 120.0))
                failures.add (juce::String ("the samples at the ") + zoom.name + " zoom did not arrive");

            const auto waitSeconds = secondsSince (start);
            plot.paint (viewImage);

            if (! plotShowsEveryChannel (viewImage, plotHeight, numChannels))
                failures.add (juce::String ("the editor's view at the ") + zoom.name + " zoom misses a channel");

            for (int i = 0; i < paints; ++i)
                zoom.viewMs.push_back (plot.paint (viewImage));

            // The painter alone, over the same frames.
            const auto frames = plot.getVisibleFrames();
            painterPaint (painterImage, *summary, frames);

            if (! plotShowsEveryChannel (painterImage, plotHeight, numChannels))
                failures.add (juce::String ("the painter at the ") + zoom.name + " zoom misses a channel");

            for (int i = 0; i < paints; ++i)
                zoom.painterMs.push_back (painterPaint (painterImage, *summary, frames));

            figures.viewMs = std::max (figures.viewMs, median (zoom.viewMs));
            figures.painterMs = std::max (figures.painterMs, median (zoom.painterMs));
            figures.slowestViewMs = std::max (figures.slowestViewMs, slowestOf (zoom.viewMs));
            figures.slowestPainterMs = std::max (figures.slowestPainterMs, slowestOf (zoom.painterMs));

            const auto drawn = zoom.samplesDrawn ? "samples drawn, read in " + juce::String (waitSeconds, 2) + " s"
                                                 : juce::String ("summary drawn");
            std::printf ("    %-16s %10.2f frames per pixel, %s: median %.2f ms, slowest %.2f ms (%s)\n", zoom.name,
                         zoom.shownFramesPerPixel, drawn.toRawUTF8(), median (zoom.viewMs), slowestOf (zoom.viewMs), listOf (zoom.viewMs, 2).toRawUTF8());
        }

        std::printf ("  WaveformPainter::drawChannels alone (summary only, the same frames, %dx%d):\n", plotWidth, plotHeight);

        for (const auto& zoom : zooms)
            std::printf ("    %-16s median %.2f ms, slowest %.2f ms (%s)\n", zoom.name, median (zoom.painterMs),
                         slowestOf (zoom.painterMs), listOf (zoom.painterMs, 2).toRawUTF8());
    }

    file.deleteFile();
    return figures;
}

//==============================================================================
// Part 4: the message thread while the file list scrolls its thumbnails.

/** Writes the folder bench-file-list lists; false when a file could not be written. */
bool makeListFolder (const juce::File& folder, int numFiles)
{
    if (! folder.createDirectory().wasOk())
        return false;

    juce::Random random (20240611);
    const auto framesBetween = [&random] (double rate) { return (int64) (rate * (0.1 + 0.9 * random.nextDouble())); };
    int written = 0;

    // Multi-mono sets of four mono files, one row each.
    for (int set = 0; set < 50 && written + 4 <= numFiles; ++set)
    {
        const auto rate = set % 3 == 0 ? 44100.0 : 48000.0;
        const auto frames = framesBetween (rate);

        for (int track = 1; track <= 4; ++track)
            if (! writeRecording (folder.getChildFile ("take" + juce::String (set * 7).paddedLeft ('0', 4) + "_TR" + juce::String (track) + ".wav"),
                                  1, set % 2 == 0 ? 24 : 16, rate, frames))
                return false;

        written += 4;
    }

    // Broadcast WAV files with a comment.
    for (int i = 0; i < 50 && written < numFiles; ++i, ++written)
    {
        namespace Keys = juce::mod::WavMetadata::Keys;
        juce::StringPairArray metadata;
        metadata.set (Keys::bwavDescription, "Scene " + juce::String (i) + " take 1, boom and lav");
        metadata.set (Keys::bwavOriginator, "Wavebay bench");
        metadata.set (Keys::bwavOriginationDate, "2024-06-11");
        metadata.set (Keys::bwavOriginationTime, "10:20:30");
        metadata.set ("ICMT", "Comment of bwf " + juce::String (i));

        if (! writeRecording (folder.getChildFile ("bwf_" + juce::String (i).paddedLeft ('0', 4) + ".wav"), 2, 24, 48000.0,
                              framesBetween (48000.0), nullptr, metadata))
            return false;
    }

    // Plain recordings.
    for (int i = 0; written < numFiles; ++i, ++written)
    {
        const auto rate = i % 5 == 0 ? 44100.0 : 48000.0;

        if (! writeRecording (folder.getChildFile ("rec_" + juce::String (i).paddedLeft ('0', 5) + ".wav"), 1 + i % 2,
                              (i / 2) % 2 == 0 ? 16 : 24, rate, framesBetween (rate)))
            return false;
    }

    return true;
}

/** Creates on the X server the atoms that a desktop's window manager would
    have created: on a bare Xvfb they are missing, and JUCE, which only looks
    them up (once, as it opens the display), fails to set its window's
    properties without them. Does nothing without a display.
*/
void prepareDisplayLikeADesktop()
{
    // Held open for the life of the process: a bare X server resets, and
    // forgets its atoms, when its last client disconnects.
    static Display* const display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                              "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE",
                              "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                              "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_PID", "_NET_WM_NAME", "UTF8_STRING" })
        XInternAtom (display, name, 0);

    XFlush (display);
}

bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

struct StallFigures
{
    StallProbe::Report shown, idle, listed, baseline, scrolled;
    double setFolderMs = 0.0, listPaintMs = 0.0, listPaintWithoutThumbnailsMs = 0.0;
    double loadSeconds = 0.0, scrollSeconds = 0.0;
    std::vector<double> stepMs, baselineStepMs;
    int numRows = 0, thumbnailsOnScreen = 0, thumbnailsDrawn = 0;
    bool realtimeProbe = false;

    double slowestStepMs() const { return stepMs.empty() ? 0.0 : *std::max_element (stepMs.begin(), stepMs.end()); }

    /** While the list is shown and scrolled with its thumbnails computing. */
    double scrolling() const { return std::max (scrolled.maxLatenessMs, slowestStepMs()); }

    /** While the window first shows and the folder is listed (its first fill and paint). */
    double listing() const { return std::max ({ shown.maxLatenessMs, listed.maxLatenessMs, setFolderMs }); }
};

/** How long the shown window is left idle, to see what the machine alone does to the probe. */
constexpr int idleControlMs = 10000;

/** The rows scrolled without the thumbnails, for comparison. */
constexpr int baselineRows = 2000;

/** The median of five paints of the whole component into an image, as its window would paint it. */
double medianPaintMs (juce::Component& component)
{
    juce::Image image (juce::Image::RGB, component.getWidth(), component.getHeight(), true);
    std::vector<double> paints;

    for (int i = 0; i < 5; ++i)
    {
        const auto start = Clock::now();
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        paints.push_back (millisecondsSince (start));
    }

    return median (paints);
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[std::min (values.size() - 1, (size_t) (fraction * (double) values.size()))];
}

struct StallResult
{
    double scrollingMs = -1.0, listingMs = -1.0;   // negative: not measured
};

/** The longest stalls, scrolling and listing, or negative values when they were not measured. */
StallResult runFileListStall (const juce::File& root, int numFiles, int scrollStep, int stepMs, juce::StringArray& failures)
{
    std::printf ("\n4. message thread: the file list of %d files shown and scrolled while thumbnails compute\n", numFiles);

    if (! hasDisplay())
    {
        std::printf ("  not measured: no display (run under xvfb-run -a -s \"-screen 0 1920x1080x24\")\n");
        return {};
    }

    const auto folder = root.getChildFile ("Recordings");
    auto start = Clock::now();

    if (! makeListFolder (folder, numFiles))
    {
        failures.add ("cannot write the file list's folder");
        return {};
    }

    std::printf ("  wrote %d files in %.1f s\n", numFiles, secondsSince (start));

    StallFigures figures;

    {
        AppGlobals globals (root.getChildFile ("settings.xml"));
        registerAppAudioFormats (globals.formatManager);
        FileListModelImpl model (globals.services);
        FileListPaneImpl pane (globals, model);
        auto& table = pane.getTable();
        StallProbe probe;

        probe.start();
        figures.realtimeProbe = probe.isRealtime();
        pump (20);
        probe.takeReport();

        // Shown, then listing.
        pane.setBounds (0, 0, plotWidth, plotHeight);
        pane.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        pane.setVisible (true);
        pump (200);
        figures.shown = probe.takeReport();

        // The machine's own floor: the window shown and nothing to do.
        pump (idleControlMs);
        figures.idle = probe.takeReport();

        const auto listStart = Clock::now();
        model.setFolder (folder);
        figures.setFolderMs = millisecondsSince (listStart);

        while (model.isLoading() && secondsSince (listStart) < listTimeoutSeconds)
            pump (1);

        figures.loadSeconds = secondsSince (listStart);
        pump (200);
        figures.listed = probe.takeReport();
        figures.numRows = model.getNumListItems();

        if (model.isLoading() || figures.numRows == 0)
        {
            failures.add ("the file list did not finish listing");
            return {};
        }

        const auto scrollRows = [&] (int numRows, std::vector<double>& stepTimes)
        {
            for (int row = 0; row < numRows; row += scrollStep)
            {
                const auto stepStart = Clock::now();
                table.scrollToEnsureRowIsOnscreen (row);
                stepTimes.push_back (millisecondsSince (stepStart));
                pump (stepMs);
            }
        };

        // For comparison: the same without the "Waveform" column, over the first rows.
        auto& header = table.getHeader();
        header.setColumnVisible (FileListModel::waveformColumn, false);
        pump (100);
        figures.listPaintWithoutThumbnailsMs = medianPaintMs (pane);
        probe.takeReport();
        scrollRows (std::min (figures.numRows, baselineRows), figures.baselineStepMs);
        pump (100);
        figures.baseline = probe.takeReport();

        header.setColumnVisible (FileListModel::waveformColumn, true);
        table.scrollToEnsureRowIsOnscreen (0);
        pump (200);
        probe.takeReport();

        // Scrolled end to end with the thumbnails, and their summaries awaited.
        start = Clock::now();
        scrollRows (figures.numRows, figures.stepMs);
        table.scrollToEnsureRowIsOnscreen (figures.numRows - 1);

        while (globals.waveformSummaries.getNumPending() > 0 && secondsSince (start) < listTimeoutSeconds)
            pump (5);

        pump (200);
        figures.scrollSeconds = secondsSince (start);
        figures.scrolled = probe.takeReport();
        probe.stop();

        figures.listPaintMs = medianPaintMs (pane);

        // The thumbnails of the last page are drawn.
        for (int row = 0; row < figures.numRows; ++row)
        {
            if (auto* thumbnail = dynamic_cast<ThumbnailComponent*> (table.getCellComponent (FileListModel::waveformColumn, row)))
            {
                ++figures.thumbnailsOnScreen;

                if (thumbnail->getWaveformDraw().getNumSummariesShown() > 0)
                    ++figures.thumbnailsDrawn;
            }
        }

        pane.removeFromDesktop();
    }

    folder.deleteRecursively();

    std::printf ("  load %s; probe at %s priority\n", loadText().toRawUTF8(), figures.realtimeProbe ? "real-time" : "high, not real-time,");
    std::printf ("  shown (window of %dx%d): longest stall %.1f ms, %s\n", plotWidth, plotHeight, figures.shown.maxLatenessMs,
                 figures.shown.describe().toRawUTF8());
    std::printf ("  idle for %.0f s (nothing to do; the machine's floor): longest stall %.1f ms, %s\n", idleControlMs / 1000.0,
                 figures.idle.maxLatenessMs, figures.idle.describe().toRawUTF8());
    std::printf ("  listed %d rows in %.2f s: longest stall %.1f ms, %s; setFolder itself %.1f ms\n", figures.numRows,
                 figures.loadSeconds, figures.listed.maxLatenessMs, figures.listed.describe().toRawUTF8(), figures.setFolderMs);
    std::printf ("  scrolled in %d steps of %d rows, %d ms apart, in %.1f s: longest stall %.1f ms, %s\n",
                 (int) figures.stepMs.size(), scrollStep, stepMs, figures.scrollSeconds, figures.scrolled.maxLatenessMs,
                 figures.scrolled.describe().toRawUTF8());
    std::printf ("  a scroll step itself (scrollToEnsureRowIsOnscreen): median %.2f ms, 99th percentile %.2f ms, slowest %.1f ms\n",
                 median (figures.stepMs), percentile (figures.stepMs, 0.99), figures.slowestStepMs());
    std::printf ("  a whole paint of the list (paintEntireComponent, thumbnails drawn): median %.1f ms\n", figures.listPaintMs);
    std::printf ("  for comparison, without the \"Waveform\" column: %d steps over the first rows: longest stall %.1f ms, %s;"
                 " a step itself: median %.2f ms, slowest %.1f ms; a whole paint %.1f ms\n",
                 (int) figures.baselineStepMs.size(), figures.baseline.maxLatenessMs, figures.baseline.describe().toRawUTF8(),
                 median (figures.baselineStepMs), percentile (figures.baselineStepMs, 1.0), figures.listPaintWithoutThumbnailsMs);
    std::printf ("  at the end: %d of the %d thumbnails in the table drawn\n", figures.thumbnailsDrawn, figures.thumbnailsOnScreen);

    if (figures.thumbnailsOnScreen == 0 || figures.thumbnailsDrawn < figures.thumbnailsOnScreen / 2)
        failures.add ("the thumbnails of the last page were not drawn");

    return { figures.scrolling(), figures.listing() };
}

//==============================================================================
juce::String figure (double value, int decimals)
{
    return value < 0.0 ? juce::String ("not measured") : juce::String (value, decimals);
}

int run (const juce::File& parent, int argc, char** argv)
{
    const auto mebibytes = parseArgument (argc, argv, "--mb", 1024);
    const auto turns = parseArgument (argc, argv, "--turns", 5);
    const auto minutes = parseArgument (argc, argv, "--minutes", 120);
    const auto paints = parseArgument (argc, argv, "--paints", 9);
    const auto numFiles = parseArgument (argc, argv, "--files", 10000);
    const auto scrollStep = parseArgument (argc, argv, "--scroll-step", 1);
    const auto stepMs = parseArgument (argc, argv, "--step-ms", 4);

    const auto root = parent.getNonexistentChildFile ("wavebay-waveform-bench", {}, false);

    if (! root.createDirectory().wasOk())
    {
        std::fprintf (stderr, "cannot create a folder in %s\n", parent.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("bench-waveform: %s, folder %s, load at start %s\n", sf_version_string(), root.getFullPathName().toRawUTF8(),
                 loadText().toRawUTF8());

    juce::AudioFormatManager formats;
    registerAppAudioFormats (formats);
    juce::StringArray failures;

    const auto ratio = runSummaryAgainstDecode (root, formats, mebibytes, turns, failures);
    const auto summaryMb = runSummaryMemory();
    const auto paint = runPainting (root, formats, minutes, paints, failures);
    const auto stalls = runFileListStall (root, numFiles, scrollStep, stepMs, failures);

    root.deleteRecursively();

    for (const auto& failure : failures)
        std::fprintf (stderr, "FAILED: %s\n", failure.toRawUTF8());

    std::printf ("\nmeasured:\n");
    std::printf ("  ratio summary_vs_decode: median of %d WaveformSummary::compute runs (program's reader, opened as the cache opens files)"
                 " over median of %d libsndfile sf_readf_float decodes in 65536-frame blocks; %d MiB 24-bit stereo WAV from our writer,"
                 " warm page cache\n", turns, turns, mebibytes);
    std::printf ("  summary_mb_4h_96k_8ch: bytes of one summary of 4 h at 96 kHz x 8 channels from framesPerPointFor"
                 " (checked against getMemoryBytes), in 10^6 bytes\n");
    std::printf ("  max_paint_ms: the editor's WaveCutListView painted whole (1920x1000 plot and scroll bars) into a juce::Image,"
                 " 8 lanes of a %d-minute 48 kHz recording; largest of the medians at whole, middle and sample zoom, each after"
                 " the summary (and the samples) arrived; slowest single paint %.2f ms; WaveformPainter::drawChannels alone %.2f ms"
                 " (slowest %.2f ms)\n", minutes, paint.slowestViewMs, paint.painterMs, paint.slowestPainterMs);
    std::printf ("  max_message_thread_stall_ms: FileListPaneImpl + FileListModelImpl in a 1920x1000 window, %d files, listed;"
                 " scrolled end to end %d row(s) per step while thumbnails compute; largest lateness of messages posted every"
                 " 1 ms, or of a scroll step's call on the message thread\n", numFiles, scrollStep);
    std::printf ("  listing_stall_ms: the same window shown, then the folder listed (setFolder, the first fill and paint of the"
                 " rows); largest lateness, or setFolder's own time\n");

    std::printf ("ratio summary_vs_decode=%s\n", figure (ratio, 3).toRawUTF8());
    std::printf ("summary_mb_4h_96k_8ch=%s\n", figure (summaryMb, 2).toRawUTF8());
    std::printf ("max_paint_ms=%s\n", figure (paint.viewMs, 2).toRawUTF8());
    std::printf ("max_message_thread_stall_ms=%s\n", figure (stalls.scrollingMs, 1).toRawUTF8());
    std::printf ("listing_stall_ms=%s\n", figure (stalls.listingMs, 1).toRawUTF8());
    std::fflush (stdout);

    return failures.isEmpty() ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Before JUCE opens the display and looks the atoms up.
    prepareDisplayLikeADesktop();
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto* tmp = std::getenv ("TMPDIR");
    const auto folder = folderArgument (argc, argv);
    const juce::File parent (folder.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (folder)
                                                 : juce::File ((tmp != nullptr && *tmp != 0) ? juce::String (tmp) : juce::String ("/tmp")));
    return run (parent, argc, argv);
}
