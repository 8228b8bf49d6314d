/*
 * Scans a range of a cut list for its largest absolute sample value as a background job.
 * invokeAsync builds the worker and hands it to the user interface's job runner, which later calls
 * doWork on the job's thread. doWork streams the range through a reader over duplicated sources,
 * in blocks of at most 16384 frames, and updates progress after each block. It stores the peak
 * only when every block was read, and its result text names the failure, if any.
 */
#include "edit/WaveCutListPeakDetectWorker.h"

#include "edit/WaveCutListReaderImpl.h"

namespace
{
    // Frames per block: the job streams, it never holds the whole range.
    constexpr juce::int64 maxBlockFrames = 16384;
}

WaveCutListPeakDetectWorker::Ptr WaveCutListPeakDetectWorker::invokeAsync (UIBehaviour& ui, juce::AudioFormatManager& formats,
                                                                          const WaveCutList& list,
                                                                          WaveRange64 rangeToScan,
                                                                          const juce::String& title,
                                                                          std::function<void (Ptr)> onDone)
{
    Ptr worker (new WaveCutListPeakDetectWorker (formats, list, rangeToScan));

    ui.runJobAsync (worker.get(), title, [onDone = std::move (onDone)] (AsyncProgressWorker::Ptr finished)
    {
        // The job runner passes back a base-class pointer; it is cast back so that onDone gets the
        // peak-detect worker and can ask it for the peak.
        if (onDone != nullptr)
            onDone (dynamic_cast<WaveCutListPeakDetectWorker*> (finished.get()));
    });

    return worker;
}

WaveCutListPeakDetectWorker::WaveCutListPeakDetectWorker (juce::AudioFormatManager& formats, const WaveCutList& list,
                                                          WaveRange64 rangeToScan)
    : AsyncProgressWorker ("WaveCutListPeakDetect"),
      formatManager (formats),
      cutList (list),
      range (rangeToScan)
{
}

juce::String WaveCutListPeakDetectWorker::doWork()
{
    if (cutList.isEmpty() || cutList.getSegments().front().source == nullptr)
        return "invalid parameter";

    const auto numChannels = cutList.getSegments().front().source->getFormat().numChannels;
    const auto length = range.getLength();

    // The range is half-open and must lie within the list: for a list of 1000 frames, [0, 1000)
    // passes and [500, 1001) does not.
    if (range.start < 0 || length < 1 || range.end > cutList.getTotalLength())
        return "invalid parameter";

    // A list without channels has no samples: its peak stays 0.
    if (numChannels < 1)
    {
        progress = 1.0;
        return {};
    }

    WaveCutListReaderImpl reader;
    reader.setCutList (cutList.duplicateSources (formatManager));
    reader.setPosition (range.start);

    // The buffer is sized once for the largest block: a 1000-frame range gets a 1000-frame buffer,
    // and a 100000-frame range gets one of 16384.
    const auto blockFrames = (int) juce::jmin (length, maxBlockFrames);
    juce::AudioBuffer<float> buffer (numChannels, blockFrames);
    auto found = 0.0f;

    for (auto frame = range.start; frame < range.end;)
    {
        if (threadShouldExit())
            return canceledText;

        const auto n = (int) juce::jmin ((juce::int64) blockFrames, range.end - frame);

        if (! reader.read (buffer.getArrayOfWritePointers(), numChannels, n))
            return "read failed";

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto minAndMax = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel), n);
            // Both ends of the block's range count: with a minimum of -0.8 and a maximum of 0.5,
            // the peak so far rises to 0.8.
            found = juce::jmax (found, std::abs (minAndMax.getStart()), std::abs (minAndMax.getEnd()));
        }

        frame += n;
        progress = (double) (frame - range.start) / (double) length;
    }

    // The peak is written only here, so a failed or canceled job leaves it at 0.
    peak = found;
    return {};
}
