#pragma once

#include "edit/MetadataNode.h"
#include "edit/WaveCutList.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

/** What kind of change a cut list went through, as told to the document's listeners. */
enum class WaveCutListChange
{
    whole = 0,     ///< anything may have changed (pick, undo, redo)
    inserted = 1,  ///< frames were inserted at the range (paste)
    removed = 2,   ///< the range was taken out (cut, delete, TC trim)
    replaced = 3   ///< the range got new samples of the same length (mute, fades, normalize)
};

/**
    The editor's document: the recording opened in the wave editor, described
    by a cut list, with its metadata, its undo history and its modified flag.

    The edits are asynchronous: a do operation returns at once whether its
    can test passed; the edit itself runs later on the message thread (after
    the recording has been copied to temporary files, and after any job that
    processes samples), and reports its outcome through the listeners'
    cutListChanged, or through an error alert. Message thread only.

    Loading, saving and closing run on the message thread and report through
    their callbacks, because they may ask the user or run a job first.

    The document keeps its own modified flag: changed() sets it and sends a
    change message, as every other change of the document's state does.
*/
class WaveCutListDocument : public juce::ChangeBroadcaster
{
public:
    /** Hears about the document's files and cut list. Called on the message thread,
        the last registered listener first; a listener may remove itself while called.
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** After a load attempt and after closing. */
        virtual void audioFilesChanged (WaveCutListDocument& document) = 0;

        /** After the switch from the opened files to temporary copies. */
        virtual void sourceFileReplaced (WaveCutListDocument& document,
                                         const juce::ReferenceCountedObjectPtr<WaveSourceFile>& oldSource,
                                         const juce::ReferenceCountedObjectPtr<WaveSourceFile>& newSource) = 0;

        /** After every edit, undo and redo, with the range it concerned. */
        virtual void cutListChanged (WaveCutListDocument& document, WaveCutListChange kind, const WaveRange64& range) = 0;
    };

    /** How a save, or an offer to save, ended. */
    enum SaveResult
    {
        savedOk = 0,            ///< saved, or nothing needed saving (the caller may go ahead)
        userCancelledSave,      ///< the user cancelled
        failedToWriteToFile     ///< writing failed; the user has been told
    };

    WaveCutListDocument() = default;
    ~WaveCutListDocument() override = default;

    //==============================================================================
    /** True when the document holds changes that are not saved. */
    bool hasChangedSinceSaved() const noexcept
    {
        JUCE_ASSERT_MESSAGE_THREAD
        return changedSinceSave;
    }

    /** Marks the document as modified and sends a change message. */
    void changed()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        changedSinceSave = true;
        sendChangeMessage();
    }

    /** Sets or clears the modified flag; a change of it sends a change message. */
    void setChangedFlag (bool hasChanged)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (changedSinceSave != hasChanged)
        {
            changedSinceSave = hasChanged;
            sendChangeMessage();
        }
    }

    /** The name the user knows the document by, as the save prompts show it. */
    virtual juce::String getDocumentTitle() = 0;

    //==============================================================================
    /** Opens a file, or the members of a multi-mono set in channel order, as
        the document's recording. Unsaved changes are offered for saving first;
        when that is cancelled or fails, onDone gets false and nothing changes.
        Otherwise the document is reset and opened; onDone gets true when the
        recording could be opened (the document is empty when it could not).
    */
    virtual void loadAudioFilesAsync (const juce::Array<juce::File>& files, std::function<void (bool)> onDone) = 0;

    /** Asks for a new file name and saves the recording there (a multi-mono
        set to one file per channel, named after the chosen one).
    */
    virtual void saveAudioFilesAsAsync (std::function<void (SaveResult)> onDone) = 0;

    /** The Save command: asks for confirmation, then saves in place, or under
        new names when the files cannot be written in their own format.
    */
    virtual void saveAudioFilesAsync (std::function<void (SaveResult)> onDone) = 0;

    /** Before closing, loading or quitting: when there are unsaved changes, asks
        whether to save them, discard them or cancel. savedOk means the caller
        may go ahead.
    */
    virtual void saveModifiedIfNeededAsync (std::function<void (SaveResult)> onDone) = 0;

    /** Empties the document, after offering to save unsaved changes; force
        skips the offer (only for documents without changes).
    */
    virtual void closeAudioFiles (bool force, std::function<void (SaveResult)> onDone) = 0;

    /** The files the document holds, or empty when nothing is loaded. */
    virtual const juce::Array<juce::File>& getAudioFiles() const = 0;

    /** True when files are loaded with a valid rate and channel count. */
    virtual bool isAudioLoaded() const = 0;

    /** Rate and channel count of the loaded recording; 0 and 0 when empty. */
    virtual WaveFormat getFormat() const = 0;

    /** What the document plays and saves. */
    virtual const WaveCutList& getCutList() const = 0;

    /** The cut list's total length in frames. */
    virtual juce::int64 getTotalLength() const = 0;

    /** The editing view on the recording's metadata. */
    virtual MetadataNode& getMetadataNode() = 0;

    /** Ignores null and listeners already added. */
    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;

    //==============================================================================
    /** True when there is an edit to undo (or redo) and the document works on
        temporary copies.
    */
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;

    /** The can tests of the edits: audio is loaded and the range overlaps the
        document. TC trim also needs the range to start at 0; paste needs a
        position inside the document and a clipboard of the same format.
    */
    virtual bool canCut (const WaveRange64& range) const = 0;
    virtual bool canCopy (const WaveRange64& range) const = 0;
    virtual bool canPaste (juce::int64 position) const = 0;
    virtual bool canDelete (const WaveRange64& range) const = 0;
    virtual bool canPick (const WaveRange64& range) const = 0;
    virtual bool canMute (const WaveRange64& range) const = 0;
    virtual bool canTcTrim (const WaveRange64& range) const = 0;
    virtual bool canFadein (const WaveRange64& range) const = 0;
    virtual bool canFadeout (const WaveRange64& range) const = 0;
    virtual bool canNormalize (const WaveRange64& range) const = 0;

    /** Opens an edit transaction: the outermost one starts a new undo step with
        this name, nested ones join it.
    */
    virtual void beginEditTransaction (const juce::String& name) = 0;

    /** Closes the transaction opened by the matching begin; closing the outermost
        one keeps the next edit from joining it.
    */
    virtual void endEditTransaction() = 0;

    virtual juce::UndoManager& getUndoManager() = 0;

    /** True from an accepted edit (or the start of a save) until it has run to
        its end: a job may be copying or processing samples meanwhile.
    */
    virtual bool isEditPending() const = 0;

    /** Undoes (redoes) one user edit; false when nothing can be undone (redone). */
    virtual bool undo() = 0;
    virtual bool redo() = 0;

    //==============================================================================
    /** The edits. Each returns its can test's result at once; when true, the
        edit runs later on the message thread (see the class description).
        Ranges are output frames inside the document.
    */
    virtual bool doCut (const WaveRange64& range) = 0;
    virtual bool doCopy (const WaveRange64& range) = 0;
    virtual bool doPaste (juce::int64 position) = 0;
    virtual bool doDelete (const WaveRange64& range) = 0;
    virtual bool doPick (const WaveRange64& range) = 0;
    virtual bool doMute (const WaveRange64& range) = 0;
    virtual bool doTcTrim (const WaveRange64& range) = 0;
    virtual bool doFadein (const WaveRange64& range) = 0;
    virtual bool doFadeout (const WaveRange64& range) = 0;

    /** Scales the range so that its peak becomes level (a linear amplitude, 1 is full scale). */
    virtual bool doNormalize (const WaveRange64& range, float level) = 0;

private:
    bool changedSinceSave = false;

    JUCE_DECLARE_NON_COPYABLE (WaveCutListDocument)
};
