/*
 * Implements the wave editor's document on the message thread: it keeps the loaded files, their
 * format, the cut list with its cached total length, the metadata and an undo manager that records
 * actions over the cut list. An accepted edit goes through startEdit. That first switches the list
 * to temporary copies through a copy job and counts the edit as pending through a shared
 * PendingEdit. It then runs the perform step, directly or after a ramp or peak job, and the step
 * records undo actions inside a transaction and ends in commit, which tells the listeners. Saving
 * renders the list through a job and announces the files, and file notifications then close or
 * reload an unmodified document. Asynchronous callbacks go through a weak reference and do nothing
 * once the document is gone.
 */
#include "edit/WaveCutListDocumentImpl.h"

#include "formats/MultiMonoNames.h"
#include "edit/WaveAudioClipboard.h"
#include "edit/WaveCutListCreateRampedWorker.h"
#include "edit/WaveCutListPeakDetectWorker.h"
#include "edit/WaveCutListRenderWorker.h"
#include "edit/WaveInsertUndoAction.h"
#include "edit/WaveRemoveUndoAction.h"
#include "edit/WaveSourceFileCreateTempCopyWorker.h"
#include "edit/WaveSourceFileImpl.h"
#include "formats/WavAudioFormat.h"
#include "formats/WavMetadata.h"

namespace
{
    // A decimal 64-bit integer; an empty or non-numeric text reads as 0.
    juce::int64 parseDecimal (const juce::String& text)
    {
        // One leading sign is allowed; e.g. " -42 " leaves the digits "42" and returns -42, while
        // "4.2" or a lone "-" returns 0.
        const auto trimmed = text.trim();
        const auto digits = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;

        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return 0;

        // The trimmed text is parsed with its sign, so a negative value stays negative.
        return trimmed.getLargeIntValue();
    }
}

//==============================================================================
/** Lives as long as any step of one accepted edit may still run. */
struct WaveCutListDocumentImpl::PendingEdit
{
    // Each PendingEdit adds one to the document's count and takes it back when its last shared
    // owner releases it, that is, once every callback holding it has been destroyed; isEditPending
    // reads this count.
    explicit PendingEdit (WaveCutListDocumentImpl& doc) : document (&doc) { ++doc.pendingEdits; }

    ~PendingEdit()
    {
        // The weak reference lets a callback outlive the document without touching it.
        if (auto* doc = document.get())
            --doc->pendingEdits;
    }

    juce::WeakReference<WaveCutListDocumentImpl> document;

    JUCE_DECLARE_NON_COPYABLE (PendingEdit)
};

/** Begins an edit transaction and ends it on every path out of the scope. */
class WaveCutListDocumentImpl::ScopedEditTransaction
{
public:
    // Pairs each begin with an end, so that an early return from a perform step still closes the
    // transaction and the next edit cannot join it.
    ScopedEditTransaction (WaveCutListDocumentImpl& doc, const juce::String& name) : document (doc)
    {
        document.beginEditTransaction (name);
    }

    ~ScopedEditTransaction() { document.endEditTransaction(); }

private:
    WaveCutListDocumentImpl& document;

    JUCE_DECLARE_NON_COPYABLE (ScopedEditTransaction)
};

//==============================================================================
WaveCutListDocumentImpl::WaveCutListDocumentImpl (AppServices& servicesToUse, UIBehaviour& uiToUse)
    : services (servicesToUse), ui (uiToUse)
{
    // Any metadata edit marks the document as modified.
    JUCE_ASSERT_MESSAGE_THREAD
    metadataNode.onChange = [this] { changed(); };
    // The clipboard is shared through WaveAudioClipboard; registering returns this document's
    // pointer to it, and the destructor unregisters.
    clipboard = WaveAudioClipboard::registerDocument();
    services.notificationCenter.addListener (this);
}

WaveCutListDocumentImpl::~WaveCutListDocumentImpl()
{
    JUCE_ASSERT_MESSAGE_THREAD
    masterReference.clear();
    services.notificationCenter.removeListener (this);
    WaveAudioClipboard::unregisterDocument();
    clipboard = nullptr;
    undoManager.clearUndoHistory();
}

//==============================================================================
juce::String WaveCutListDocumentImpl::getDocumentTitle()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (files.isEmpty())
        return "untitled";

    // A set of several files takes the multi-mono prefix of its first member as its title; a
    // single file, or a first name that does not match, gives the first file's name without its
    // extension.
    if (files.size() > 1)
    {
        juce::String prefix;

        if (matchMultiMonoName (files.getFirst().getFileName(), &prefix, nullptr))
            return prefix;
    }

    return files.getFirst().getFileNameWithoutExtension();
}

//==============================================================================
bool WaveCutListDocumentImpl::isAudioLoaded() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return ! files.isEmpty() && format.sampleRate > 0.0 && format.numChannels > 0;
}

const juce::Array<juce::File>& WaveCutListDocumentImpl::getAudioFiles() const { JUCE_ASSERT_MESSAGE_THREAD return files; }
WaveFormat WaveCutListDocumentImpl::getFormat() const { JUCE_ASSERT_MESSAGE_THREAD return format; }
const WaveCutList& WaveCutListDocumentImpl::getCutList() const { JUCE_ASSERT_MESSAGE_THREAD return cutList; }
juce::int64 WaveCutListDocumentImpl::getTotalLength() const { JUCE_ASSERT_MESSAGE_THREAD return totalLength; }
MetadataNode& WaveCutListDocumentImpl::getMetadataNode() { JUCE_ASSERT_MESSAGE_THREAD return metadataNode; }
bool WaveCutListDocumentImpl::isTempBased() const noexcept { JUCE_ASSERT_MESSAGE_THREAD return tempBased; }
int WaveCutListDocumentImpl::getBitsPerSample() const noexcept { JUCE_ASSERT_MESSAGE_THREAD return bitsPerSample; }
bool WaveCutListDocumentImpl::isInteger32() const noexcept { JUCE_ASSERT_MESSAGE_THREAD return integer32; }
bool WaveCutListDocumentImpl::canSaveInPlace() const noexcept { JUCE_ASSERT_MESSAGE_THREAD return saveInPlace; }
// True while any PendingEdit of this document still exists.
bool WaveCutListDocumentImpl::isEditPending() const { JUCE_ASSERT_MESSAGE_THREAD return pendingEdits > 0; }

void WaveCutListDocumentImpl::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void WaveCutListDocumentImpl::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    listeners.removeFirstMatchingValue (listener);
}

void WaveCutListDocumentImpl::callListeners (const std::function<void (Listener&)>& call)
{
    // Last registered first; a listener may remove itself (or others) while called.
    for (int i = listeners.size(); --i >= 0;)
    {
        // After each call i is clamped to the current size, so removals leave the loop within
        // bounds; e.g. with 3 listeners, if the one at index 2 removes itself, i stays 2 and the
        // next call goes to index 1.
        call (*listeners.getUnchecked (i));
        i = juce::jmin (i, listeners.size());
    }
}

//==============================================================================
bool WaveCutListDocumentImpl::canUndo() const
{
    // The history is only offered while audio is loaded and the document works on temporary
    // copies.
    JUCE_ASSERT_MESSAGE_THREAD
    return undoManager.canUndo() && isAudioLoaded() && tempBased;
}

bool WaveCutListDocumentImpl::canRedo() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return undoManager.canRedo() && isAudioLoaded() && tempBased;
}

bool WaveCutListDocumentImpl::rangeRule (const WaveRange64& range) const
{
    // A range passes when it is non-empty and its part clipped to [0, totalLength) is non-empty;
    // e.g. with totalLength 100, [-10, 5) and [90, 200) pass, while [100, 120) fails.
    return isAudioLoaded() && range.start < range.end
        && juce::jmax (range.start, (juce::int64) 0) < juce::jmin (totalLength, range.end);
}

// The part of a range that lies inside the document.
WaveRange64 WaveCutListDocumentImpl::insideDocument (const WaveRange64& range) const
{
    // Edits run on this clipped range; e.g. [-10, 5) on a 100-frame document becomes [0, 5).
    return { juce::jmax (range.start, (juce::int64) 0), juce::jmin (range.end, totalLength) };
}

bool WaveCutListDocumentImpl::canCut (const WaveRange64& range) const { JUCE_ASSERT_MESSAGE_THREAD return rangeRule (range); }
bool WaveCutListDocumentImpl::canCopy (const WaveRange64& range) const { JUCE_ASSERT_MESSAGE_THREAD return rangeRule (range); }
bool WaveCutListDocumentImpl::canDelete (const WaveRange64& range) const { JUCE_ASSERT_MESSAGE_THREAD return rangeRule (range); }
bool WaveCutListDocumentImpl::canPick (const WaveRange64& range) const { JUCE_ASSERT_MESSAGE_THREAD return rangeRule (range); }
bool WaveCutListDocumentImpl::canMute (const WaveRange64& range) const { JUCE_ASSERT_MESSAGE_THREAD return rangeRule (range); }

bool WaveCutListDocumentImpl::canTcTrim (const WaveRange64& range) const
{
    // TC trim needs the range to start exactly at frame 0; overlapping the start is not enough.
    JUCE_ASSERT_MESSAGE_THREAD
    return rangeRule (range) && range.start == 0;
}

bool WaveCutListDocumentImpl::canFadein (const WaveRange64& range) const { JUCE_ASSERT_MESSAGE_THREAD return rangeRule (range); }
bool WaveCutListDocumentImpl::canFadeout (const WaveRange64& range) const { JUCE_ASSERT_MESSAGE_THREAD return rangeRule (range); }

bool WaveCutListDocumentImpl::canNormalize (const WaveRange64& range) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return rangeRule (range);
}

bool WaveCutListDocumentImpl::canPaste (juce::int64 position) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isAudioLoaded() || position < 0 || position > totalLength || clipboard == nullptr || clipboard->isEmpty())
        return false;

    // Only the first clip segment's source is checked, since all segments of one list share one
    // rate and channel count.
    const auto& source = clipboard->getSegments().front().source;

    if (source == nullptr)
        return false;

    const auto clipFormat = source->getFormat();
    return clipFormat.sampleRate == format.sampleRate && clipFormat.numChannels == format.numChannels;
}

//==============================================================================
void WaveCutListDocumentImpl::beginEditTransaction (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (transactionDepth == 0)
        undoManager.beginNewTransaction (name);

    ++transactionDepth;
}

void WaveCutListDocumentImpl::endEditTransaction()
{
    JUCE_ASSERT_MESSAGE_THREAD

    jassert (transactionDepth > 0);

    // Ending the outermost transaction opens an unnamed one, so that the next perform cannot join
    // the finished step; an unmatched end trips the assertion and is otherwise ignored.
    if (transactionDepth > 0 && --transactionDepth == 0)
        undoManager.beginNewTransaction();
}

void WaveCutListDocumentImpl::historyStepped()
{
    // Any part of the list and any metadata value may have changed.
    cutList.mergeAdjacentSegments();
    recomputeTotalLength();
    changed();
    // Listeners hear of the whole new length, with the kind whole.
    const WaveRange64 whole { 0, totalLength };
    callListeners ([this, whole] (Listener& l) { l.cutListChanged (*this, WaveCutListChange::whole, whole); });
    metadataNode.notifyAllChanged();
}

bool WaveCutListDocumentImpl::undo()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! canUndo())
        return false;

    // historyStepped runs only when the manager actually stepped.
    if (undoManager.undo())
        historyStepped();

    return true;
}

bool WaveCutListDocumentImpl::redo()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! canRedo())
        return false;

    if (undoManager.redo())
        historyStepped();

    return true;
}

juce::UndoManager& WaveCutListDocumentImpl::getUndoManager() { JUCE_ASSERT_MESSAGE_THREAD return undoManager; }

//==============================================================================
void WaveCutListDocumentImpl::reset()
{
    // reset neither touches the modified flag nor sends a message; its callers handle both.
    files.clearQuick();
    undoManager.clearUndoHistory();
    transactionDepth = 0;
    format = {};
    cutList = {};
    totalLength = 0;
    bitsPerSample = 0;
    integer32 = false;
    saveInPlace = false;
    tempBased = false;
    metadata.clear();
    metadataNode.setAvailable (false);
}

//==============================================================================
void WaveCutListDocumentImpl::showError (const juce::String& message)
{
    ui.showError (message);
}

// Returns true when the job left a result text, meaning it failed or was cancelled; the text is
// only shown when the job was not asked to stop, so a cancel raises no alert.
bool WaveCutListDocumentImpl::reportFailedJob (AsyncProgressWorker& worker)
{
    const auto resultText = worker.getResultText();

    if (resultText.isEmpty())
        return false;

    if (! worker.threadShouldExit())
        showError (resultText);

    return true;
}

std::shared_ptr<WaveCutListDocumentImpl::PendingEdit> WaveCutListDocumentImpl::startPendingEdit()
{
    // Callbacks capture copies of this pointer; the edit stays pending until the last of them has
    // been destroyed.
    return std::make_shared<PendingEdit> (*this);
}

void WaveCutListDocumentImpl::replaceSource (const WaveSourceFile::Ptr& oldSource, const WaveSourceFile::Ptr& newSource)
{
    // Builds a new list in which every segment of oldSource points at newSource with the same
    // range, so output positions do not move; the document then counts as temp based.
    WaveCutList replaced;

    for (const auto& segment : cutList.getSegments())
        replaced.append ({ segment.source == oldSource ? newSource : segment.source, segment.range });

    cutList = std::move (replaced);
    tempBased = true;
    callListeners ([this, &oldSource, &newSource] (Listener& l) { l.sourceFileReplaced (*this, oldSource, newSource); });
}

void WaveCutListDocumentImpl::switchToTempBasedCutListAsync (std::function<void()> then, std::function<void (bool)> otherwise)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (tempBased)
    {
        // When the document already works on copies, the continuation runs at once, before this
        // call returns.
        if (then != nullptr)
            then();

        return;
    }

    if (cutList.isEmpty() || cutList.getSegments().front().source == nullptr)
    {
        // Nothing can be copied without a first source; otherwise gets false, which a waiting save
        // reports as failedToWriteToFile.
        showError ("There is no recording to copy.");

        if (otherwise != nullptr)
            otherwise (false);

        return;
    }

    // Until the first edit the list is the one segment of the opened recording.
    jassert (cutList.getSegments().size() == 1);
    auto oldSource = cutList.getSegments().front().source;
    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    // The copy job runs behind the progress dialog; its callback either swaps the sources and runs
    // then, or calls otherwise with whether the job was cancelled.
    WaveSourceFileCreateTempCopyWorker::invokeAsync (
        ui, services.formatManager, oldSource, "Copying...",
        [weak, oldSource, then = std::move (then), otherwise = std::move (otherwise)] (WaveSourceFileCreateTempCopyWorker::Ptr worker)
        {
            auto* document = weak.get();

            if (document == nullptr || worker == nullptr)
                return;

            if (document->reportFailedJob (*worker) || worker->getResult() == nullptr)
            {
                // A job that left no text but also no source gets a generic alert unless it was
                // cancelled; a failure with text has already been shown by reportFailedJob.
                const auto cancelled = worker->threadShouldExit();

                if (worker->getResultText().isEmpty() && ! cancelled)
                    document->showError ("The recording could not be copied.");

                if (otherwise != nullptr)
                    otherwise (cancelled);

                return;
            }

            // The opened recording was the one copied, unless it was replaced meanwhile.
            if (document->tempBased || document->cutList.isEmpty()
                || document->cutList.getSegments().front().source != oldSource)
            {
                // otherwise gets true here, so a save waiting on this copy reports
                // userCancelledSave.
                if (otherwise != nullptr)
                    otherwise (true);

                return;
            }

            // The copy is swapped in before the edit runs, so the edit's undo actions are built
            // over the temporary source.
            document->replaceSource (oldSource, worker->getResult());

            if (then != nullptr)
                then();
        });
}

//==============================================================================
void WaveCutListDocumentImpl::commit (WaveCutListChange kind, const WaveRange64& range)
{
    // Every edit that commits ends the same way: neighbours are merged, the cached length is
    // recomputed, the document is marked modified and listeners hear of the kind and range.
    cutList.mergeAdjacentSegments();
    recomputeTotalLength();
    changed();
    callListeners ([this, kind, range] (Listener& l) { l.cutListChanged (*this, kind, range); });
}

void WaveCutListDocumentImpl::performCut (const WaveRange64& range)
{
    // The clipboard is not part of the undo history.
    *clipboard = cutList.extractRange (range.start, range.end);

    // Only the removal goes into this undo step.
    const ScopedEditTransaction transaction (*this, "cut");

    // commit runs only when the removal was performed.
    if (undoManager.perform (new WaveRemoveUndoAction (cutList, range)))
        commit (WaveCutListChange::removed, range);
}

void WaveCutListDocumentImpl::performPaste (juce::int64 position)
{
    const ScopedEditTransaction transaction (*this, "paste");
    // The clipboard is copied first, and the copy's length gives the reported range; e.g. a
    // 300-frame clip pasted at 1000 reports [1000, 1300).
    const auto clip = *clipboard;
    const WaveRange64 range { position, position + clip.getTotalLength() };

    if (undoManager.perform (new WaveInsertUndoAction (cutList, clip, position)))
        commit (WaveCutListChange::inserted, range);
}

void WaveCutListDocumentImpl::performDelete (const WaveRange64& range)
{
    const ScopedEditTransaction transaction (*this, "delete");

    if (undoManager.perform (new WaveRemoveUndoAction (cutList, range)))
        commit (WaveCutListChange::removed, range);
}

void WaveCutListDocumentImpl::performPick (const WaveRange64& range)
{
    const ScopedEditTransaction transaction (*this, "pick");

    // The tail goes first so that range.start still names the same frame when the head is removed;
    // e.g. picking [100, 200) of 500 frames removes [200, 500), then [0, 100), leaving 100 frames.
    if (range.end < totalLength && ! undoManager.perform (new WaveRemoveUndoAction (cutList, { range.end, totalLength })))
        return;

    if (range.start > 0 && ! undoManager.perform (new WaveRemoveUndoAction (cutList, { 0, range.start })))
        return;

    // Both removals share one transaction, so one undo brings both back; listeners get the kind
    // whole with the picked range.
    commit (WaveCutListChange::whole, range);
}

void WaveCutListDocumentImpl::performTcTrim (const WaveRange64& range)
{
    const ScopedEditTransaction transaction (*this, "tctrim");

    if (! undoManager.perform (new WaveRemoveUndoAction (cutList, range)))
        return;

    // The list is merged and its length recomputed before the metadata change; changed() and the
    // listener call follow it.
    cutList.mergeAdjacentSegments();
    recomputeTotalLength();

    // The time reference counts frames since midnight at the first frame: it
    // moves on by the frames removed from the head, so every remaining frame
    // keeps its time stamp. The change joins this transaction.
    const auto key = juce::String (juce::mod::WavMetadata::Keys::bwavTimeReference);
    // A missing or non-numeric time reference counts as 0; e.g. a reference of 48000 with [0, 480)
    // removed becomes 48480.
    const auto timeReference = parseDecimal (metadataNode.getValue (key));
    metadataNode.setValue (key, juce::String (timeReference + range.getLength()));

    changed();
    callListeners ([this, range] (Listener& l) { l.cutListChanged (*this, WaveCutListChange::removed, range); });
}

void WaveCutListDocumentImpl::rampAndReplace (const WaveRange64& range, float startGain, float endGain,
                                              const juce::String& transactionName, std::shared_ptr<PendingEdit> pending)
{
    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    // The job reads a copy of the list as it is now; capturing pending keeps the edit pending
    // until this callback has been destroyed.
    WaveCutListCreateRampedWorker::invokeAsync (ui,
        services.formatManager, cutList, range, startGain, endGain, "Processing...",
        [weak, range, transactionName, pending] (WaveCutListCreateRampedWorker::Ptr worker)
        {
            auto* document = weak.get();

            if (document == nullptr || worker == nullptr)
                return;

            if (document->reportFailedJob (*worker))
                return;

            const auto& result = worker->getResult();

            if (result.isEmpty())
                return;

            // The result must be exactly as long as the range, and the range must still lie inside
            // the document, which another edit may have shortened meanwhile.
            if (result.getTotalLength() != range.getLength() || range.end > document->totalLength)
            {
                document->showError ("The processed audio does not fit the selection.");
                return;
            }

            // The removal and the insertion form one undo step, and the inserted list has the
            // range's length, so the total length does not change.
            const ScopedEditTransaction transaction (*document, transactionName);

            if (! document->undoManager.perform (new WaveRemoveUndoAction (document->cutList, range)))
                return;

            if (! document->undoManager.perform (new WaveInsertUndoAction (document->cutList, result, range.start)))
                return;

            document->commit (WaveCutListChange::replaced, range);
        });
}

void WaveCutListDocumentImpl::normalizeAfterPeak (const WaveRange64& range, float level, std::shared_ptr<PendingEdit> pending)
{
    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    WaveCutListPeakDetectWorker::invokeAsync (ui,
        services.formatManager, cutList, range, "Detecting...",
        [weak, range, level, pending] (WaveCutListPeakDetectWorker::Ptr worker)
        {
            auto* document = weak.get();

            if (document == nullptr || worker == nullptr)
                return;

            if (document->reportFailedJob (*worker))
                return;

            const auto peak = worker->getPeak();

            // A peak of 1.0e-6 or less is refused with an alert, and no ramp job starts.
            if (peak <= 1.0e-6f)
            {
                document->showError ("Source amplitude is too small.");
                return;
            }

            // The gain is level divided by peak; e.g. level 0.9 over a peak of 0.45 gives 2.0,
            // applied as a constant ramp from 2 to 2.
            const auto gain = level / peak;
            // pending is passed on, so the edit stays pending through the second job as well.
            document->rampAndReplace (range, gain, gain, "normalize", pending);
        });
}

//==============================================================================
template <typename Edit>
bool WaveCutListDocumentImpl::startEdit (bool allowed, Edit&& edit)
{
    // A refused edit starts nothing and creates no PendingEdit.
    if (! allowed)
        return false;

    // Every edit works on temporary copies; it runs once they exist, and the
    // document counts it as pending until it has ended, one way or another.
    juce::WeakReference<WaveCutListDocumentImpl> weak (this);
    // pending is created when the edit is accepted, so isEditPending is true from this call on,
    // through the copy and through any later jobs.
    switchToTempBasedCutListAsync ([weak, edit = std::forward<Edit> (edit), pending = startPendingEdit()]
                                   {
                                       if (auto* document = weak.get())
                                           edit (*document, pending);
                                   });
    return true;
}

// Each do method captures the range clipped to the document when the edit is accepted; the perform
// step applies it later to the list as it is then.
bool WaveCutListDocumentImpl::doCut (const WaveRange64& range)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canCut (range), [inside = insideDocument (range)] (auto& document, auto&) { document.performCut (inside); });
}

// Copy also waits for the temporary copies, so the clipboard gets segments of temporary sources;
// it adds nothing to the undo history and leaves the modified flag alone.
bool WaveCutListDocumentImpl::doCopy (const WaveRange64& range)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canCopy (range), [inside = insideDocument (range)] (auto& document, auto&)
    {
        *document.clipboard = document.cutList.extractRange (inside.start, inside.end);
    });
}

// The paste position is used as given; canPaste has already limited it to [0, totalLength].
bool WaveCutListDocumentImpl::doPaste (juce::int64 position)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canPaste (position), [position] (auto& document, auto&) { document.performPaste (position); });
}

bool WaveCutListDocumentImpl::doDelete (const WaveRange64& range)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canDelete (range), [inside = insideDocument (range)] (auto& document, auto&) { document.performDelete (inside); });
}

bool WaveCutListDocumentImpl::doPick (const WaveRange64& range)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canPick (range), [inside = insideDocument (range)] (auto& document, auto&) { document.performPick (inside); });
}

bool WaveCutListDocumentImpl::doTcTrim (const WaveRange64& range)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canTcTrim (range), [inside = insideDocument (range)] (auto& document, auto&) { document.performTcTrim (inside); });
}

// Mute, fade in and fade out are all rampAndReplace with constant or linear gains between 0 and 1.
bool WaveCutListDocumentImpl::doMute (const WaveRange64& range)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canMute (range), [inside = insideDocument (range)] (auto& document, auto& pending)
    {
        document.rampAndReplace (inside, 0.0f, 0.0f, "mute", pending);
    });
}

bool WaveCutListDocumentImpl::doFadein (const WaveRange64& range)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canFadein (range), [inside = insideDocument (range)] (auto& document, auto& pending)
    {
        document.rampAndReplace (inside, 0.0f, 1.0f, "fadein", pending);
    });
}

bool WaveCutListDocumentImpl::doFadeout (const WaveRange64& range)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canFadeout (range), [inside = insideDocument (range)] (auto& document, auto& pending)
    {
        document.rampAndReplace (inside, 1.0f, 0.0f, "fadeout", pending);
    });
}

// Normalize runs two jobs in turn: peak detection over the range, then a constant ramp.
bool WaveCutListDocumentImpl::doNormalize (const WaveRange64& range, float level)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return startEdit (canNormalize (range), [inside = insideDocument (range), level] (auto& document, auto& pending)
    {
        document.normalizeAfterPeak (inside, level, pending);
    });
}

//==============================================================================
bool WaveCutListDocumentImpl::computeCanSaveInPlace() const
{
    if (files.isEmpty())
        return false;

    // The list shows .rf64 files as WAV, but our writer writes a plain RIFF
    // file below 4 GiB, which other programs would not expect under that name.
    if (files.getFirst().hasFileExtension (".rf64"))
        return false;

    // The format is chosen by the first file's extension.
    auto* formatForFile = services.formatManager.findFormatForFileExtension (files.getFirst().getFileExtension());

    // Our WAV writer writes 32-bit samples as floats: a 32-bit integer
    // recording would come back in another sample format.
    if (dynamic_cast<juce::mod::WavAudioFormat*> (formatForFile) != nullptr
        || dynamic_cast<juce::WavAudioFormat*> (formatForFile) != nullptr)
        return ! integer32;

    // Any other format the manager knows is saved only under new names.
    return dynamic_cast<juce::AiffAudioFormat*> (formatForFile) != nullptr
        || dynamic_cast<juce::FlacAudioFormat*> (formatForFile) != nullptr
        || dynamic_cast<juce::OggVorbisAudioFormat*> (formatForFile) != nullptr;
}

bool WaveCutListDocumentImpl::loadFiles (const juce::Array<juce::File>& filesToLoad)
{
    // The flag is cleared before reset, so the document counts as unmodified even when loading
    // fails.
    setChangedFlag (false);
    reset();

    WaveSourceFile::Ptr source (new WaveSourceFileImpl (services.formatManager, filesToLoad, false));
    auto* reader = source->getReader();
    const auto opened = reader != nullptr;

    // When the source does not open, every field stays as reset left it, giving an empty document,
    // and listeners are still told.
    if (opened)
    {
        files = source->getFiles();
        bitsPerSample = (int) reader->bitsPerSample;
        integer32 = source->isInteger32();
        format = source->getFormat();
        cutList = WaveCutList::ofWholeSource (source);
        recomputeTotalLength();
        // saveInPlace is computed after integer32 has been set, because it depends on it.
        saveInPlace = computeCanSaveInPlace();

        // Added key by key, so that our array keeps comparing keys ignoring case.
        metadata.addArray (reader->metadataValues);
        metadataNode.setAvailable (true);
    }

    announceFilesChanged();
    return opened;
}

void WaveCutListDocumentImpl::closeNow()
{
    reset();
    // Emptying is announced like a load, so metadata editors and listeners see the empty state.
    announceFilesChanged();
}

void WaveCutListDocumentImpl::announceFilesChanged()
{
    // The editors of the metadata learn that its values have changed or gone.
    metadataNode.notifyAllChanged();
    callListeners ([this] (Listener& l) { l.audioFilesChanged (*this); });
    sendChangeMessage();
}

void WaveCutListDocumentImpl::loadAudioFilesAsync (const juce::Array<juce::File>& filesToLoad, std::function<void (bool)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    // Loading starts only when the offer to save ends with savedOk; a cancel or a failed save
    // leaves the document as it was and onDone gets false.
    saveModifiedIfNeededAsync ([weak, filesToLoad, onDone = std::move (onDone)] (SaveResult result)
    {
        auto* document = weak.get();

        if (document == nullptr)
            return;

        const auto loaded = result == savedOk && document->loadFiles (filesToLoad);

        if (onDone != nullptr)
            onDone (loaded);
    });
}

//==============================================================================
void WaveCutListDocumentImpl::showPrompt (const UIBehaviour::Question& question,
                                          std::function<void (WaveCutListDocumentImpl&, int)> onResult)
{
    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    // The answer reaches onResult only while the document still exists.
    ui.askAsync (question, [weak, onResult = std::move (onResult)] (int result)
    {
        if (auto* document = weak.get())
            onResult (*document, result);
    });
}

UIBehaviour::Question WaveCutListDocumentImpl::savePrompt (const juce::String& title)
{
    UIBehaviour::Question question;
    question.icon = UIBehaviour::Question::Icon::question;
    question.title = title;
    // The document's title, quoted, replaces the {DCNM} placeholder.
    question.message = juce::String ("Do you want to save the changes to {DCNM}?").replace ("{DCNM}", getDocumentTitle().quoted());
    return question;
}

void WaveCutListDocumentImpl::saveConfirmed (std::function<void (SaveResult)> onDone)
{
    // Files that cannot be rewritten in their own format go through Save As.
    if (saveInPlace)
        writeAudioFilesToAsync (files, std::move (onDone));
    else
        saveAudioFilesAsAsync (std::move (onDone));
}

void WaveCutListDocumentImpl::saveModifiedIfNeededAsync (std::function<void (SaveResult)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! hasChangedSinceSaved())
    {
        if (onDone != nullptr)
            onDone (savedOk);

        return;
    }

    // Results: "Save" 1, "Discard changes" 2, "Cancel" (or closing the box) 0.
    auto question = savePrompt ("File has been changed");
    question.buttons = { "Save", "Discard changes", "Cancel" };

    showPrompt (question,
                [onDone = std::move (onDone)] (WaveCutListDocumentImpl& document, int result)
                {
                    // Save continues through saveConfirmed, Discard reports savedOk without
                    // saving, and anything else reports a cancel.
                    if (result == 1)
                        document.saveConfirmed (onDone);
                    else if (onDone != nullptr)
                        onDone (result == 2 ? savedOk : userCancelledSave);
                });
}

void WaveCutListDocumentImpl::saveAudioFilesAsync (std::function<void (SaveResult)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto title = hasChangedSinceSaved() ? "File has been changed" : "Requested to save";

    auto question = savePrompt (title);
    question.buttons = { "Save", "Cancel" };

    showPrompt (question,
                [onDone = std::move (onDone)] (WaveCutListDocumentImpl& document, int result)
                {
                    if (result == 1)
                        document.saveConfirmed (onDone);
                    else if (onDone != nullptr)
                        onDone (userCancelledSave);
                });
}

void WaveCutListDocumentImpl::saveAudioFilesAsAsync (std::function<void (SaveResult)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    promptSaveFileNamesAsync ([weak, onDone = std::move (onDone)] (const juce::Array<juce::File>& targets)
    {
        auto* document = weak.get();

        if (document == nullptr)
            return;

        // An empty target list means the chooser or the replace prompt was cancelled.
        if (targets.isEmpty())
        {
            if (onDone != nullptr)
                onDone (userCancelledSave);

            return;
        }

        document->writeAudioFilesToAsync (targets, onDone);
    });
}

void WaveCutListDocumentImpl::promptSaveFileNamesAsync (std::function<void (const juce::Array<juce::File>&)> then)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // One chooser at a time: a second request while one is open chooses nothing.
    if (choosingSaveTarget)
    {
        if (then != nullptr)
            then ({});

        return;
    }

    // A multi-mono set can only be saved as WAV; a single file may choose any of the listed types.
    const auto isSet = files.size() > 1;
    const UIBehaviour::SaveTarget target { "Save as", files.isEmpty() ? juce::File() : files.getFirst(),
                                           isSet ? "*.wav" : "*.wav;*.aif;*.aiff;*.flac;*.ogg" };
    juce::WeakReference<WaveCutListDocumentImpl> weak (this);
    // The flag is cleared when the chooser answers, while the document still exists.
    choosingSaveTarget = true;

    ui.chooseFileToSaveAsync (target, [weak, then = std::move (then)] (const juce::File& file)
    {
        auto* document = weak.get();

        if (document == nullptr)
            return;

        document->choosingSaveTarget = false;

        if (then == nullptr)
            return;

        // An empty file from the chooser means the user cancelled.
        if (file == juce::File())
        {
            then ({});
            return;
        }

        // One file is saved to the chosen one; a set to names derived from it,
        // about which the chooser did not ask.
        document->confirmReplacingAsync (multiMonoSaveAsFiles (file, document->files), file, then);
    });
}

void WaveCutListDocumentImpl::confirmReplacingAsync (const juce::Array<juce::File>& targets, const juce::File& confirmedFile,
                                                     std::function<void (const juce::Array<juce::File>&)> then)
{
    // The chosen file is skipped since the chooser has already dealt with it; only derived names
    // of a set that already exist are listed.
    juce::StringArray existing;

    for (const auto& target : targets)
        if (target != confirmedFile && target.exists())
            existing.add (target.getFileName());

    if (existing.isEmpty())
    {
        then (targets);
        return;
    }

    UIBehaviour::Question question;
    question.icon = UIBehaviour::Question::Icon::warning;
    question.title = "Files already exist";
    question.message = "Saving replaces these files:\n" + existing.joinIntoString ("\n") + "\n\nDo you want to replace them?";
    question.buttons = { "Replace", "Cancel" };

    showPrompt (question, [targets, then = std::move (then)] (WaveCutListDocumentImpl&, int result)
    {
        // Cancel gives an empty list, which Save As reports as userCancelledSave.
        then (result == 1 ? targets : juce::Array<juce::File>());
    });
}

void WaveCutListDocumentImpl::writeAudioFilesToAsync (const juce::Array<juce::File>& targets, std::function<void (SaveResult)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    // The copy's failure has been shown already; the caller still learns of it.
    auto onCopyFailed = [onDone] (bool cancelled)
    {
        if (onDone != nullptr)
            onDone (cancelled ? userCancelledSave : failedToWriteToFile);
    };

    // Saving also waits for temporary copies, so the render job reads from copies even when the
    // targets are the opened files; pending makes the save count as a pending edit.
    switchToTempBasedCutListAsync ([weak, targets, onDone, pending = startPendingEdit()]
    {
        auto* document = weak.get();

        if (document == nullptr)
            return;

        juce::Array<juce::File> existing, created;

        // Targets are sorted before writing into existing and new ones, so that each gets the
        // matching notification afterwards.
        for (const auto& target : targets)
            (target != juce::File() && target.exists() ? existing : created).add (target);

        WaveCutListRenderWorker::invokeAsync (
            document->ui, document->services.formatManager, document->cutList, targets, document->bitsPerSample, document->metadata, "Writing...",
            [weak, targets, existing, created, onDone, pending] (WaveCutListRenderWorker::Ptr worker)
            {
                auto* doc = weak.get();

                if (doc == nullptr || worker == nullptr)
                    return;

                if (doc->reportFailedJob (*worker))
                {
                    if (onDone != nullptr)
                        onDone (worker->threadShouldExit() ? userCancelledSave : failedToWriteToFile);

                    return;
                }

                // After writing, the targets become the document's files; integer32 is cleared
                // because the rewritten files no longer hold 32-bit integer samples.
                doc->files = targets;
                doc->integer32 = false;
                doc->saveInPlace = doc->computeCanSaveInPlace();
                // The flag is cleared before the notifications, because notificationFilesDidChange
                // reloads only an unmodified document.
                doc->setChangedFlag (false);

                // The document hears these too: rewritten files of its own make it
                // reload them, so that it shows what is now on disk.
                if (! created.isEmpty())
                    doc->services.notificationCenter.notifyFilesDidCreate (created);

                if (! existing.isEmpty())
                    doc->services.notificationCenter.notifyFilesDidChange (existing);

                // The document is looked up again after the notifications before the change
                // message is sent.
                if (auto* stillThere = weak.get())
                    stillThere->sendChangeMessage();

                if (onDone != nullptr)
                    onDone (savedOk);
            });
    }, std::move (onCopyFailed));
}

//==============================================================================
void WaveCutListDocumentImpl::closeAudioFiles (bool force, std::function<void (SaveResult)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! hasChangedSinceSaved() || force)
    {
        closeNow();

        if (onDone != nullptr)
            onDone (savedOk);

        return;
    }

    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    saveModifiedIfNeededAsync ([weak, onDone = std::move (onDone)] (SaveResult result)
    {
        // The document closes only on savedOk; onDone gets the result even when the document is
        // gone.
        if (auto* document = weak.get(); document != nullptr && result == savedOk)
            document->closeNow();

        if (onDone != nullptr)
            onDone (result);
    });
}

//==============================================================================
void WaveCutListDocumentImpl::notificationFilesDidDelete (const juce::Array<juce::File>&)
{
    // Any delete notification leads to a check of the document's own files: a modified document
    // stays open, and an unmodified one closes when any of its files is missing.
    JUCE_ASSERT_MESSAGE_THREAD

    // Whatever was announced: what matters is whether our files are still there.
    if (files.isEmpty() || hasChangedSinceSaved())
        return;

    for (const auto& file : files)
    {
        if (file == juce::File() || ! file.exists())
        {
            closeAudioFiles (true, nullptr);
            return;
        }
    }
}

void WaveCutListDocumentImpl::notificationFilesDidRename (const juce::Array<FileRenamePair>&)
{
    // A rename is checked the same way as a delete, since one of the document's files may have
    // moved away.
    JUCE_ASSERT_MESSAGE_THREAD
    notificationFilesDidDelete ({});
}

void WaveCutListDocumentImpl::notificationFilesDidCreate (const juce::Array<juce::File>&)
{
    // Created files need no action here.
    JUCE_ASSERT_MESSAGE_THREAD
}

void WaveCutListDocumentImpl::notificationFilesDidChange (const juce::Array<juce::File>& changedFiles)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (files.isEmpty() || hasChangedSinceSaved())
        return;

    for (const auto& changedFile : changedFiles)
    {
        // A change to any one of the document's files reloads the whole set; toReload is a copy
        // because loadFiles resets files before it reads them.
        if (files.contains (changedFile))
        {
            const auto toReload = files;
            loadFiles (toReload);
            return;
        }
    }
}
