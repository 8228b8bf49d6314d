#include "DocumentFixture.h"

namespace
{
    using namespace wavebay::document_test;

    //==============================================================================
    // The first edit copies the opened recording once and edits the copy; the
    // opened file is never written, later edits do not copy again.
    TEST_F (DocumentTest, FirstEditSwitchesToTemporaryCopiesOnce)
    {
        const auto file = writeRecording ("take.wav");
        const auto before = bytesOf (file);
        install (*document, file);
        ASSERT_TRUE (document->isAudioLoaded());
        EXPECT_EQ (log, (std::vector<std::string> { "doc:files" }));
        EXPECT_FALSE (document->isTempBased());
        EXPECT_FALSE (document->hasChangedSinceSaved());
        log.clear();

        ASSERT_TRUE (run ([this] { return document->doDelete ({ 100, 200 }); }));
        EXPECT_EQ (log, (std::vector<std::string> { "doc:replaced-source", "doc:removed:100-200" }));
        EXPECT_TRUE (document->isTempBased());
        EXPECT_TRUE (document->hasChangedSinceSaved());
        EXPECT_GT (numTempFiles(), 0);

        for (const auto& segment : document->getCutList().getSegments())
            EXPECT_TRUE (segment.source->isTemporary());

        ASSERT_TRUE (run ([this] { return document->doDelete ({ 0, 10 }); }));
        EXPECT_EQ (log, (std::vector<std::string> { "doc:replaced-source", "doc:removed:100-200", "doc:removed:0-10" }));
        expectFrames (removedFrom (removedFrom (wholeModel(), { 100, 200 }), { 0, 10 }));
        EXPECT_EQ (document->getAudioFiles(), juce::Array<juce::File> { file });
        EXPECT_TRUE (ui.shown.empty());
        EXPECT_TRUE (bytesOf (file) == before);
    }

    //==============================================================================
    /** One edit that only rearranges segments, with its expected outcome. */
    struct RearrangeCase
    {
        const char* scenario;
        std::function<bool (WaveCutListDocument&)> edit;
        std::vector<int64> expected;
        std::string event;
    };

    void PrintTo (const RearrangeCase& rearrangeCase, std::ostream* os)
    {
        *os << rearrangeCase.scenario;
    }

    class DocumentRearrangeTest : public DocumentTest,
                          public testing::WithParamInterface<RearrangeCase>
    {
    };

    // Each edit is one undo step: undo gives back the recording, redo the edit,
    // with whole-document notifications; the opened file stays as it was.
    TEST_P (DocumentRearrangeTest, EditUndoRedoAsOneStep)
    {
        const auto& param = GetParam();
        const auto file = writeRecording ("take.wav");
        const auto before = bytesOf (file);
        install (*document, file);

        // The clipboard the paste cases use: frames [10, 60), copied without an undo step.
        ASSERT_TRUE (run ([this] { return document->doCopy ({ 10, 60 }); }));
        EXPECT_FALSE (document->canUndo());
        log.clear();

        ASSERT_TRUE (run ([this, &param] { return param.edit (*document); }));
        EXPECT_EQ (log, (std::vector<std::string> { param.event }));
        expectFrames (param.expected);
        EXPECT_TRUE (document->hasChangedSinceSaved());
        EXPECT_EQ (document->getTotalLength(), document->getCutList().getTotalLength());
        ASSERT_TRUE (document->canUndo());
        EXPECT_FALSE (document->canRedo());

        ASSERT_TRUE (document->undo());
        expectFrames (wholeModel());
        EXPECT_FALSE (document->canUndo());
        EXPECT_TRUE (document->canRedo());
        EXPECT_EQ (document->getCutList().getSegments().size(), 1u);

        ASSERT_TRUE (document->redo());
        expectFrames (param.expected);
        EXPECT_FALSE (document->canRedo());
        EXPECT_FALSE (document->redo());

        EXPECT_EQ (log, (std::vector<std::string> { param.event, "doc:whole:0-1000",
                                                    "doc:whole:0-" + std::to_string (param.expected.size()) }));
        EXPECT_TRUE (ui.shown.empty());
        EXPECT_TRUE (bytesOf (file) == before);
    }

    INSTANTIATE_TEST_SUITE_P (
        DocumentEdits, DocumentRearrangeTest,
        testing::Values (
            RearrangeCase { "cut from the middle", [] (WaveCutListDocument& d) { return d.doCut ({ 100, 300 }); },
                            removedFrom (wholeModel(), { 100, 300 }), "doc:removed:100-300" },
            RearrangeCase { "delete the head", [] (WaveCutListDocument& d) { return d.doDelete ({ 0, 50 }); },
                            removedFrom (wholeModel(), { 0, 50 }), "doc:removed:0-50" },
            RearrangeCase { "delete the tail", [] (WaveCutListDocument& d) { return d.doDelete ({ 900, 1000 }); },
                            removedFrom (wholeModel(), { 900, 1000 }), "doc:removed:900-1000" },
            RearrangeCase { "pick the middle", [] (WaveCutListDocument& d) { return d.doPick ({ 200, 700 }); },
                            removedFrom (removedFrom (wholeModel(), { 700, 1000 }), { 0, 200 }), "doc:whole:200-700" },
            RearrangeCase { "pick the head", [] (WaveCutListDocument& d) { return d.doPick ({ 0, 400 }); },
                            removedFrom (wholeModel(), { 400, 1000 }), "doc:whole:0-400" },
            RearrangeCase { "pick the tail", [] (WaveCutListDocument& d) { return d.doPick ({ 600, 1000 }); },
                            removedFrom (wholeModel(), { 0, 600 }), "doc:whole:600-1000" },
            RearrangeCase { "paste inside", [] (WaveCutListDocument& d) { return d.doPaste (500); },
                            insertedInto (wholeModel(), 500, removedFrom (removedFrom (wholeModel(), { 60, 1000 }), { 0, 10 })),
                            "doc:inserted:500-550" },
            RearrangeCase { "paste at the end", [] (WaveCutListDocument& d) { return d.doPaste (1000); },
                            insertedInto (wholeModel(), 1000, removedFrom (removedFrom (wholeModel(), { 60, 1000 }), { 0, 10 })),
                            "doc:inserted:1000-1050" },
            RearrangeCase { "TC trim of the head", [] (WaveCutListDocument& d) { return d.doTcTrim ({ 0, 100 }); },
                            removedFrom (wholeModel(), { 0, 100 }), "doc:removed:0-100" }),
        [] (const testing::TestParamInfo<RearrangeCase>& testInfo) { return nameOf (testInfo.param.scenario); });

    //==============================================================================
    // Pick of the whole document removes nothing, adds no removal, yet marks the
    // document modified and tells the listeners.
    TEST_F (DocumentTest, PickOfEverythingOnlyMarksModified)
    {
        install (*document, writeRecording ("take.wav"));
        log.clear();
        ASSERT_TRUE (run ([this] { return document->doPick ({ 0, 1000 }); }));
        EXPECT_EQ (log, (std::vector<std::string> { "doc:replaced-source", "doc:whole:0-1000" }));
        expectFrames (wholeModel());
        EXPECT_TRUE (document->hasChangedSinceSaved());
        EXPECT_FALSE (document->canUndo());
    }

    // A cut followed by a paste at the cut's start gives back the one segment.
    TEST_F (DocumentTest, CutThenPasteAtItsStartRestoresTheSegments)
    {
        install (*document, writeRecording ("take.wav"));
        ASSERT_TRUE (run ([this] { return document->doCut ({ 100, 300 }); }));
        ASSERT_EQ (document->getCutList().getSegments().size(), 2u);
        ASSERT_TRUE (run ([this] { return document->doPaste (100); }));
        ASSERT_EQ (document->getCutList().getSegments().size(), 1u);
        EXPECT_EQ (document->getCutList().getSegments().front().range, (WaveRange64 { 0, 1000 }));
        expectFrames (wholeModel());

        // Two user edits, two undo steps.
        EXPECT_TRUE (document->undo());
        expectFrames (removedFrom (wholeModel(), { 100, 300 }));
        EXPECT_TRUE (document->undo());
        expectFrames (wholeModel());
        EXPECT_FALSE (document->undo());
    }

    // Copy switches to temporary copies but neither marks the document modified
    // nor adds an undo step nor tells the cut-list listeners.
    TEST_F (DocumentTest, CopyIsNoEdit)
    {
        install (*document, writeRecording ("take.wav"));
        log.clear();
        EXPECT_FALSE (document->canPaste (0));
        ASSERT_TRUE (run ([this] { return document->doCopy ({ 0, 100 }); }));
        EXPECT_EQ (log, (std::vector<std::string> { "doc:replaced-source" }));
        EXPECT_TRUE (document->isTempBased());
        EXPECT_FALSE (document->hasChangedSinceSaved());
        EXPECT_FALSE (document->getUndoManager().canUndo());
        EXPECT_TRUE (document->canPaste (0));
    }

    // The clipboard is shared by documents of the same format, survives
    // installing another recording, and is refused by another format.
    TEST_F (DocumentTest, ClipboardAcrossDocuments)
    {
        install (*document, writeRecording ("a.wav", 0));
        auto other = makeDocument();
        install (*other, writeRecording ("b.wav", 1));

        ASSERT_TRUE (run ([this] { return document->doCopy ({ 10, 20 }); }));
        ASSERT_TRUE (other->canPaste (0));
        ASSERT_TRUE (run (*other, [&other] { return other->doPaste (0); }));
        ASSERT_EQ (other->getTotalLength(), 1010);
        const auto frames = readFrames (other->getCutList(), 2);
        EXPECT_EQ (frames[0][0], markedSample (0, 0, 10));
        EXPECT_EQ (frames[1][9], markedSample (0, 1, 19));
        EXPECT_EQ (frames[0][10], markedSample (1, 0, 0));

        // The clipboard keeps its temporary source after the document moved on.
        install (*document, writeRecording ("c.wav", 2));
        ASSERT_TRUE (run ([this] { return document->doPaste (1000); }));
        const auto pasted = readFrames (document->getCutList(), 2);
        ASSERT_EQ (pasted[0].size(), 1010u);
        EXPECT_EQ (pasted[0][999], markedSample (2, 0, 999));
        EXPECT_EQ (pasted[0][1000], markedSample (0, 0, 10));

        // Another rate or channel count refuses the clipboard; so does a position beyond the end.
        auto mono = makeDocument();
        install (*mono, writeRecording ("mono.wav", 3, 1));
        EXPECT_FALSE (mono->canPaste (0));
        EXPECT_FALSE (mono->doPaste (0));
        auto slower = makeDocument();
        install (*slower, writeRecording ("slower.wav", 3, 2, recordingLength, 44100.0));
        EXPECT_FALSE (slower->canPaste (0));
        EXPECT_FALSE (other->canPaste (1011));
        EXPECT_FALSE (other->doPaste (-1));
        EXPECT_TRUE (other->canPaste (1010));
        EXPECT_TRUE (ui.shown.empty());
    }

    // The last document gone takes the clipboard with it; the next one starts empty.
    TEST_F (DocumentTest, ClipboardEndsWithTheLastDocument)
    {
        const auto file = writeRecording ("a.wav");
        install (*document, file);
        ASSERT_TRUE (run ([this] { return document->doCopy ({ 0, 100 }); }));
        document->removeListener (&listener);
        document.reset();
        EXPECT_TRUE (pumpUntil ([this] { return numTempFiles() == 0; }));

        document = makeDocument();
        install (*document, file);
        EXPECT_FALSE (document->canPaste (0));
    }

    //==============================================================================
    // TC trim moves the broadcast time reference on by the frames removed, and
    // one undo puts back both the frames and the time reference.
    TEST_F (DocumentTest, TcTrimMovesTheTimeReference)
    {
        juce::StringPairArray metadata;
        metadata.set (Keys::bwavTimeReference, "50");
        metadata.set (Keys::bwavDescription, "Take 1");
        install (*document, writeRecording ("take.wav", 0, 2, recordingLength, 48000.0, metadata));
        MetadataLog metadataLog;
        document->getMetadataNode().addListener (&metadataLog);
        ASSERT_TRUE (document->getMetadataNode().isAvailable());

        ASSERT_TRUE (run ([this] { return document->doTcTrim ({ 0, 100 }); }));
        EXPECT_EQ (document->getMetadataNode().getValue ("BWAV TIME REFERENCE"), "150");
        expectFrames (removedFrom (wholeModel(), { 0, 100 }));
        EXPECT_EQ (metadataLog.keys, juce::StringArray { Keys::bwavTimeReference });

        ASSERT_TRUE (document->undo());
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavTimeReference), "50");
        expectFrames (wholeModel());
        EXPECT_FALSE (document->canUndo());
        EXPECT_EQ (metadataLog.keys, (juce::StringArray { Keys::bwavTimeReference, "" }));

        ASSERT_TRUE (document->redo());
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavTimeReference), "150");
        expectFrames (removedFrom (wholeModel(), { 0, 100 }));
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavDescription), "Take 1");
        document->getMetadataNode().removeListener (&metadataLog);
    }

    // A missing or non-numeric time reference counts as 0.
    TEST_F (DocumentTest, TcTrimOfAnUnreadableTimeReferenceStartsAtZero)
    {
        install (*document, writeRecording ("take.wav"));
        document->getMetadataNode().setValue (Keys::bwavTimeReference, "12abc");
        ASSERT_TRUE (run ([this] { return document->doTcTrim ({ 0, 30 }); }));
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavTimeReference), "30");

        install (*document, writeRecording ("plain.wav"));
        ASSERT_TRUE (run ([this] { return document->doTcTrim ({ 0, 7 }); }));
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavTimeReference), "7");
        ASSERT_TRUE (document->undo());
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavTimeReference), "");
    }

    // Metadata edits before the first edit are in the history, yet undo stays
    // off until the document works on temporary copies.
    TEST_F (DocumentTest, NoUndoBeforeTheFirstEdit)
    {
        install (*document, writeRecording ("take.wav"));
        ASSERT_TRUE (document->getMetadataNode().setValue (Keys::bwavDescription, "new"));
        EXPECT_TRUE (document->hasChangedSinceSaved());
        EXPECT_TRUE (document->getUndoManager().canUndo());
        EXPECT_FALSE (document->canUndo());
        EXPECT_FALSE (document->undo());
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavDescription), "new");
    }

    //==============================================================================
    /** A sample-processing edit and the gain it applies at a frame of its range. */
    struct RampCase
    {
        const char* scenario;
        std::function<bool (WaveCutListDocument&, WaveRange64)> edit;
        std::function<double (int64 offset, int64 length)> gain;
    };

    void PrintTo (const RampCase& rampCase, std::ostream* os)
    {
        *os << rampCase.scenario;
    }

    class DocumentRampTest : public DocumentTest,
                     public testing::WithParamInterface<RampCase>
    {
    };

    // The range gets its gain (and only the range); one undo step takes the
    // whole replacement back and redo applies it again.
    TEST_P (DocumentRampTest, ReplacesTheRangeAsOneStep)
    {
        const auto& param = GetParam();
        install (*document, writeRecording ("take.wav"));
        const WaveRange64 range { 200, 600 };
        log.clear();

        ASSERT_TRUE (run ([this, &param, range] { return param.edit (*document, range); }));
        EXPECT_EQ (log, (std::vector<std::string> { "doc:replaced-source", "doc:replaced:200-600" }));
        EXPECT_TRUE (ui.shown.empty());
        EXPECT_TRUE (document->hasChangedSinceSaved());

        const auto expectProcessed = [this, &param, range]
        {
            ASSERT_EQ (document->getTotalLength(), recordingLength);
            const auto frames = readFrames (document->getCutList(), 2);

            for (int c = 0; c < 2; ++c)
                for (int64 i = 0; i < recordingLength; ++i)
                {
                    const auto original = (double) markedSample (0, c, i);
                    const auto inside = i >= range.start && i < range.end;
                    const auto expected = inside ? original * param.gain (i - range.start, range.getLength()) : original;
                    ASSERT_NEAR (frames[(size_t) c][(size_t) i], expected, 1.0e-6) << "channel " << c << " frame " << i;
                }
        };

        expectProcessed();
        ASSERT_TRUE (document->undo());
        expectFrames (wholeModel());
        EXPECT_FALSE (document->canUndo());
        ASSERT_TRUE (document->redo());
        expectProcessed();
    }

    INSTANTIATE_TEST_SUITE_P (
        DocumentEdits, DocumentRampTest,
        testing::Values (
            RampCase { "mute", [] (WaveCutListDocument& d, WaveRange64 r) { return d.doMute (r); },
                       [] (int64, int64) { return 0.0; } },
            RampCase { "fade in", [] (WaveCutListDocument& d, WaveRange64 r) { return d.doFadein (r); },
                       [] (int64 offset, int64 length) { return (double) offset / (double) length; } },
            RampCase { "fade out", [] (WaveCutListDocument& d, WaveRange64 r) { return d.doFadeout (r); },
                       [] (int64 offset, int64 length) { return 1.0 - (double) offset / (double) length; } },
            RampCase { "normalize to the full scale", [] (WaveCutListDocument& d, WaveRange64 r) { return d.doNormalize (r, 1.0f); },
                       // The range's peak is frame 599: (599 + 1) / 65536.
                       [] (int64, int64) { return 65536.0 / 600.0; } }),
        [] (const testing::TestParamInfo<RampCase>& testInfo) { return nameOf (testInfo.param.scenario); });

    // Normalize to full scale of a range whose peak is 0.5 doubles it exactly.
    TEST_F (DocumentTest, NormalizeAppliesLevelOverPeak)
    {
        const auto file = folder.getChildFile ("half.wav");
        const auto signal = [] (int, int i) { return (float) ((i % 100) - 50) / 100.0f; };
        writeFloatWav (file, 1, recordingLength, signal);
        install (*document, file);

        ASSERT_TRUE (run ([this] { return document->doNormalize ({ 0, 500 }, 1.0f); }));
        const auto frames = readFrames (document->getCutList(), 1);

        for (int i = 0; i < recordingLength; ++i)
            ASSERT_EQ (frames[0][(size_t) i], signal (0, i) * (i < 500 ? 2.0f : 1.0f)) << "frame " << i;
    }

    // Normalize of a silent range shows the alert and changes nothing.
    TEST_F (DocumentTest, NormalizeOfSilenceIsRefusedWithAnAlert)
    {
        const auto file = folder.getChildFile ("quiet.wav");
        writeFloatWav (file, 2, recordingLength, [] (int, int i) { return i < 500 ? 0.0f : 0.25f; });
        install (*document, file);
        log.clear();

        ASSERT_TRUE (run ([this] { return document->doNormalize ({ 100, 500 }, 1.0f); }));
        EXPECT_EQ (ui.shown, (std::vector<std::string> { "ERROR: Source amplitude is too small." }));
        EXPECT_EQ (log, (std::vector<std::string> { "doc:replaced-source" }));
        EXPECT_FALSE (document->hasChangedSinceSaved());
        EXPECT_FALSE (document->canUndo());
        EXPECT_EQ (document->getCutList().getSegments().size(), 1u);

        // An error waits for no answer: nothing is left open.
        EXPECT_FALSE (ui.openQuestion().has_value());
        EXPECT_FALSE (ui.isChoosing());
    }

    // A copy that cannot be made shows its failure and leaves the document as loaded.
    TEST_F (DocumentTest, FailedCopyShowsAnErrorAndKeepsTheDocument)
    {
        install (*document, writeRecording ("take.wav"));
        log.clear();

        // A temporary folder that is a file cannot hold copies.
        const auto notAFolder = folder.getChildFile ("not-a-folder");
        ASSERT_TRUE (notAFolder.replaceWithText ("x"));
        const ScopedEnvironmentVariable badTmpdir ("TMPDIR", notAFolder.getFullPathName());

        ASSERT_TRUE (run ([this] { return document->doCut ({ 0, 100 }); }));
        ASSERT_EQ (ui.shown.size(), 1u);
        EXPECT_EQ (ui.shown[0].rfind ("ERROR: ", 0), 0u);
        EXPECT_GT (ui.shown[0].size(), 7u);
        EXPECT_TRUE (log.empty());
        EXPECT_FALSE (document->isTempBased());
        EXPECT_FALSE (document->hasChangedSinceSaved());
        EXPECT_FALSE (document->canPaste (0));
        expectFrames (wholeModel());
    }

    // Cancelling the copy before the first edit leaves the document loaded, not
    // temporary based and not modified, without an alert or a change.
    TEST_F (DocumentTest, CancelledCopyChangesNothing)
    {
        // Long enough that the copy is still running when Cancel is pressed.
        const auto frames = 4 * 1024 * 1024;
        install (*document, writeRecording ("long.wav", 0, 2, frames));
        log.clear();

        ASSERT_TRUE (document->doCut ({ 0, 100 }));
        ASSERT_EQ (ui.getNumRunningJobs(), 1);
        EXPECT_EQ (ui.jobMessages, (std::vector<std::string> { "Copying..." }));
        ASSERT_TRUE (ui.cancelRunningJob());
        ASSERT_TRUE (pumpUntil ([this] { return ! document->isEditPending(); }));

        EXPECT_TRUE (ui.shown.empty());
        EXPECT_TRUE (log.empty());
        EXPECT_FALSE (document->isTempBased());
        EXPECT_FALSE (document->hasChangedSinceSaved());
        EXPECT_EQ (document->getTotalLength(), frames);
        EXPECT_FALSE (document->getCutList().getSegments().front().source->isTemporary());
        EXPECT_TRUE (pumpUntil ([this] { return numTempFiles() == 0; }));
    }

    //==============================================================================
    /** A can test and its expected answers before and after loading. */
    struct CanCase
    {
        const char* scenario;
        WaveRange64 range;
        bool rangeRule;
        bool tcTrim;
    };

    // The can tests of every range edit, on an empty and on a loaded document of 1000 frames.
    TEST_F (DocumentTest, CanRules)
    {
        const CanCase cases[] = {
            { "inside", { 10, 20 }, true, false },
            { "whole", { 0, 1000 }, true, true },
            { "head", { 0, 1 }, true, true },
            { "starts before the document", { -10, 5 }, true, false },
            { "ends after the document", { 995, 1200 }, true, false },
            { "empty", { 5, 5 }, false, false },
            { "reversed", { 50, 10 }, false, false },
            { "after the end", { 1000, 1100 }, false, false },
            { "before the start", { -5, 0 }, false, false },
        };

        using CanTest = bool (WaveCutListDocument::*) (const WaveRange64&) const;
        const CanTest rangeTests[] = { &WaveCutListDocument::canCut, &WaveCutListDocument::canCopy,
                                    &WaveCutListDocument::canDelete, &WaveCutListDocument::canPick,
                                    &WaveCutListDocument::canMute, &WaveCutListDocument::canFadein,
                                    &WaveCutListDocument::canFadeout, &WaveCutListDocument::canNormalize };

        for (const auto& c : cases)
        {
            for (auto test : rangeTests)
                EXPECT_FALSE ((document.get()->*test) (c.range)) << c.scenario << " (empty)";

            EXPECT_FALSE (document->canTcTrim (c.range)) << c.scenario << " (empty)";
        }

        EXPECT_FALSE (document->canPaste (0));
        EXPECT_FALSE (document->doDelete ({ 0, 10 }));
        EXPECT_FALSE (document->isEditPending());
        EXPECT_FALSE (document->canUndo());
        EXPECT_FALSE (document->canRedo());

        install (*document, writeRecording ("take.wav"));

        for (const auto& c : cases)
        {
            for (auto test : rangeTests)
                EXPECT_EQ ((document.get()->*test) (c.range), c.rangeRule) << c.scenario;

            EXPECT_EQ (document->canTcTrim (c.range), c.tcTrim) << c.scenario;
        }

        // A refused edit changes nothing and starts nothing.
        EXPECT_FALSE (document->doMute ({ 1000, 1100 }));
        EXPECT_FALSE (document->doTcTrim ({ 10, 20 }));
        EXPECT_FALSE (document->isEditPending());
        EXPECT_FALSE (document->isTempBased());
        EXPECT_FALSE (document->hasChangedSinceSaved());
    }

    //==============================================================================
    // Edit transactions nest: inner pairs join the outer one, and the next edit
    // after the outer end starts a new step.
    TEST_F (DocumentTest, EditTransactionsNest)
    {
        install (*document, writeRecording ("take.wav"));
        auto& node = document->getMetadataNode();
        document->beginEditTransaction ("outer");
        ASSERT_TRUE (node.setValue (Keys::bwavDescription, "a"));
        ASSERT_TRUE (node.setValue (Keys::bwavOriginator, "b"));
        document->endEditTransaction();
        ASSERT_TRUE (node.setValue (Keys::bwavDescription, "c"));

        auto& undoManager = document->getUndoManager();
        EXPECT_EQ (undoManager.getUndoDescription(), "meta");
        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (node.getValue (Keys::bwavDescription), "a");
        EXPECT_EQ (undoManager.getUndoDescription(), "outer");
        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (node.getValue (Keys::bwavDescription), "");
        EXPECT_EQ (node.getValue (Keys::bwavOriginator), "");
        EXPECT_FALSE (undoManager.canUndo());
    }

    // Listeners are called last registered first, may remove themselves, and
    // are added once.
    TEST_F (DocumentTest, ListenersInReverseOrder)
    {
        LoggingListener first (log, "first"), second (log, "second");
        document->addListener (&first);
        document->addListener (&second);
        document->addListener (&second);
        document->addListener (nullptr);
        second.removeSelfOnCall = true;

        install (*document, writeRecording ("take.wav"));
        install (*document, writeRecording ("take.wav"));
        EXPECT_EQ (log, (std::vector<std::string> { "second:files", "first:files", "doc:files", "first:files", "doc:files" }));
        document->removeListener (&first);
    }

    // The title, and the document's own modified flag and change messages.
    TEST_F (DocumentTest, TitleAndModifiedFlag)
    {
        EXPECT_EQ (document->getDocumentTitle(), "untitled");
        install (*document, writeRecording ("Take 7.wav", 0, 1));
        EXPECT_EQ (document->getDocumentTitle(), "Take 7");

        const auto one = writeRecording ("take_TR1.wav", 0, 1);
        const auto two = writeRecording ("take_TR2.wav", 1, 1);
        ASSERT_TRUE (install (*document, { one, two }));
        EXPECT_EQ (document->getFormat().numChannels, 2);
        EXPECT_EQ (document->getDocumentTitle(), "take_TR");

        // changed() marks the document and tells the change listeners; setting the
        // flag to what it is already tells nobody.
        wavebay::test::ChangeCounter changes;
        document->addChangeListener (&changes);
        EXPECT_FALSE (document->hasChangedSinceSaved());
        document->changed();
        EXPECT_TRUE (document->hasChangedSinceSaved());
        EXPECT_TRUE (pumpUntil ([&changes] { return changes.count == 1; }));
        document->setChangedFlag (true);
        pumpFor (50);
        EXPECT_EQ (changes.count, 1);
        document->setChangedFlag (false);
        EXPECT_FALSE (document->hasChangedSinceSaved());
        EXPECT_TRUE (pumpUntil ([&changes] { return changes.count == 2; }));
        document->removeChangeListener (&changes);

        // A file that cannot be opened empties the document.
        const auto notAudio = folder.getChildFile ("notes.wav");
        ASSERT_TRUE (notAudio.replaceWithText ("not audio"));
        EXPECT_FALSE (install (*document, juce::Array<juce::File> { notAudio }));
        EXPECT_FALSE (document->isAudioLoaded());
        EXPECT_EQ (document->getDocumentTitle(), "untitled");
        EXPECT_FALSE (document->getMetadataNode().isAvailable());
    }
}
