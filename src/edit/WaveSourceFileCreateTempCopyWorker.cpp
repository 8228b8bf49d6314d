/*
 * Copies a recording into temporary files on a worker thread and opens the copy as a temporary
 * source. invokeAsync hands the worker to the user interface's job runner and casts the finished
 * base pointer back for onDone. doWork reads through a duplicate of the source in blocks and
 * writes each block. It then reopens the written files and checks their length and format before
 * setting the result; failures after the writer exists leave no files behind.
 */
#include "edit/WaveSourceFileCreateTempCopyWorker.h"

#include "edit/WaveSourceFileImpl.h"
#include "edit/WaveTempFiles.h"

namespace
{
    // Frames copied per block, through one buffer for the whole job.
    constexpr juce::int64 maxBlockFrames = 16384;

    void removeFiles (const juce::Array<juce::File>& files)
    {
        for (const auto& file : files)
            file.deleteFile();
    }
}

WaveSourceFileCreateTempCopyWorker::Ptr WaveSourceFileCreateTempCopyWorker::invokeAsync (UIBehaviour& ui, juce::AudioFormatManager& formats,
                                                                                         WaveSourceFile::Ptr source,
                                                                                         const juce::String& title,
                                                                                         std::function<void (Ptr)> onDone)
{
    Ptr worker (new WaveSourceFileCreateTempCopyWorker (formats, std::move (source)));

    auto onFinished = [onDone = std::move (onDone)] (AsyncProgressWorker::Ptr finished)
    {
        // onDone may be empty; otherwise it receives this same worker, cast back from the base
        // pointer.
        if (onDone != nullptr)
            onDone (dynamic_cast<WaveSourceFileCreateTempCopyWorker*> (finished.get()));
    };

    ui.runJobAsync (AsyncProgressWorker::Ptr (worker.get()), title, std::move (onFinished));
    return worker;
}

WaveSourceFileCreateTempCopyWorker::WaveSourceFileCreateTempCopyWorker (juce::AudioFormatManager& formats,
                                                                        WaveSourceFile::Ptr sourceToCopy)
    : AsyncProgressWorker ("WaveSourceFileCreateTempCopy"),
      formatManager (formats),
      source (std::move (sourceToCopy))
{
}

juce::String WaveSourceFileCreateTempCopyWorker::doWork()
{
    if (source == nullptr)
        return "invalid parameter";

    // This thread reads through a reader of its own.
    auto original = source->duplicate (formatManager);

    if (original == nullptr)
        return "read failed";

    const auto names = createTempFileNames (original->getFiles().size());
    const auto format = original->getFormat();
    auto writer = createTempWriter (names, format);

    if (writer == nullptr)
    {
        // Any of the names the writer managed to create are removed.
        removeFiles (names);
        return "writer creation failed";
    }

    // Whatever goes wrong from here, no half-written copy is left behind.
    const auto fail = [&writer, &names] (const juce::String& text)
    {
        writer.reset();
        removeFiles (names);
        return text;
    };

    const auto length = original->getLengthInSamples();
    // Length 5000 gives one 5000-frame buffer; an empty recording gets a one-frame buffer through
    // jmax, and the loop below never runs.
    const auto blockFrames = (int) juce::jmin (length, maxBlockFrames);
    juce::AudioBuffer<float> block (format.numChannels, juce::jmax (1, blockFrames));

    for (juce::int64 done = 0; done < length;)
    {
        if (threadShouldExit())
            return fail (canceledText);

        // Length 40000 reads blocks of 16384, 16384 and 7232 frames.
        const auto frames = (int) juce::jmin ((juce::int64) blockFrames, length - done);

        if (! original->read (block.getArrayOfWritePointers(), format.numChannels, done, frames))
            return fail ("read failed");

        if (! writer->writeFromFloatArrays (block.getArrayOfReadPointers(), format.numChannels, frames))
            return fail ("write failed");

        done += frames;
        // Inside the loop length is nonzero, so this fraction is defined and reaches 1 with the
        // last block.
        progress.store ((double) done / (double) length);
    }

    if (! writer->flush())
        return fail ("write failed");

    writer.reset(); // completes the files

    WaveSourceFile::Ptr copy (new WaveSourceFileImpl (formatManager, names, true));

    // A copy without a reader never took its files, so its destructor would delete nothing; fail
    // removes them.
    if (copy->getReader() == nullptr)
        return fail ("reader creation failed");

    // A copy that does not hold the whole recording is no copy (the temporary
    // source deletes its files as it goes).
    if (copy->getLengthInSamples() != length || copy->getFormat() != format)
        return "write failed";

    // Set only on success, so getResult stays null after any failure.
    result = copy;
    return {};
}
