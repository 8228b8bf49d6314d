#pragma once

#include "app/AppServices.h"
#include "app/AsyncProgressWorker.h"
#include "app/UIBehaviour.h"
#include "edit/MetadataNodeImpl.h"
#include "edit/WaveCutListDocument.h"

#include <functional>
#include <memory>

class AppGlobals;

/**
    The editor's document; see WaveCutListDocument.

    All documents of the process share one audio clipboard (WaveAudioClipboard):
    the first document made creates it, the last one destroyed deletes it. Its
    segments keep their sources alive, so it outlives the recording it was cut
    from.

    The document listens to the application's notification centre: a file of
    its recording deleted or renamed elsewhere closes it, a file rewritten
    elsewhere (a save in place among them) reloads it, unless it holds unsaved
    changes, which are never thrown away.

    It reaches the user only through the UIBehaviour it is given: its save
    prompts, its file chooser, its error alerts and the progress dialogs of
    its jobs.

    Message thread only. A document may be destroyed while one of its jobs,
    prompts or file choosers is open; the outcome is then dropped and the
    callback not called.
*/
class WaveCutListDocumentImpl final : public WaveCutListDocument,
                                      public AppNotificationCenter::NotificationListener,
                                      private MetadataNodeImpl::Host
{
public:
    /** Both must outlive the document. */
    WaveCutListDocumentImpl (AppServices& services, UIBehaviour& ui);

    /** The program's way in: the services and the user interface of the
        application's globals. Defined on the GUI side, with the globals.
    */
    explicit WaveCutListDocumentImpl (AppGlobals& globals);

    ~WaveCutListDocumentImpl() override;

    //==============================================================================
    /** "untitled" without files; a file's name without extension; a multi-mono
        set's prefix (or its first file's name when that does not follow the
        naming rule).
    */
    juce::String getDocumentTitle() override;

    //==============================================================================
    void loadAudioFilesAsync (const juce::Array<juce::File>& files, std::function<void (bool)> onDone) override;
    void saveAudioFilesAsAsync (std::function<void (SaveResult)> onDone) override;
    void saveAudioFilesAsync (std::function<void (SaveResult)> onDone) override;
    void saveModifiedIfNeededAsync (std::function<void (SaveResult)> onDone) override;
    void closeAudioFiles (bool force, std::function<void (SaveResult)> onDone) override;

    //==============================================================================
    const juce::Array<juce::File>& getAudioFiles() const override;
    bool isAudioLoaded() const override;
    WaveFormat getFormat() const override;
    const WaveCutList& getCutList() const override;
    juce::int64 getTotalLength() const override;
    MetadataNode& getMetadataNode() override;
    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;

    bool canUndo() const override;
    bool canRedo() const override;
    bool canCut (const WaveRange64& range) const override;
    bool canCopy (const WaveRange64& range) const override;
    bool canPaste (juce::int64 position) const override;
    bool canDelete (const WaveRange64& range) const override;
    bool canPick (const WaveRange64& range) const override;
    bool canMute (const WaveRange64& range) const override;
    bool canTcTrim (const WaveRange64& range) const override;
    bool canFadein (const WaveRange64& range) const override;
    bool canFadeout (const WaveRange64& range) const override;
    bool canNormalize (const WaveRange64& range) const override;

    void beginEditTransaction (const juce::String& name) override;
    void endEditTransaction() override;
    juce::UndoManager& getUndoManager() override;
    bool undo() override;
    bool redo() override;

    bool doCut (const WaveRange64& range) override;
    bool doCopy (const WaveRange64& range) override;
    bool doPaste (juce::int64 position) override;
    bool doDelete (const WaveRange64& range) override;
    bool doPick (const WaveRange64& range) override;
    bool doMute (const WaveRange64& range) override;
    bool doTcTrim (const WaveRange64& range) override;
    bool doFadein (const WaveRange64& range) override;
    bool doFadeout (const WaveRange64& range) override;
    bool doNormalize (const WaveRange64& range, float level) override;

    //==============================================================================
    /** A file of the recording gone: closes the document unless it is modified. */
    void notificationFilesDidDelete (const juce::Array<juce::File>& files) override;
    void notificationFilesDidRename (const juce::Array<FileRenamePair>& pairs) override;

    /** One of the recording's files rewritten: reloads it unless the document is modified. */
    void notificationFilesDidChange (const juce::Array<juce::File>& files) override;

    /** Created files do not concern the document. */
    void notificationFilesDidCreate (const juce::Array<juce::File>&) override;

    //==============================================================================
    /** The Save As file chooser ("Save as"): then gets the files to write, one
        per document file in the document's order, or an empty list when the
        user chose nothing. A multi-mono set gets the member names derived from
        the chosen one; when any of them exists besides the chosen file, the
        user is asked before they are replaced.
    */
    void promptSaveFileNamesAsync (std::function<void (const juce::Array<juce::File>&)> then);

    /** Renders the cut list into the targets, behind the progress dialog
        ("Writing..."), after the switch to temporary copies. On success the
        document names the targets and is no longer modified, and the created
        and rewritten files are announced. A failure shows an error alert and
        reports failedToWriteToFile, a cancel userCancelledSave; the document
        is then unchanged and every existing target as it was. The copy to
        temporary files that comes first reports its failure or cancel the
        same way.
    */
    void writeAudioFilesToAsync (const juce::Array<juce::File>& targets, std::function<void (SaveResult)> onDone);

    /** Calls then at once when the cut list already refers to temporary
        copies; otherwise copies the recording to temporary files behind the
        progress dialog ("Copying..."), puts the copy in its segment's place,
        tells the listeners sourceFileReplaced and calls then. A failed copy
        shows an error alert, a cancelled one nothing; then is not called, but
        otherwise (when set) is, with true when the copy was cancelled.
    */
    void switchToTempBasedCutListAsync (std::function<void()> then, std::function<void (bool)> otherwise = nullptr);

    /** True once the cut list refers to temporary copies instead of the opened files. */
    bool isTempBased() const noexcept;

    int getBitsPerSample() const noexcept;
    bool isInteger32() const noexcept;
    bool canSaveInPlace() const noexcept;

    /** True from an accepted do operation, or the start of a save, until the
        edit or save (with its jobs) has run to its end on every path.
    */
    bool isEditPending() const override;

private:
    struct PendingEdit;
    class ScopedEditTransaction;

    bool rangeRule (const WaveRange64& range) const;
    WaveRange64 insideDocument (const WaveRange64& range) const;
    std::shared_ptr<PendingEdit> startPendingEdit();

    /** After an undo or redo: merge, recompute, mark changed, tell everyone. */
    void historyStepped();

    /** When allowed, runs the edit (with the document and its pending token)
        once the document works on temporary copies; returns allowed.
    */
    template <typename Edit>
    bool startEdit (bool allowed, Edit&& edit);
    void reset();
    bool loadFiles (const juce::Array<juce::File>& filesToLoad);
    void closeNow();

    /** After a load or close: the metadata node's, the document's and the change listeners. */
    void announceFilesChanged();
    bool computeCanSaveInPlace() const;
    void showPrompt (const UIBehaviour::Question& question, std::function<void (WaveCutListDocumentImpl&, int)> onResult);
    UIBehaviour::Question savePrompt (const juce::String& title);
    void saveConfirmed (std::function<void (SaveResult)> onDone);
    void confirmReplacingAsync (const juce::Array<juce::File>& targets, const juce::File& confirmedFile,
                                std::function<void (const juce::Array<juce::File>&)> then);
    void replaceSource (const WaveSourceFile::Ptr& oldSource, const WaveSourceFile::Ptr& newSource);
    void recomputeTotalLength()                 { totalLength = cutList.getTotalLength(); }
    void commit (WaveCutListChange kind, const WaveRange64& range);
    void showError (const juce::String& message);

    /** True when the job ended with a failure or was cancelled; a failure has
        then been shown in an error alert, a cancel shows nothing.
    */
    bool reportFailedJob (AsyncProgressWorker& worker);
    void rampAndReplace (const WaveRange64& range, float startGain, float endGain, const juce::String& transactionName,
                         std::shared_ptr<PendingEdit> pending);
    void normalizeAfterPeak (const WaveRange64& range, float level, std::shared_ptr<PendingEdit> pending);

    void performCut (const WaveRange64& range);
    void performPaste (juce::int64 position);
    void performDelete (const WaveRange64& range);
    void performPick (const WaveRange64& range);
    void performTcTrim (const WaveRange64& range);

    void callListeners (const std::function<void (Listener&)>& call);

    AppServices& services;
    UIBehaviour& ui;
    juce::UndoManager undoManager;
    int transactionDepth = 0;
    juce::Array<Listener*> listeners;
    juce::Array<juce::File> files;
    WaveFormat format;
    WaveCutList cutList;
    int bitsPerSample = 0;
    bool integer32 = false;
    bool saveInPlace = false;
    bool tempBased = false;
    juce::int64 totalLength = 0;
    juce::StringPairArray metadata { true };
    MetadataNodeImpl metadataNode { *this, metadata };
    WaveCutList* clipboard = nullptr;
    int pendingEdits = 0;
    bool choosingSaveTarget = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WaveCutListDocumentImpl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCutListDocumentImpl)
};
