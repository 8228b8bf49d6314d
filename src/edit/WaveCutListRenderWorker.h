#pragma once

#include "app/AsyncProgressWorker.h"
#include "app/UIBehaviour.h"
#include "edit/WaveCutList.h"

#include <functional>

/**
    Writes a whole cut list into one audio file, or into a multi-mono set of
    mono WAV files (one per channel), carrying the metadata.

    A single target is written in the format its extension names: ".aif" and
    ".aiff" as AIFF, ".flac" as FLAC, ".ogg" as Ogg Vorbis, anything else
    (".wav", ".bwf") with the program's WAV writer; the bit depth becomes the
    nearest one the format writes. Two or more targets are written as a set
    with the multi-mono writer.

    The job never destroys what it replaces (WaveFileReplacement): it writes
    every target into a new hidden file beside it, and only when all of them
    are complete and on disk puts them in place of the targets, keeping each
    replaced file's permissions. A failed or cancelled job removes what it
    wrote and leaves every existing target as it was.

    Reads through duplicates of the list's sources opened on the job's thread,
    so a target may be one of the files the list reads; a second thread reads
    ahead while the job writes (WaveCutListReadAhead). The result text is
    empty on success, "canceled" when the job was asked to stop, otherwise the
    failure.
*/
class WaveCutListRenderWorker final : public AsyncProgressWorker
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WaveCutListRenderWorker>;

    /** Starts the job behind the user interface's progress dialog; onDone runs on the message
        thread with the worker once the job has ended, successfully or not.
        Message thread only.
    */
    static Ptr invokeAsync (UIBehaviour& ui, juce::AudioFormatManager& formats, const WaveCutList& cutList,
                            const juce::Array<juce::File>& files, int bitsPerSample,
                            const juce::StringPairArray& metadata, const juce::String& title,
                            std::function<void (Ptr)> onDone);

    /** A job that renders a copy of the list into the files: one file, or one
        file per channel of the list. Start it with notifyDidStart() and
        startThread() (invokeAsync does both).
    */
    WaveCutListRenderWorker (juce::AudioFormatManager& formats, const WaveCutList& cutList,
                             const juce::Array<juce::File>& files, int bitsPerSample,
                             const juce::StringPairArray& metadata);

    /** The files the job writes (or wrote). */
    const juce::Array<juce::File>& getFiles() const noexcept { return files; }

private:
    juce::String doWork() override;

    juce::AudioFormatManager& formatManager;
    const WaveCutList cutList;
    const juce::Array<juce::File> files;
    const int bitsPerSample;
    const juce::StringPairArray metadata;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCutListRenderWorker)
};
