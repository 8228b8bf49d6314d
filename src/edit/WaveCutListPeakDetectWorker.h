#pragma once

#include "app/AsyncProgressWorker.h"
#include "app/UIBehaviour.h"
#include "edit/WaveCutList.h"

#include <functional>

/**
    Finds the largest absolute sample value of a range of a cut list, over all
    channels (for normalize).

    Reads through duplicates of the list's sources opened on the job's thread.
    The result text is empty on success, "canceled" when the job was asked to
    stop, otherwise the failure.
*/
class WaveCutListPeakDetectWorker final : public AsyncProgressWorker
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveCutListPeakDetectWorker>;

    /** Starts the job behind the user interface's progress dialog; onDone runs on the message
        thread with the worker once the job has ended, successfully or not.
        Message thread only.
    */
    static Ptr invokeAsync (UIBehaviour& ui, juce::AudioFormatManager& formats, const WaveCutList& cutList, WaveRange64 range,
                            const juce::String& title, std::function<void (Ptr)> onDone);

    /** A job over the output range [range.start, range.end) of a copy of the
        list, which must lie inside it and not be empty. Start it with
        notifyDidStart() and startThread() (invokeAsync does both).
    */
    WaveCutListPeakDetectWorker (juce::AudioFormatManager& formats, const WaveCutList& cutList, WaveRange64 range);

    /** The largest absolute sample value found; 0 until the job succeeded.
        Read it once the job has ended.
    */
    float getPeak() const noexcept { return peak; }

private:
    juce::String doWork() override;

    juce::AudioFormatManager& formatManager;
    const WaveCutList cutList;
    const WaveRange64 range;
    float peak = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCutListPeakDetectWorker)
};
