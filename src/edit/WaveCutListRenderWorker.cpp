/*
 * Renders a cut list as a background job, either into one file or into a set of mono WAV files
 * with one file per channel. doWork checks the parameters and has WaveFileReplacement create new
 * files for the targets. It then builds a writer, whose format follows the single target's
 * extension, and streams the list through a read-ahead thread into it. Every 1048576 frames it
 * asks the disk to start writing back. Once the writer is closed, each new file is synced and read
 * back to confirm its channel count and length, and only then are permissions kept and the targets
 * replaced.
 */
#include "edit/WaveCutListRenderWorker.h"

#include "edit/WaveCutListReadAhead.h"
#include "edit/WaveCutListReaderImpl.h"
#include "edit/WaveFileReplacement.h"
#include "formats/MultiMonoWavAudioFormatWriter.h"
#include "formats/WavAudioFormat.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Frames per block: the job streams, it never holds the whole list.
    constexpr juce::int64 maxBlockFrames = 16384;

    // Output buffering of a single target.
    constexpr size_t streamBufferBytes = 16384;

    enum class TargetFormat
    {
        wav,
        aiff,
        flac,
        ogg
    };

    // Any extension other than the AIFF, FLAC and Ogg ones, including none, is written as WAV.
    TargetFormat targetFormatFor (const juce::File& file)
    {
        const auto extension = file.getFileExtension().toLowerCase();

        if (extension == ".aif" || extension == ".aiff")
            return TargetFormat::aiff;

        if (extension == ".flac")
            return TargetFormat::flac;

        if (extension == ".ogg")
            return TargetFormat::ogg;

        return TargetFormat::wav;
    }

    std::unique_ptr<juce::AudioFormat> createAudioFormat (TargetFormat kind)
    {
        switch (kind)
        {
            case TargetFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
            case TargetFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
            case TargetFormat::ogg:  return std::make_unique<juce::OggVorbisAudioFormat>();
            case TargetFormat::wav:  break;
        }

        return std::make_unique<juce::mod::WavAudioFormat>();
    }

    // The depth closest to the one asked for; of two equally close, the deeper.
    int nearestBitDepth (const juce::Array<int>& depths, int wanted)
    {
        // 0 marks that nothing is chosen yet, and it is also the result when the format offers no
        // depths. For depths 8, 16, 24 and 32 and a wish of 20, 16 and 24 are both 4 away, and 24
        // wins.
        auto best = 0;

        for (auto depth : depths)
        {
            const auto distance = std::abs (depth - wanted), bestDistance = std::abs (best - wanted);

            if (best == 0 || distance < bestDistance || (distance == bestDistance && depth > best))
                best = depth;
        }

        return best;
    }

    // Lossless formats take their first option; Ogg Vorbis loses least at its
    // highest bit rate.
    int qualityOptionFor (TargetFormat kind, juce::AudioFormat& format)
    {
        // This is the last option index, or 0 when the format lists no options.
        return kind == TargetFormat::ogg ? juce::jmax (0, format.getQualityOptions().size() - 1) : 0;
    }

    // True when the file reads back in full: its header was completed and
    // every frame reached it.
    bool readsBackInFull (juce::AudioFormat& format, const juce::File& file, int numChannels, juce::int64 length)
    {
        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (! stream->openedOk())
            return false;

        // Passing false means the stream is not deleted when opening fails, so the unique_ptr
        // still owns it and deletes it if no reader is created.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.get(), false));

        if (reader == nullptr)
            return false;

        stream.release(); // now owned by the reader
        // A header left unfinished or a short write shows up here as a different channel count or
        // length.
        return reader->numChannels == (unsigned int) numChannels && reader->lengthInSamples == length;
    }

    /** Has the disk start writing what the job wrote so far while the job goes
        on. Without it the system may keep a whole recording in memory until the
        final flush, and the job then waits for all of it at the end.
    */
    class EarlyWriteback
    {
    public:
        explicit EarlyWriteback (const juce::Array<juce::File>& files)
        {
            // A file that fails to open is stored as -1, and both start and the destructor skip
            // it.
            for (const auto& file : files)
                descriptors.push_back (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
        }

        ~EarlyWriteback()
        {
            for (const auto fd : descriptors)
                if (fd >= 0)
                    ::close (fd);
        }

        /** Starts writing every dirty page of the files; does not wait. */
        void start() const
        {
            // Offset 0 with length 0 covers the whole file, and SYNC_FILE_RANGE_WRITE only queues
            // the writes without waiting.
            for (const auto fd : descriptors)
                if (fd >= 0)
                    ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }

    private:
        std::vector<int> descriptors;

        JUCE_DECLARE_NON_COPYABLE (EarlyWriteback)
    };

    // Frames between two starts of early writeback.
    constexpr juce::int64 writebackIntervalFrames = 1 << 20;
}

WaveCutListRenderWorker::Ptr WaveCutListRenderWorker::invokeAsync (UIBehaviour& ui, juce::AudioFormatManager& formats,
                                                                  const WaveCutList& list,
                                                                  const juce::Array<juce::File>& targets,
                                                                  int bits, const juce::StringPairArray& values,
                                                                  const juce::String& title,
                                                                  std::function<void (Ptr)> onDone)
{
    Ptr worker (new WaveCutListRenderWorker (formats, list, targets, bits, values));

    ui.runJobAsync (worker.get(), title, [onDone = std::move (onDone)] (AsyncProgressWorker::Ptr finished)
    {
        if (onDone != nullptr)
            onDone (dynamic_cast<WaveCutListRenderWorker*> (finished.get()));
    });

    return worker;
}

WaveCutListRenderWorker::WaveCutListRenderWorker (juce::AudioFormatManager& formats, const WaveCutList& list,
                                                  const juce::Array<juce::File>& targets, int bits,
                                                  const juce::StringPairArray& values)
    : AsyncProgressWorker ("WaveCutListRender"),
      formatManager (formats),
      cutList (list),
      files (targets),
      bitsPerSample (bits),
      metadata (values)
{
}

juce::String WaveCutListRenderWorker::doWork()
{
    if (cutList.isEmpty() || files.isEmpty() || cutList.getSegments().front().source == nullptr)
        return "invalid parameter";

    const auto format = cutList.getSegments().front().source->getFormat();
    const auto numChannels = format.numChannels;
    // More than one target means a set of mono files, which needs exactly one file per channel.
    const auto isSet = files.size() > 1;

    if (numChannels < 1 || format.sampleRate <= 0.0 || (isSet && files.size() != numChannels))
        return "invalid parameter";

    const juce::String openFailed (isSet ? "failed to create a writer" : "failed to open");

    // Removes what it wrote on every way out, unless it was put in place.
    WaveFileReplacement replacement;

    // Every target is checked before createNewFiles runs, so a bad target ends the job before any
    // new file is made.
    for (const auto& file : files)
    {
        const auto check = replacement.addTarget (file);

        if (check == WaveFileReplacement::TargetCheck::invalid)
            return "invalid parameter";

        if (check == WaveFileReplacement::TargetCheck::notAFile)
            return openFailed;
    }

    if (! replacement.createNewFiles())
        return openFailed;

    std::unique_ptr<juce::AudioFormat> outputFormat;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (! isSet)
    {
        const auto kind = targetFormatFor (replacement.getTarget (0));
        outputFormat = createAudioFormat (kind);

        auto stream = std::make_unique<juce::FileOutputStream> (replacement.getNewFile (0), streamBufferBytes);

        // Rewinding and truncating drop whatever the new file already held, so the writer starts
        // on an empty file.
        if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
            return openFailed;

        const auto bits = nearestBitDepth (outputFormat->getPossibleBitDepths(), bitsPerSample);

        // A WAV target gets the canonical channel layout for the count; the other formats take the
        // bare count and a quality option.
        if (kind == TargetFormat::wav)
            writer.reset (outputFormat->createWriterFor (stream.get(), format.sampleRate,
                                                         juce::mod::WavAudioFormat::canonicalChannelSet (numChannels),
                                                         bits, metadata, 0));
        else
            writer.reset (outputFormat->createWriterFor (stream.get(), format.sampleRate, (unsigned int) numChannels,
                                                         bits, metadata, qualityOptionFor (kind, *outputFormat)));

        if (writer == nullptr)
            return "failed to create a writer";

        // Until this point the stream is still owned here, so it is deleted if creating the writer
        // fails.
        stream.release(); // now owned by the writer
    }
    else
    {
        outputFormat = std::make_unique<juce::mod::WavAudioFormat>();
        writer = MultiMonoWavAudioFormatWriter::create (replacement.getNewFiles(),
                                                        nearestBitDepth (outputFormat->getPossibleBitDepths(), bitsPerSample),
                                                        metadata, format.sampleRate);

        if (writer == nullptr)
            return "failed to create a writer";
    }

    WaveCutListReaderImpl reader;
    reader.setCutList (cutList.duplicateSources (formatManager));
    reader.setPosition (0);

    const auto totalLength = reader.getTotalLength();
    // The block size is at least 1 and at most 16384: a 1000-frame list reads in one 1000-frame
    // block, and a list of zero total length still gets a usable size.
    const auto blockFrames = (int) juce::jmax ((juce::int64) 1, juce::jmin (totalLength, maxBlockFrames));

    const EarlyWriteback writeback (replacement.getNewFiles());

    {
        // Integer writers get integers: straight from sources of integers of up
        // to 24 bits (exactly what the round trip through floats would give),
        // else converted from floats on the reading thread.
        using Samples = WaveCutListReadAhead::Samples;
        // An integer writer starts with integer delivery. Any segment without a reader, with float
        // data or with more than 24 bits switches the whole render to converted floats.
        auto samples = writer->isFloatingPoint() ? Samples::floats : Samples::integers;

        if (samples == Samples::integers)
            for (const auto& segment : reader.getCutList().getSegments())
                if (segment.source == nullptr || segment.source->getReader() == nullptr
                    || segment.source->getReader()->usesFloatingPointData || segment.source->getReader()->bitsPerSample > 24)
                    samples = Samples::convertedFloats;

        // This scope ensures the reading thread is stopped and joined before the writer is closed
        // below. The reader that thread uses is declared earlier and outlives it.
        WaveCutListReadAhead readAhead (reader, numChannels, blockFrames, totalLength, samples);

        for (juce::int64 done = 0; done < totalLength;)
        {
            if (threadShouldExit())
                return canceledText;

            auto* block = readAhead.next();

            // A null block before all frames arrived means the reading thread stopped on a failed
            // read.
            if (block == nullptr)
                return "read failed";

            const auto n = block->numFrames;

            if (! writer->write (block->channels.data(), n))
                return "write failed";

            // The block is released only after the write, since the writer reads straight from the
            // block's buffers.
            readAhead.release (block);

            // This is true when a block crosses a multiple of 1048576 frames: a done of 1040000
            // plus 16384 gives 1056384, so writeback starts.
            if ((done + n) / writebackIntervalFrames != done / writebackIntervalFrames)
                writeback.start();

            done += n;
            progress = (double) done / (double) totalLength;
        }
    }

    // Completes the headers; whether everything reached the files shows when
    // they are read back.
    writer.reset();

    // Members of a set are mono, so each is checked for one channel, and every file must hold all
    // totalLength frames.
    const auto memberChannels = isSet ? 1 : numChannels;

    for (int i = 0; i < replacement.getNumTargets(); ++i)
        if (! replacement.syncNewFile (i) || ! readsBackInFull (*outputFormat, replacement.getNewFile (i), memberChannels, totalLength))
            return "write failed";

    // This is the last chance to cancel before the targets are replaced.
    if (threadShouldExit())
        return canceledText;

    if (! replacement.keepPermissions())
        return "write failed";

    if (! replacement.replaceTargets())
        return "failed to replace the file";

    // This also covers a list of zero total length, where the loop never set progress.
    progress = 1.0;
    return {};
}
