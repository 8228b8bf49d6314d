/*
 * Streams an output range of a cut list through a reader over duplicated sources, scales each
 * block by a gain that moves in a straight line, and writes the blocks to newly named temporary
 * files. Once those files reopen as a source of the expected length and format, the result becomes
 * a one-segment list over that source. invokeAsync builds the worker and hands it to the user
 * interface's job runner, whose completion callback casts the finished worker back to this type
 * for onDone. doWork runs on the job thread and returns empty text on success; on any failure
 * after names exist it deletes the temporary files.
 */
#include "edit/WaveCutListCreateRampedWorker.h"

#include "edit/WaveCutListReaderImpl.h"
#include "edit/WaveSourceFileImpl.h"
#include "edit/WaveTempFiles.h"

namespace
{
    // Frames per block: the job streams, it never holds the whole range.
    constexpr juce::int64 maxBlockFrames = 16384;

    // Removes each listed file, so that temporary names made for a failed job do not stay on disk.
    void deleteFiles (const juce::Array<juce::File>& files)
    {
        for (const auto& file : files)
            file.deleteFile();
    }

    // Multiplies the first numFrames frames of every channel by a gain that
    // starts at startGain and grows by step after each frame.
    void applyRamp (juce::AudioBuffer<float>& buffer, int numFrames, float startGain, float endGain)
    {
        // A moving gain is applied frame by frame; a constant zero gain clears the samples, a
        // constant one leaves them as they are, and any other constant multiplies them with the
        // vector routine.
        if (startGain != endGain)
        {
            // The step is the gain change per frame, so the last frame gets endGain minus one
            // step, and endGain itself falls on the first frame of the next block; e.g. 0 to 1
            // over 4 frames gives 0, 0.25, 0.5 and 0.75.
            const auto step = (endGain - startGain) / (float) numFrames;

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                auto* samples = buffer.getWritePointer (channel);
                auto gain = startGain;

                for (int i = 0; i < numFrames; ++i)
                {
                    samples[i] *= gain;
                    gain += step;
                }
            }
        }
        else if (startGain == 0.0f)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (channel), numFrames);
        }
        else if (startGain != 1.0f)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), startGain, numFrames);
        }
    }
}

WaveCutListCreateRampedWorker::Ptr WaveCutListCreateRampedWorker::invokeAsync (UIBehaviour& ui, juce::AudioFormatManager& formats,
                                                                              const WaveCutList& list,
                                                                              WaveRange64 rangeToRamp,
                                                                              float gainAtStart, float gainAtEnd,
                                                                              const juce::String& title,
                                                                              std::function<void (Ptr)> onDone)
{
    Ptr worker (new WaveCutListCreateRampedWorker (formats, list, rangeToRamp, gainAtStart, gainAtEnd));

    ui.runJobAsync (worker.get(), title, [onDone = std::move (onDone)] (AsyncProgressWorker::Ptr finished)
    {
        if (onDone != nullptr)
            onDone (dynamic_cast<WaveCutListCreateRampedWorker*> (finished.get()));
    });

    return worker;
}

WaveCutListCreateRampedWorker::WaveCutListCreateRampedWorker (juce::AudioFormatManager& formats, const WaveCutList& list,
                                                              WaveRange64 rangeToRamp, float gainAtStart, float gainAtEnd)
    : AsyncProgressWorker ("WaveCutListCreateRamped"),
      formatManager (formats),
      cutList (list),
      range (rangeToRamp),
      startGain (gainAtStart),
      endGain (gainAtEnd)
{
}

juce::String WaveCutListCreateRampedWorker::doWork()
{
    // The first segment's source supplies the output's format and its number of files, so the job
    // cannot start without one.
    if (cutList.isEmpty() || cutList.getSegments().front().source == nullptr)
        return "invalid parameter";

    const auto& firstSource = *cutList.getSegments().front().source;
    const auto format = firstSource.getFormat();
    const auto length = range.getLength();

    // The range must be non-empty and lie within the list's output; e.g. for a 1000-frame list,
    // [900, 1000) passes and [900, 1001) fails.
    if (format.numChannels < 1 || range.start < 0 || length < 1 || range.end > cutList.getTotalLength())
        return "invalid parameter";

    WaveCutListReaderImpl reader;
    // The reader works on duplicates of the sources, opened for reading on this job's thread.
    reader.setCutList (cutList.duplicateSources (formatManager));
    reader.setPosition (range.start);

    // The output gets as many temporary files as the first source has.
    const auto numFiles = firstSource.getFiles().size();
    const auto names = createTempFileNames (numFiles);

    // When fewer names came back than were asked for, the names that were made are deleted before
    // the job gives up.
    if (names.size() != numFiles)
    {
        deleteFiles (names);
        return "writer creation failed";
    }

    auto writer = createTempWriter (names, format);

    if (writer == nullptr)
    {
        deleteFiles (names);
        return "writer creation failed";
    }

    // Whatever ends the job before the source exists takes its files with it.
    const auto fail = [&writer, &names] (const char* text)
    {
        writer.reset();
        deleteFiles (names);
        return juce::String (text);
    };

    const auto numChannels = format.numChannels;
    // A block holds at most maxBlockFrames frames and never more than the range; e.g. a 5000-frame
    // range is read in one 5000-frame block, and a 40000-frame range in blocks of 16384, 16384 and
    // 7232.
    const auto blockFrames = (int) juce::jmin (length, maxBlockFrames);
    juce::AudioBuffer<float> buffer (numChannels, blockFrames);

    // The gain at an output frame, in double precision, stored as float.
    const auto gainAt = [this, length] (juce::int64 frame)
    {
        // The gain is worked out from the frame's distance to the range start and not summed up,
        // so each block starts exactly on the line and the float drift of applyRamp's running sum
        // lasts one block at most.
        return (float) ((double) startGain
                        + (double) (frame - range.start) * ((double) endGain - (double) startGain) / (double) length);
    };

    for (auto frame = range.start; frame < range.end;)
    {
        if (threadShouldExit())
            return fail (canceledText);

        // The last block may be shorter than the buffer.
        const auto n = (int) juce::jmin ((juce::int64) blockFrames, range.end - frame);

        if (! reader.read (buffer.getArrayOfWritePointers(), numChannels, n))
            return fail ("read failed");

        applyRamp (buffer, n, gainAt (frame), gainAt (frame + n));

        if (! writer->writeFromFloatArrays (buffer.getArrayOfReadPointers(), numChannels, n))
            return fail ("write failed");

        frame += n;
        // progress is the fraction of the range already written, from 0 up to 1.
        progress = (double) (frame - range.start) / (double) length;
    }

    // Resetting the writer closes the files before they are opened again as a source.
    writer.reset();

    // The new source is built over the temporary names; the check below decides whether they are
    // kept.
    WaveSourceFile::Ptr source (new WaveSourceFileImpl (formatManager, names, true));

    // A source that opened owns its files now; a short one (its last data
    // never reached the disk) is dropped with them.
    if (source->getReader() == nullptr || source->getLengthInSamples() != length || source->getFormat() != format)
    {
        source = nullptr;
        deleteFiles (names);
        return "file creation failed";
    }

    // On success the result is the whole new source as a single segment, and the empty text
    // reports success.
    result = WaveCutList::ofWholeSource (source);
    return {};
}
