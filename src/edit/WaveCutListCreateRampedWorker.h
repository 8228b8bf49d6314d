#pragma once

#include "app/AsyncProgressWorker.h"
#include "app/UIBehaviour.h"
#include "edit/WaveCutList.h"

#include <functional>

/**
    Multiplies a range of a cut list by a gain that moves in a straight line
    from a start gain to an end gain, and writes the result into a new
    temporary source: mute (0 to 0), fade in (0 to 1), fade out (1 to 0) and
    normalize (g to g) are all this one job.

    Reads through duplicates of the list's sources opened on the job's thread.
    The result text is empty on success, "canceled" when the job was asked to
    stop, otherwise the failure; a failed or cancelled job removes its
    temporary files at once.
*/
class WaveCutListCreateRampedWorker final : public AsyncProgressWorker
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveCutListCreateRampedWorker>;

    /** Starts the job behind the user interface's progress dialog; onDone runs on the message
        thread with the worker once the job has ended, successfully or not.
        Message thread only.
    */
    static Ptr invokeAsync (UIBehaviour& ui, juce::AudioFormatManager& formats, const WaveCutList& cutList, WaveRange64 range,
                            float startGain, float endGain, const juce::String& title,
                            std::function<void (Ptr)> onDone);

    /** A job over the output range [range.start, range.end) of a copy of the
        list, which must lie inside it and not be empty. Start it with
        notifyDidStart() and startThread() (invokeAsync does both).
    */
    WaveCutListCreateRampedWorker (juce::AudioFormatManager& formats, const WaveCutList& cutList, WaveRange64 range,
                                   float startGain, float endGain);

    /** The one-segment list over the new temporary source, as long as the
        range; empty unless the job succeeded. Read it once the job has ended.
    */
    const WaveCutList& getResult() const noexcept { return result; }

private:
    juce::String doWork() override;

    juce::AudioFormatManager& formatManager;
    const WaveCutList cutList;
    const WaveRange64 range;
    const float startGain, endGain;
    WaveCutList result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCutListCreateRampedWorker)
};
