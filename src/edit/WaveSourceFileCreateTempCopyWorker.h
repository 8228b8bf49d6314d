#pragma once

#include "app/AsyncProgressWorker.h"
#include "app/UIBehaviour.h"
#include "edit/WaveSourceFile.h"

/**
    Copies a recording into temporary 32-bit WAV files in the background and
    opens them as a temporary source, so that editing never touches the files
    the user opened. The result text is empty on success.
*/
class WaveSourceFileCreateTempCopyWorker final : public AsyncProgressWorker
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveSourceFileCreateTempCopyWorker>;

    /** Starts the copy behind the user interface's progress dialog; onDone runs on the message
        thread with the worker once the job has ended.
    */
    static Ptr invokeAsync (UIBehaviour& ui, juce::AudioFormatManager& formats, WaveSourceFile::Ptr source, const juce::String& title,
                            std::function<void (Ptr)> onDone);

    WaveSourceFileCreateTempCopyWorker (juce::AudioFormatManager& formats, WaveSourceFile::Ptr source);

    /** The temporary source; null unless the job succeeded. */
    WaveSourceFile::Ptr getResult() const { return result; }

private:
    juce::String doWork() override;

    juce::AudioFormatManager& formatManager;
    WaveSourceFile::Ptr source;
    WaveSourceFile::Ptr result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveSourceFileCreateTempCopyWorker)
};
