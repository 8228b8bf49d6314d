#include "WaveCutListDocumentImpl.h"

#include "MessageBoxes.h"
#include "MultiMonoNames.h"
#include "WaveCutListCreateRampedWorker.h"
#include "WaveCutListPeakDetectWorker.h"
#include "WaveSourceFileCreateTempCopyWorker.h"
#include "WavMetadata.h"

namespace
{
    //==============================================================================
    // The audio clipboard of the process, shared by every document. The first
    // document made creates it and the last one destroyed deletes it; the count
    // and the pointer change together under the lock.
    juce::SpinLock clipboardLock;
    int liveDocuments = 0;
    WaveCutList* sharedClipboard = nullptr;

    WaveCutList* registerDocumentWithClipboard()
    {
        std::unique_ptr<WaveCutList> leftover;
        const juce::SpinLock::ScopedLockType lock (clipboardLock);

        if (liveDocuments++ == 0)
        {
            leftover.reset (sharedClipboard);
            sharedClipboard = new WaveCutList();
        }

        return sharedClipboard;
    }

    void unregisterDocumentFromClipboard()
    {
        // The last holders of temporary sources delete their files: do that
        // outside the lock.
        std::unique_ptr<WaveCutList> doomed;

        {
            const juce::SpinLock::ScopedLockType lock (clipboardLock);

            if (--liveDocuments == 0)
            {
                doomed.reset (sharedClipboard);
                sharedClipboard = nullptr;
            }
        }
    }

    // A decimal 64-bit integer; an empty or non-numeric text reads as 0.
    juce::int64 parseDecimal (const juce::String& text)
    {
        const auto trimmed = text.trim();
        const auto digits = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;

        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return 0;

        return trimmed.getLargeIntValue();
    }

    constexpr const char* doNotUseText = "do not use the method";
}

//==============================================================================
WaveRemoveUndoAction::WaveRemoveUndoAction (WaveCutList& targetList, const WaveRange64& rangeToRemove)
    : target (&targetList), range (rangeToRemove)
{
}

bool WaveRemoveUndoAction::perform()
{
    removed = target->extractRange (range.start, range.end);
    target->removeRange (range.start, range.end);
    return true;
}

bool WaveRemoveUndoAction::undo()
{
    target->insertCutList (removed, range.start);
    return true;
}

//==============================================================================
WaveInsertUndoAction::WaveInsertUndoAction (WaveCutList& targetList, const WaveCutList& listToInsert, juce::int64 position)
    : target (&targetList), inserted (listToInsert), range { position, position + listToInsert.getTotalLength() }
{
}

bool WaveInsertUndoAction::perform()
{
    target->insertCutList (inserted, range.start);
    return true;
}

bool WaveInsertUndoAction::undo()
{
    target->removeRange (range.start, range.end);
    return true;
}

//==============================================================================
/** Lives as long as any step of one accepted edit may still run. */
struct WaveCutListDocumentImpl::PendingEdit
{
    explicit PendingEdit (WaveCutListDocumentImpl& doc) : document (&doc) { ++doc.pendingEdits; }

    ~PendingEdit()
    {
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
WaveCutListDocumentImpl::WaveCutListDocumentImpl (AppGlobals& globalsToUse)
    : globals (globalsToUse)
{
    metadataNode.onChange = [this] { changed(); };
    clipboard = registerDocumentWithClipboard();
}

WaveCutListDocumentImpl::~WaveCutListDocumentImpl()
{
    masterReference.clear();
    unregisterDocumentFromClipboard();
    clipboard = nullptr;
    undoManager.clearUndoHistory();
}

//==============================================================================
juce::String WaveCutListDocumentImpl::getDocumentTitle()
{
    if (files.isEmpty())
        return "untitled";

    if (files.size() > 1)
    {
        juce::String prefix;

        if (matchMultiMonoName (files.getFirst().getFileName(), &prefix, nullptr))
            return prefix;
    }

    return files.getFirst().getFileNameWithoutExtension();
}

juce::Result WaveCutListDocumentImpl::loadDocument (const juce::File&)
{
    return juce::Result::fail (doNotUseText);
}

juce::Result WaveCutListDocumentImpl::saveDocument (const juce::File&)
{
    return juce::Result::fail (doNotUseText);
}

juce::File WaveCutListDocumentImpl::getLastDocumentOpened()
{
    return {};
}

void WaveCutListDocumentImpl::setLastDocumentOpened (const juce::File&)
{
}

//==============================================================================
bool WaveCutListDocumentImpl::isAudioLoaded() const
{
    return ! files.isEmpty() && format.sampleRate > 0.0 && format.numChannels > 0;
}

void WaveCutListDocumentImpl::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void WaveCutListDocumentImpl::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void WaveCutListDocumentImpl::callListeners (const std::function<void (Listener&)>& call)
{
    // Last registered first; a listener may remove itself (or others) while called.
    for (int i = listeners.size(); --i >= 0;)
    {
        call (*listeners.getUnchecked (i));
        i = juce::jmin (i, listeners.size());
    }
}

//==============================================================================
bool WaveCutListDocumentImpl::canUndo() const
{
    return undoManager.canUndo() && isAudioLoaded() && tempBased;
}

bool WaveCutListDocumentImpl::canRedo() const
{
    return undoManager.canRedo() && isAudioLoaded() && tempBased;
}

bool WaveCutListDocumentImpl::rangeRule (const WaveRange64& range) const
{
    return isAudioLoaded() && range.start < range.end
        && juce::jmax (range.start, (juce::int64) 0) < juce::jmin (totalLength, range.end);
}

// The part of a range that lies inside the document.
WaveRange64 WaveCutListDocumentImpl::insideDocument (const WaveRange64& range) const
{
    return { juce::jmax (range.start, (juce::int64) 0), juce::jmin (range.end, totalLength) };
}

bool WaveCutListDocumentImpl::canCut (const WaveRange64& range) const       { return rangeRule (range); }
bool WaveCutListDocumentImpl::canCopy (const WaveRange64& range) const      { return rangeRule (range); }
bool WaveCutListDocumentImpl::canDelete (const WaveRange64& range) const    { return rangeRule (range); }
bool WaveCutListDocumentImpl::canPick (const WaveRange64& range) const      { return rangeRule (range); }
bool WaveCutListDocumentImpl::canMute (const WaveRange64& range) const      { return rangeRule (range); }
bool WaveCutListDocumentImpl::canTcTrim (const WaveRange64& range) const    { return rangeRule (range) && range.start == 0; }
bool WaveCutListDocumentImpl::canFadein (const WaveRange64& range) const    { return rangeRule (range); }
bool WaveCutListDocumentImpl::canFadeout (const WaveRange64& range) const   { return rangeRule (range); }
bool WaveCutListDocumentImpl::canNormalize (const WaveRange64& range) const { return rangeRule (range); }

bool WaveCutListDocumentImpl::canPaste (juce::int64 position) const
{
    if (! isAudioLoaded() || position < 0 || position > totalLength || clipboard == nullptr || clipboard->isEmpty())
        return false;

    const auto& source = clipboard->getSegments().front().source;

    if (source == nullptr)
        return false;

    const auto clipFormat = source->getFormat();
    return clipFormat.sampleRate == format.sampleRate && clipFormat.numChannels == format.numChannels;
}

//==============================================================================
void WaveCutListDocumentImpl::beginEditTransaction (const juce::String& name)
{
    if (transactionDepth == 0)
        undoManager.beginNewTransaction (name);

    ++transactionDepth;
}

void WaveCutListDocumentImpl::endEditTransaction()
{
    jassert (transactionDepth > 0);

    if (transactionDepth > 0 && --transactionDepth == 0)
        undoManager.beginNewTransaction();
}

void WaveCutListDocumentImpl::historyStepped()
{
    // Any part of the list and any metadata value may have changed.
    cutList.mergeAdjacentSegments();
    recomputeTotalLength();
    changed();
    const WaveRange64 whole { 0, totalLength };
    callListeners ([this, whole] (Listener& l) { l.cutListChanged (*this, WaveCutListChange::whole, whole); });
    metadataNode.notifyAllChanged();
}

bool WaveCutListDocumentImpl::undo()
{
    if (! canUndo())
        return false;

    if (undoManager.undo())
        historyStepped();

    return true;
}

bool WaveCutListDocumentImpl::redo()
{
    if (! canRedo())
        return false;

    if (undoManager.redo())
        historyStepped();

    return true;
}

//==============================================================================
void WaveCutListDocumentImpl::reset()
{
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
    metadataLoaded = false;
    metadataNode.setAvailable (false);
}

void WaveCutListDocumentImpl::setLoadedRecording (WaveSourceFile::Ptr source, const juce::StringPairArray& newMetadata,
                                                  int newBitsPerSample, bool newInteger32, bool newCanSaveInPlace)
{
    setChangedFlag (false);
    reset();

    if (source != nullptr && source->getReader() != nullptr)
    {
        files = source->getFiles();
        format = source->getFormat();
        cutList = WaveCutList::ofWholeSource (source);
        recomputeTotalLength();
        bitsPerSample = newBitsPerSample;
        integer32 = newInteger32;
        saveInPlace = newCanSaveInPlace;

        // Added key by key, so that our array keeps comparing keys ignoring case.
        metadata.addArray (newMetadata);
        metadataLoaded = true;
        metadataNode.setAvailable (true);
    }

    const WaveRange64 whole { 0, totalLength };
    callListeners ([this, whole] (Listener& l) { l.cutListChanged (*this, WaveCutListChange::whole, whole); });
    metadataNode.notifyAllChanged();
    sendChangeMessage();
}

//==============================================================================
void WaveCutListDocumentImpl::showError (const juce::String& message)
{
    MessageBoxes::showAsync (MessageBoxes::errorOptions (message), nullptr, onMessageBoxShown);
}

std::shared_ptr<WaveCutListDocumentImpl::PendingEdit> WaveCutListDocumentImpl::startPendingEdit()
{
    return std::make_shared<PendingEdit> (*this);
}

void WaveCutListDocumentImpl::replaceSource (const WaveSourceFile::Ptr& oldSource, const WaveSourceFile::Ptr& newSource)
{
    WaveCutList replaced;

    for (const auto& segment : cutList.getSegments())
        replaced.append ({ segment.source == oldSource ? newSource : segment.source, segment.range });

    cutList = std::move (replaced);
    tempBased = true;
    callListeners ([this, &oldSource, &newSource] (Listener& l) { l.sourceFileReplaced (*this, oldSource, newSource); });
}

void WaveCutListDocumentImpl::switchToTempBasedCutListAsync (std::function<void()> then)
{
    if (tempBased)
    {
        if (then != nullptr)
            then();

        return;
    }

    if (cutList.isEmpty() || cutList.getSegments().front().source == nullptr)
    {
        showError ("There is no recording to copy.");
        return;
    }

    // Until the first edit the list is the one segment of the opened recording.
    jassert (cutList.getSegments().size() == 1);
    auto oldSource = cutList.getSegments().front().source;
    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    WaveSourceFileCreateTempCopyWorker::invokeAsync (
        globals.formatManager, oldSource, "Copying...",
        [weak, oldSource, then = std::move (then)] (WaveSourceFileCreateTempCopyWorker::Ptr worker)
        {
            auto* document = weak.get();

            if (document == nullptr || worker == nullptr)
                return;

            const auto resultText = worker->getResultText();

            if (resultText.isNotEmpty() || worker->getResult() == nullptr)
            {
                if (! worker->threadShouldExit())
                    document->showError (resultText.isNotEmpty() ? resultText : juce::String ("The recording could not be copied."));

                return;
            }

            // The opened recording was the one copied, unless it was replaced meanwhile.
            if (document->tempBased || document->cutList.isEmpty()
                || document->cutList.getSegments().front().source != oldSource)
                return;

            document->replaceSource (oldSource, worker->getResult());

            if (then != nullptr)
                then();
        });
}

//==============================================================================
void WaveCutListDocumentImpl::commit (WaveCutListChange kind, const WaveRange64& range)
{
    cutList.mergeAdjacentSegments();
    recomputeTotalLength();
    changed();
    callListeners ([this, kind, range] (Listener& l) { l.cutListChanged (*this, kind, range); });
}

void WaveCutListDocumentImpl::performCut (const WaveRange64& range)
{
    // The clipboard is not part of the undo history.
    *clipboard = cutList.extractRange (range.start, range.end);

    const ScopedEditTransaction transaction (*this, "cut");

    if (undoManager.perform (new WaveRemoveUndoAction (cutList, range)))
        commit (WaveCutListChange::removed, range);
}

void WaveCutListDocumentImpl::performPaste (juce::int64 position)
{
    const ScopedEditTransaction transaction (*this, "paste");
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

    if (range.end < totalLength && ! undoManager.perform (new WaveRemoveUndoAction (cutList, { range.end, totalLength })))
        return;

    if (range.start > 0 && ! undoManager.perform (new WaveRemoveUndoAction (cutList, { 0, range.start })))
        return;

    commit (WaveCutListChange::whole, range);
}

void WaveCutListDocumentImpl::performTcTrim (const WaveRange64& range)
{
    const ScopedEditTransaction transaction (*this, "tctrim");

    if (! undoManager.perform (new WaveRemoveUndoAction (cutList, range)))
        return;

    cutList.mergeAdjacentSegments();
    recomputeTotalLength();

    // The time reference counts frames since midnight at the first frame: it
    // moves on by the frames removed from the head, so every remaining frame
    // keeps its time stamp. The change joins this transaction.
    const auto key = juce::String (juce::mod::WavMetadata::Keys::bwavTimeReference);
    const auto timeReference = parseDecimal (metadataNode.getValue (key));
    metadataNode.setValue (key, juce::String (timeReference + range.getLength()));

    changed();
    callListeners ([this, range] (Listener& l) { l.cutListChanged (*this, WaveCutListChange::removed, range); });
}

void WaveCutListDocumentImpl::rampAndReplace (const WaveRange64& range, float startGain, float endGain,
                                              const juce::String& transactionName, std::shared_ptr<PendingEdit> pending)
{
    juce::WeakReference<WaveCutListDocumentImpl> weak (this);

    WaveCutListCreateRampedWorker::invokeAsync (
        globals.formatManager, cutList, range, startGain, endGain, "Processing...",
        [weak, range, transactionName, pending] (WaveCutListCreateRampedWorker::Ptr worker)
        {
            auto* document = weak.get();

            if (document == nullptr || worker == nullptr)
                return;

            const auto resultText = worker->getResultText();

            if (resultText.isNotEmpty())
            {
                if (! worker->threadShouldExit())
                    document->showError (resultText);

                return;
            }

            const auto& result = worker->getResult();

            if (result.isEmpty())
                return;

            if (result.getTotalLength() != range.getLength() || range.end > document->totalLength)
            {
                document->showError ("The processed audio does not fit the selection.");
                return;
            }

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

    WaveCutListPeakDetectWorker::invokeAsync (
        globals.formatManager, cutList, range, "Detecting...",
        [weak, range, level, pending] (WaveCutListPeakDetectWorker::Ptr worker)
        {
            auto* document = weak.get();

            if (document == nullptr || worker == nullptr)
                return;

            const auto resultText = worker->getResultText();

            if (resultText.isNotEmpty())
            {
                if (! worker->threadShouldExit())
                    document->showError (resultText);

                return;
            }

            const auto peak = worker->getPeak();

            if (peak <= 1.0e-6f)
            {
                document->showError ("Source amplitude is too small.");
                return;
            }

            const auto gain = level / peak;
            document->rampAndReplace (range, gain, gain, "normalize", pending);
        });
}

//==============================================================================
template <typename Edit>
bool WaveCutListDocumentImpl::startEdit (bool allowed, Edit&& edit)
{
    if (! allowed)
        return false;

    // Every edit works on temporary copies; it runs once they exist, and the
    // document counts it as pending until it has ended, one way or another.
    juce::WeakReference<WaveCutListDocumentImpl> weak (this);
    switchToTempBasedCutListAsync ([weak, edit = std::forward<Edit> (edit), pending = startPendingEdit()]
                                   {
                                       if (auto* document = weak.get())
                                           edit (*document, pending);
                                   });
    return true;
}

bool WaveCutListDocumentImpl::doCut (const WaveRange64& range)
{
    return startEdit (canCut (range), [inside = insideDocument (range)] (auto& document, auto&) { document.performCut (inside); });
}

bool WaveCutListDocumentImpl::doCopy (const WaveRange64& range)
{
    return startEdit (canCopy (range), [inside = insideDocument (range)] (auto& document, auto&)
    {
        *document.clipboard = document.cutList.extractRange (inside.start, inside.end);
    });
}

bool WaveCutListDocumentImpl::doPaste (juce::int64 position)
{
    return startEdit (canPaste (position), [position] (auto& document, auto&) { document.performPaste (position); });
}

bool WaveCutListDocumentImpl::doDelete (const WaveRange64& range)
{
    return startEdit (canDelete (range), [inside = insideDocument (range)] (auto& document, auto&) { document.performDelete (inside); });
}

bool WaveCutListDocumentImpl::doPick (const WaveRange64& range)
{
    return startEdit (canPick (range), [inside = insideDocument (range)] (auto& document, auto&) { document.performPick (inside); });
}

bool WaveCutListDocumentImpl::doTcTrim (const WaveRange64& range)
{
    return startEdit (canTcTrim (range), [inside = insideDocument (range)] (auto& document, auto&) { document.performTcTrim (inside); });
}

bool WaveCutListDocumentImpl::doMute (const WaveRange64& range)
{
    return startEdit (canMute (range), [inside = insideDocument (range)] (auto& document, auto& pending)
    {
        document.rampAndReplace (inside, 0.0f, 0.0f, "mute", pending);
    });
}

bool WaveCutListDocumentImpl::doFadein (const WaveRange64& range)
{
    return startEdit (canFadein (range), [inside = insideDocument (range)] (auto& document, auto& pending)
    {
        document.rampAndReplace (inside, 0.0f, 1.0f, "fadein", pending);
    });
}

bool WaveCutListDocumentImpl::doFadeout (const WaveRange64& range)
{
    return startEdit (canFadeout (range), [inside = insideDocument (range)] (auto& document, auto& pending)
    {
        document.rampAndReplace (inside, 1.0f, 0.0f, "fadeout", pending);
    });
}

bool WaveCutListDocumentImpl::doNormalize (const WaveRange64& range, float level)
{
    return startEdit (canNormalize (range), [inside = insideDocument (range), level] (auto& document, auto& pending)
    {
        document.normalizeAfterPeak (inside, level, pending);
    });
}
