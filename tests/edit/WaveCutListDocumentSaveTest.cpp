// Loading, the save prompts, Save, Save As, closing and the reactions to file
// notifications, answered through the scripted user interface as a user would.

#include "DocumentFixture.h"

#include <csignal>
#include <iostream>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    using namespace wavebay::document_test;

    /** Records the announcements of the notification centre. */
    struct Announcements final : public AppNotificationCenter::NotificationListener
    {
        // Registers itself with the centre on construction and unregisters on destruction, so only
        // announcements made while an instance lives reach its two lists.
        explicit Announcements (AppNotificationCenter& centreToUse) : centre (centreToUse) { centre.addListener (this); }
        ~Announcements() override { centre.removeListener (this); }

        // Creations and changes are collected in the order announced; the tests compare the whole
        // list, so a duplicate announcement would show up as a second entry.
        void notificationFilesDidCreate (const juce::Array<juce::File>& files) override  { created.addArray (files); }
        // Deletions and renames are not recorded: the tests that use this listener only look at
        // what a save creates or changes.
        void notificationFilesDidDelete (const juce::Array<juce::File>&) override        {}
        void notificationFilesDidRename (const juce::Array<FileRenamePair>&) override    {}
        void notificationFilesDidChange (const juce::Array<juce::File>& files) override  { changed.addArray (files); }

        AppNotificationCenter& centre;
        // Both lists start empty, so an empty list means that kind of announcement never came
        // after construction.
        juce::Array<juce::File> created, changed;
    };

    /** Writes into regular files fail past a size, as on a full disk, while it lives. */
    class ScopedFileSizeLimit
    {
    public:
        // Limits the size of regular files the process may write to the given number of bytes,
        // keeping the hard limit as it was.
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            // SIGXFSZ is ignored first: a write past RLIMIT_FSIZE would otherwise end the process,
            // whereas with the signal ignored it fails with EFBIG and the code under test sees an
            // ordinary write failure.
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            getrlimit (RLIMIT_FSIZE, &previous);
            const rlimit limited { bytes, previous.rlim_max };
            // Tests must check this flag: when setrlimit refuses, no limit is in force and a
            // "failed" write could not be provoked.
            applied = setrlimit (RLIMIT_FSIZE, &limited) == 0;
        }

        // Restores the old limit before the old signal handler, so no write can pass the limit
        // while SIGXFSZ is already handled the old way again.
        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

        bool applied = false;

    private:
        // The limits as they were before construction, restored whole in the destructor.
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };


    //==============================================================================
    // Loading reads the file's format, bits and metadata; a new load after an
    // edit asks first, and every answer does what it says.
    TEST_F (DocumentSaveTest, LoadAsksAboutUnsavedChanges)
    {
        juce::StringPairArray metadata;
        metadata.set (Keys::bwavDescription, "scene 4");
        // The first recording carries a description so the test can see that loading reads
        // metadata and that loading the second recording, which has none, clears it.
        const auto first = writeRecording ("first.wav", 0, 2, recordingLength, 48000.0, metadata);
        const auto second = writeRecording ("second.wav", 5);
        // Attached before installing so the load's metadata notifications are captured from the
        // start.
        MetadataLog metadataLog;
        document->getMetadataNode().addListener (&metadataLog);

        install (*document, first);
        EXPECT_EQ (log, (std::vector<std::string> { "doc:files" }));
        // Loading is expected to announce the metadata once, with an empty key, rather than once
        // per key read.
        EXPECT_EQ (metadataLog.keys, juce::StringArray { "" });
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavDescription), "scene 4");
        // The recordings written by writeRecording are expected to load as 32-bit samples.
        EXPECT_EQ (document->getBitsPerSample(), 32);
        EXPECT_TRUE (document->canSaveInPlace());
        EXPECT_FALSE (document->hasChangedSinceSaved());
        // Makes the document modified so that the next load has unsaved changes to ask about.
        deleteSomeFrames();

        struct Answer { const char* button; bool loads; };

        // Cancel comes first on purpose: it keeps the first recording and its changes, so the
        // Discard round still finds unsaved changes and gets the same question.
        for (const auto& answer : { Answer { "Cancel", false }, Answer { "Discard changes", true } })
        {
            SCOPED_TRACE (answer.button);
            std::optional<bool> loaded;
            // The load does not finish at once: it waits on the question, so the callback must not
            // have run yet.
            document->loadAudioFilesAsync ({ second }, [&loaded] (bool ok) { loaded = ok; });
            EXPECT_FALSE (loaded.has_value());
            EXPECT_EQ (ui.shown.back(), "File has been changed: Do you want to save the changes to \"first\"?");
            ASSERT_TRUE (ui.openQuestion().has_value());
            EXPECT_EQ (ui.openQuestion()->buttons, (juce::StringArray { "Save", "Discard changes", "Cancel" }));
            EXPECT_EQ (ui.openQuestion()->icon, UIBehaviour::Question::Icon::question);
            ASSERT_TRUE (ui.press ("File has been changed", answer.button));
            // The answer is handled asynchronously; the callback is awaited by pumping the message
            // loop.
            ASSERT_TRUE (pumpUntil ([&loaded] { return loaded.has_value(); }));
            EXPECT_EQ (*loaded, answer.loads);
            // Cancel leaves the first recording loaded and still modified; Discard loads the
            // second and leaves nothing to save.
            EXPECT_EQ (document->getAudioFiles().getFirst(), answer.loads ? second : first);
            EXPECT_EQ (document->hasChangedSinceSaved(), ! answer.loads);
        }

        // After the loop the second recording, marked 5, is loaded in full, with a fresh undo
        // history and without the first recording's description.
        expectFrames (*document, wholeModel(), 5);
        EXPECT_FALSE (document->canUndo());
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavDescription), "");

        // Closing the question (Escape) cancels too.
        deleteSomeFrames();
        std::optional<bool> loaded;
        document->loadAudioFilesAsync ({ first }, [&loaded] (bool ok) { loaded = ok; });
        // The question is awaited here rather than asserted at once, since it appears only after
        // the load has started.
        ASSERT_TRUE (pumpUntil ([this] { return ui.openQuestionTitle() == "File has been changed"; }));
        // Dismissing without a button must count as Cancel: the load reports false and the second
        // recording stays.
        ui.dismissAll();
        ASSERT_TRUE (pumpUntil ([&loaded] { return loaded.has_value(); }));
        EXPECT_FALSE (*loaded);
        EXPECT_EQ (document->getAudioFiles().getFirst(), second);
        // Detached before the test ends so the document's metadata node does not keep a pointer to
        // the local log.
        document->getMetadataNode().removeListener (&metadataLog);
    }

    // What cannot be opened leaves an empty document and reports false; nothing is written.
    TEST_F (DocumentSaveTest, BadInputLoadsNothing)
    {
        const auto good = writeRecording ("good.wav");
        const auto notAudio = folder.getChildFile ("text.wav");
        // The text starts like a RIFF header but holds no audio, so only real parsing can reject
        // it.
        ASSERT_TRUE (notAudio.replaceWithText ("RIFF but not really"));
        const auto set = writeSet (2);
        // Named like members of one set, but with one stereo and one mono member, which a set may
        // not mix.
        const auto stereoMember = writeRecording ("pair_2.wav", 1, 2);
        const auto monoMember = writeRecording ("pair_1.wav", 1, 1);

        // A truncated copy: its header promises more frames than the file holds.
        const auto truncated = folder.getChildFile ("truncated.wav");
        juce::MemoryBlock bytes = bytesOf (good);
        // Halving the bytes keeps the header intact while its data chunk claims more frames than
        // remain.
        bytes.setSize (bytes.getSize() / 2);
        ASSERT_TRUE (truncated.replaceWithData (bytes.getData(), bytes.getSize()));

        struct Case { const char* scenario; juce::Array<juce::File> files; };
        const Case cases[] = {
            { "not audio", { notAudio } },
            { "no such file", { folder.getChildFile ("missing.wav") } },
            { "no files", {} },
            { "a set with a missing member", { set[0], folder.getChildFile ("take_TR2-gone.wav") } },
            { "a set with a stereo member", { monoMember, stereoMember } },
        };

        // Each case first loads a good recording, so a failed load is seen emptying an already
        // loaded document.
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.scenario);
            install (*document, good);
            log.clear();
            EXPECT_FALSE (install (*document, c.files));
            // Even a failed load announces a change of files once, for the emptied document.
            EXPECT_EQ (log, (std::vector<std::string> { "doc:files" }));
            EXPECT_FALSE (document->isAudioLoaded());
            EXPECT_TRUE (document->getAudioFiles().isEmpty());
            EXPECT_EQ (document->getTotalLength(), 0);
            EXPECT_FALSE (document->getMetadataNode().isAvailable());
            // With nothing loaded no range can be cut, not even one inside the good recording's
            // former length.
            EXPECT_FALSE (document->canCut ({ 0, 10 }));
        }

        // A truncated file opens with the frames it really holds, or not at all;
        // it never reads past its end.
        if (install (*document, juce::Array<juce::File> { truncated }))
        {
            // The bound counts 8 bytes per frame, a stereo frame of 32-bit samples: the document
            // may not claim more frames than the bytes left in the file could hold.
            EXPECT_LE (document->getTotalLength() * 8, (int64) bytes.getSize());
        }

        // Failed loads through install must show no alert at all.
        EXPECT_TRUE (ui.shown.empty());
        // The 19 bytes are the text written above: loading never rewrote the bad file.
        EXPECT_TRUE (bytesOf (notAudio) == juce::MemoryBlock ("RIFF but not really", 19));
    }

    //==============================================================================
    // Save always asks: "Requested to save" without changes, "File has been
    // changed" with them. Cancel writes nothing; Save writes in place and the
    // document reloads the saved file, without undo history.
    TEST_F (DocumentSaveTest, SaveInPlaceReloadsTheSavedFile)
    {
        juce::StringPairArray metadata;
        metadata.set (Keys::bwavDescription, "scene 4");
        // A time reference is set so the TC trim further down can be checked to move it.
        metadata.set (Keys::bwavTimeReference, "48000");
        const auto file = writeRecording ("take.wav", 0, 2, recordingLength, 48000.0, metadata);
        const auto before = bytesOf (file);
        Announcements announcements (services.notificationCenter);
        install (*document, file);

        // Without changes, Save still asks, with only Save and Cancel; the answer is pressed while
        // waitFor pumps.
        auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsync (done); },
                               [this]
                               {
                                   ASSERT_TRUE (ui.openQuestion().has_value());
                                   EXPECT_EQ (ui.openQuestion()->buttons, (juce::StringArray { "Save", "Cancel" }));
                                   EXPECT_TRUE (ui.press ("Requested to save", "Cancel"));
                               });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        EXPECT_EQ (ui.shown.back(), "Requested to save: Do you want to save the changes to \"take\"?");
        EXPECT_TRUE (bytesOf (file) == before);

        deleteSomeFrames();
        // Trimming 10 frames from the start also moves the time reference: 48000 becomes 48010.
        ASSERT_TRUE (run ([this] { return document->doTcTrim ({ 0, 10 }); }));
        log.clear();
        result = waitFor ([this] (auto done) { document->saveAudioFilesAsync (done); },
                          [this] { EXPECT_TRUE (ui.press ("File has been changed", "Save")); });
        EXPECT_EQ (resultName (result), "savedOk");

        // The one "doc:files" event is the reload of the saved file after writing in place.
        EXPECT_EQ (log, (std::vector<std::string> { "doc:files" }));
        EXPECT_FALSE (document->hasChangedSinceSaved());
        EXPECT_FALSE (document->isTempBased());
        // Reloading the saved file starts a new history, so nothing can be undone.
        EXPECT_FALSE (document->canUndo());
        EXPECT_EQ (document->getAudioFiles(), juce::Array<juce::File> { file });
        // Overwriting an existing file is announced as a change, not a creation.
        EXPECT_EQ (announcements.changed, juce::Array<juce::File> { file });
        EXPECT_TRUE (announcements.created.isEmpty());

        // The expected content applies both deletions in order: frames 100 to 200 first, then
        // frames 0 to 10 of the shortened result.
        const auto model = removedFrom (removedFrom (wholeModel(), { 100, 200 }), { 0, 10 });
        expectFileFrames ({ file }, model);
        expectFrames (*document, model);
        // After the reload the audio comes from the saved file, not from a temporary copy.
        EXPECT_FALSE (document->getCutList().getSegments().front().source->isTemporary());
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavDescription), "scene 4");
        EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavTimeReference), "48010");
        // Temporary copies made for the edits are removed after the reload, possibly later, hence
        // the pumping.
        EXPECT_TRUE (pumpUntil ([this] { return numTempFiles() == 0; }));
    }

    // Save As writes new files, keeps the undo history and the temporary
    // copies, and names the new file; the original stays as it was.
    TEST_F (DocumentSaveTest, SaveAsKeepsTheHistoryAndNamesTheNewFile)
    {
        const auto file = writeRecording ("take.wav");
        const auto before = bytesOf (file);
        const auto target = folder.getChildFile ("out").getChildFile ("edited.wav");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        Announcements announcements (services.notificationCenter);
        install (*document, file);
        deleteSomeFrames();

        // Dismissing the chooser cancels. A single file chooses among every
        // format the program writes, starting at the recording.
        auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                               [this] { EXPECT_TRUE (answerSaveChooser ({})); });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        EXPECT_TRUE (document->hasChangedSinceSaved());
        ASSERT_TRUE (ui.lastSaveTarget.has_value());
        // The chooser opens at the loaded recording and offers every written format, as the
        // pattern string lists them.
        EXPECT_EQ (ui.lastSaveTarget->initialFile, file);
        EXPECT_EQ (ui.lastSaveTarget->patterns, "*.wav;*.aif;*.aiff;*.flac;*.ogg");

        log.clear();
        result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                          [this, &target] { EXPECT_TRUE (answerSaveChooser (target)); });
        EXPECT_EQ (resultName (result), "savedOk");
        // Saving to a new file does not reload: no listener event, and the history and temporary
        // copies stay.
        EXPECT_TRUE (log.empty());
        EXPECT_EQ (document->getAudioFiles(), juce::Array<juce::File> { target });
        EXPECT_EQ (document->getDocumentTitle(), "edited");
        EXPECT_FALSE (document->hasChangedSinceSaved());
        EXPECT_TRUE (document->isTempBased());
        EXPECT_TRUE (document->canUndo());
        // The new file is announced as created, nothing as changed.
        EXPECT_EQ (announcements.created, juce::Array<juce::File> { target });
        EXPECT_TRUE (announcements.changed.isEmpty());
        expectFileFrames ({ target }, removedFrom (wholeModel(), { 100, 200 }));
        // Save As only reads the original recording.
        EXPECT_TRUE (bytesOf (file) == before);

        // The history goes on from where it was: undo marks the document modified.
        ASSERT_TRUE (document->undo());
        expectFrames (wholeModel());
        // Undo after the save moves away from the saved state, so the document counts as modified
        // again.
        EXPECT_TRUE (document->hasChangedSinceSaved());

        // An existing file chosen has been asked about by the chooser itself:
        // the document asks nothing more, replaces it and follows what is
        // now on disk. (The chooser's own question is a test of the real one.)
        const auto other = writeRecording ("other.wav", 3);
        log.clear();
        result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                          [this, &other] { EXPECT_TRUE (answerSaveChooser (other)); });
        EXPECT_EQ (resultName (result), "savedOk");
        EXPECT_TRUE (ui.shown.empty());
        EXPECT_EQ (announcements.changed, juce::Array<juce::File> { other });
        // Replacing an existing file reloads the document from it, unlike saving to a new name
        // above.
        EXPECT_EQ (log, (std::vector<std::string> { "doc:files" }));
        EXPECT_EQ (document->getAudioFiles(), juce::Array<juce::File> { other });
        EXPECT_FALSE (document->hasChangedSinceSaved());
        expectFileFrames ({ other }, wholeModel());
        EXPECT_TRUE (bytesOf (file) == before);
    }

    // A multi-mono set is saved to one file per member, named after the chosen
    // file with each member's track digits; existing members are asked about.
    TEST_F (DocumentSaveTest, SaveAsOfASetNamesEveryMember)
    {
        const auto set = writeSet (4);
        ASSERT_TRUE (install (*document, set));
        EXPECT_EQ (document->getFormat().numChannels, 4);
        // The title of a set is the shared part of its members' names.
        EXPECT_EQ (document->getDocumentTitle(), "take_TR");
        deleteSomeFrames();

        const auto out = folder.getChildFile ("out");
        ASSERT_TRUE (out.createDirectory());
        // Only the second member's target name exists beforehand, so the question lists just that
        // file.
        const auto existing = out.getChildFile ("new_2.wav");
        ASSERT_TRUE (existing.replaceWithText ("keep me"));

        auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                               [this, &out]
                               {
                                   EXPECT_TRUE (answerSaveChooser (out.getChildFile ("new.wav")));
                                   // The question comes after the chooser's answer, so it is
                                   // awaited by pumping.
                                   ASSERT_TRUE (pumpUntil ([this] { return ui.openQuestionTitle() == "Files already exist"; }));
                                   EXPECT_EQ (ui.openQuestion()->buttons, (juce::StringArray { "Replace", "Cancel" }));
                                   EXPECT_EQ (ui.openQuestion()->icon, UIBehaviour::Question::Icon::warning);
                                   EXPECT_TRUE (ui.press ("Files already exist", "Cancel"));
                               });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        EXPECT_EQ (existing.loadFileAsString(), "keep me");
        // After Cancel the folder holds only the file that was there, with its text unchanged: no
        // member was written.
        EXPECT_EQ (out.findChildFiles (juce::File::findFiles, false).size(), 1);
        EXPECT_EQ (ui.shown.back(), "Files already exist: Saving replaces these files:\nnew_2.wav\n\nDo you want to replace them?");

        // The same choice again, now answered with Replace.
        result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                          [this, &out]
                          {
                              EXPECT_TRUE (answerSaveChooser (out.getChildFile ("new.wav")));
                              EXPECT_TRUE (ui.press ("Files already exist", "Replace"));
                          });
        EXPECT_EQ (resultName (result), "savedOk");

        const juce::Array<juce::File> expected { out.getChildFile ("new_1.wav"), out.getChildFile ("new_2.wav"),
                                                 out.getChildFile ("new_3.wav"), out.getChildFile ("new_4.wav") };
        EXPECT_EQ (document->getAudioFiles(), expected);
        EXPECT_EQ (document->getDocumentTitle(), "new_");

        // One of the targets existed: the document reloaded the saved set.
        EXPECT_FALSE (document->canUndo());
        EXPECT_FALSE (document->hasChangedSinceSaved());

        for (int member = 0; member < 4; ++member)
        {
            SCOPED_TRACE (member);
            const auto frames = framesOf ({ expected[member] });
            ASSERT_EQ (frames.size(), 1u);
            // Each member keeps 900 of its 1000 frames after deleting frames 100 to 200.
            ASSERT_EQ (frames[0].size(), 900u);
            EXPECT_EQ (frames[0][99], markedSample (member + 1, 0, 99));
            // Frame 100 of the saved member must be frame 200 of the original, the first frame
            // after the deleted range.
            EXPECT_EQ (frames[0][100], markedSample (member + 1, 0, 200));
        }

        // A set chooses among WAV files only.
        document->saveAudioFilesAsAsync (nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return ui.isChoosing(); }));
        ASSERT_TRUE (ui.lastSaveTarget.has_value());
        const juce::WildcardFileFilter filter (ui.lastSaveTarget->patterns, "*", "save as");
        EXPECT_TRUE (filter.isFileSuitable (out.getChildFile ("x.wav")));
        EXPECT_FALSE (filter.isFileSuitable (out.getChildFile ("x.flac")));
        // For a set the chooser starts at the first member's file.
        EXPECT_EQ (ui.lastSaveTarget->initialFile, expected[0]);
        EXPECT_TRUE (answerSaveChooser ({}));
    }

    // A 32-bit integer WAV cannot be saved in place: Save goes to the chooser.
    TEST_F (DocumentSaveTest, Integer32RecordingSavesUnderANewName)
    {
        // A plain PCM header over 500 mono 32-bit integer frames, written byte by byte.
        const auto file = folder.getChildFile ("int32.wav");
        {
            constexpr int frames = 500;
            juce::MemoryOutputStream out;
            // 500 mono frames of 4 bytes give 2000 bytes of samples.
            const auto dataBytes = (juce::uint32) frames * 4;
            out.write ("RIFF", 4);
            // The RIFF size counts everything after itself: 4 bytes for "WAVE", 24 for the fmt
            // chunk with its header, 8 for the data chunk header, plus the samples: 36 + 2000.
            out.writeInt ((int) (36 + dataBytes));
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (1);             // integer PCM
            out.writeShort (1);             // channels
            out.writeInt (48000);
            // Byte rate and block alignment follow from one channel of 4-byte samples at 48000
            // frames per second.
            out.writeInt (48000 * 4);
            out.writeShort (4);
            out.writeShort (32);
            out.write ("data", 4);
            out.writeInt ((int) dataBytes);

            for (int i = 0; i < frames; ++i)
                out.writeInt (i * 65537);

            ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
        }

        install (*document, file);
        ASSERT_TRUE (document->isInteger32());
        // Such a recording loads, but saving in place is refused.
        EXPECT_FALSE (document->canSaveInPlace());
        const auto before = bytesOf (file);

        const auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsync (done); },
                                     [this]
                                     {
                                         // Without an edit the question is "Requested to save";
                                         // choosing Save then opens the chooser instead of
                                         // writing.
                                         EXPECT_TRUE (ui.press ("Requested to save", "Save"));
                                         EXPECT_TRUE (answerSaveChooser ({}));
                                     });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        // Dismissing that chooser cancels the save and leaves the file untouched.
        EXPECT_TRUE (bytesOf (file) == before);
    }

    // A recording named .rf64 opens as WAV but is saved only under a name the
    // user chooses: the writer would put a plain RIFF file under that name.
    TEST_F (DocumentSaveTest, Rf64NamedRecordingGoesThroughSaveAs)
    {
        const auto file = writeRecording ("take.rf64");
        install (*document, file);
        EXPECT_EQ (document->getFormat().numChannels, 2);
        // The .rf64 name alone rules out saving in place, even though the file opens as WAV with
        // two channels.
        EXPECT_FALSE (document->canSaveInPlace());
        deleteSomeFrames();
        const auto before = bytesOf (file);

        const auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsync (done); },
                                     [this]
                                     {
                                         EXPECT_TRUE (ui.press ("File has been changed", "Save"));
                                         // Save after the question opens the chooser, whose
                                         // dismissal cancels without touching the file.
                                         EXPECT_TRUE (answerSaveChooser ({}));
                                     });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        EXPECT_TRUE (bytesOf (file) == before);
    }

    // A document that goes while its chooser is open hears nothing of it: the
    // answer that comes later writes nothing and the callback is not called.
    TEST_F (DocumentSaveTest, DocumentGoesWithItsOpenChooser)
    {
        install (*document, writeRecording ("take.wav"));
        deleteSomeFrames();
        bool called = false;
        // The callback must never run once the document is gone.
        document->saveAudioFilesAsAsync ([&called] (SaveResult) { called = true; });
        ASSERT_TRUE (pumpUntil ([this] { return ui.isChoosing(); }));

        // A second Save As while the chooser is open chooses nothing.
        auto second = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); });
        EXPECT_EQ (resultName (second), "userCancelledSave");
        EXPECT_TRUE (ui.isChoosing());

        // The fixture's listener is detached before the document is destroyed.
        document->removeListener (&listener);
        document.reset();
        // Lets any messages queued by the destruction run before the late answer arrives.
        pumpFor (100);

        const auto late = folder.getChildFile ("late.wav");
        // The chooser outlives the document, so it can still be answered.
        ASSERT_TRUE (ui.chooseFile (late));
        pumpFor (100);
        EXPECT_FALSE (called);
        EXPECT_FALSE (late.exists());
        // The late answer must start no write job, show nothing and leave no temporary copies.
        EXPECT_EQ (ui.getNumRunningJobs(), 0);
        EXPECT_TRUE (ui.shown.empty());
        EXPECT_TRUE (pumpUntil ([this] { return numTempFiles() == 0; }));
    }

    //==============================================================================
    // Closing asks about changes; cancel keeps everything, discard empties.
    TEST_F (DocumentSaveTest, CloseAsksAboutChanges)
    {
        install (*document, writeRecording ("take.wav"));
        deleteSomeFrames();
        log.clear();

        // Closing with changes asks the same question as loading; false is passed as the first
        // argument throughout this test.
        auto result = waitFor ([this] (auto done) { document->closeAudioFiles (false, done); },
                               [this] { EXPECT_TRUE (ui.press ("File has been changed", "Cancel")); });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        EXPECT_TRUE (document->isAudioLoaded());
        EXPECT_TRUE (log.empty());

        result = waitFor ([this] (auto done) { document->closeAudioFiles (false, done); },
                          [this] { EXPECT_TRUE (ui.press ("File has been changed", "Discard changes")); });
        // A close that discards reports savedOk, empties the document and forgets its history.
        EXPECT_EQ (resultName (result), "savedOk");
        EXPECT_EQ (log, (std::vector<std::string> { "doc:files" }));
        EXPECT_FALSE (document->isAudioLoaded());
        EXPECT_FALSE (document->canUndo());
        EXPECT_EQ (document->getDocumentTitle(), "untitled");
        EXPECT_TRUE (pumpUntil ([this] { return numTempFiles() == 0; }));

        // Nothing to ask about: closes at once.
        install (*document, writeRecording ("take.wav"));
        // Cleared so the stale result of the previous close cannot satisfy the check below.
        result.reset();
        document->closeAudioFiles (false, [&result] (SaveResult r) { result = r; });
        // Without changes the callback runs before closeAudioFiles returns, so the result is
        // checked without pumping.
        EXPECT_EQ (resultName (result), "savedOk");
        EXPECT_FALSE (document->isAudioLoaded());
    }

    //==============================================================================
    /** A change made elsewhere to the loaded file, announced as the program announces it. */
    struct NotificationCase
    {
        const char* scenario;
        // Makes the change on disk, if any, and announces it through the centre.
        std::function<void (const juce::File& file, AppNotificationCenter& centre)> happen;
        // True when an unmodified document must react, either by reloading or by closing.
        bool closesOrReloads;   // for a document without changes
        // Distinguishes reloading from closing when closesOrReloads is true.
        bool reloads;
    };

    void PrintTo (const NotificationCase& notificationCase, std::ostream* os)
    {
        *os << notificationCase.scenario;
    }

    class DocumentNotificationTest : public DocumentSaveTest,
                                     public testing::WithParamInterface<NotificationCase>
    {
    };

    // A document without changes follows its file; one with changes keeps them.
    TEST_P (DocumentNotificationTest, FollowsTheFileUnlessModified)
    {
        const auto& param = GetParam();

        // Every scenario runs against an unmodified document first, then a modified one, on a
        // freshly written file each time.
        for (const auto modified : { false, true })
        {
            SCOPED_TRACE (modified ? "modified" : "not modified");
            const auto file = writeRecording ("take.wav");
            install (*document, file);

            if (modified)
                deleteSomeFrames();

            log.clear();
            param.happen (file, services.notificationCenter);

            // A modified document ignores every notice, and an unmodified one ignores notices
            // about other files: files, length and modified state all stay as they were.
            if (modified || ! param.closesOrReloads)
            {
                EXPECT_TRUE (log.empty());
                EXPECT_EQ (document->getAudioFiles(), juce::Array<juce::File> { file });
                // 900 frames remain after deleteSomeFrames; the unedited recording holds 1000.
                EXPECT_EQ (document->getTotalLength(), modified ? 900 : 1000);
                EXPECT_EQ (document->hasChangedSinceSaved(), modified);
            }
            else if (param.reloads)
            {
                EXPECT_EQ (log, (std::vector<std::string> { "doc:files" }));
                // A reload reads the rewritten file: 500 frames marked 7.
                expectFrames (*document, wholeModel (500), 7);
            }
            else
            {
                EXPECT_EQ (log, (std::vector<std::string> { "doc:files" }));
                EXPECT_FALSE (document->isAudioLoaded());
            }

            // Resets for the next round: clears any question, loads a spare recording so take.wav
            // is no longer held, and removes take.wav and the moved copy so the next round writes
            // them anew.
            ui.dismissAll();
            install (*document, writeRecording ("spare.wav"));
            folder.getChildFile ("take.wav").deleteFile();
            folder.getChildFile ("moved.wav").deleteFile();
        }
    }

    INSTANTIATE_TEST_SUITE_P (
        DocumentNotifications, DocumentNotificationTest,
        testing::Values (
            NotificationCase { "deleted elsewhere",
                               [] (const juce::File& file, AppNotificationCenter& centre)
                               {
                                   // The file really goes from disk before the notice, so a
                                   // reaction cannot just reread it.
                                   ASSERT_TRUE (file.deleteFile());
                                   centre.notifyFilesDidDelete ({ file });
                               },
                               true, false },
            NotificationCase { "moved to a new name",
                               [] (const juce::File& file, AppNotificationCenter& centre)
                               {
                                   const auto moved = file.getSiblingFile ("moved.wav");
                                   ASSERT_TRUE (file.moveFileTo (moved));
                                   // A rename of the loaded file closes an unmodified document
                                   // rather than following the file to its new name.
                                   centre.notifyFilesDidRename ({ FileRenamePair { file, moved } });
                               },
                               true, false },
            NotificationCase { "another file deleted",
                               [] (const juce::File& file, AppNotificationCenter& centre)
                               {
                                   centre.notifyFilesDidDelete ({ file.getSiblingFile ("else.wav") });
                               },
                               false, false },
            NotificationCase { "rewritten elsewhere",
                               [] (const juce::File& file, AppNotificationCenter& centre)
                               {
                                   writeFloatWav (file, 2, 500, [] (int c, int i) { return markedSample (7, c, i); });
                                   centre.notifyFilesDidChange ({ file });
                               },
                               true, true },
            NotificationCase { "another file rewritten",
                               [] (const juce::File& file, AppNotificationCenter& centre)
                               {
                                   // Neither a sibling with a similar name nor an empty File may
                                   // be taken for the loaded file.
                                   centre.notifyFilesDidChange ({ file.getSiblingFile ("take.wav.bak"), juce::File() });
                               },
                               false, false },
            NotificationCase { "created beside it",
                               [] (const juce::File& file, AppNotificationCenter& centre)
                               {
                                   // A creation notice changes nothing, even when it names the
                                   // loaded file.
                                   centre.notifyFilesDidCreate ({ file });
                               },
                               false, false }),
        [] (const testing::TestParamInfo<NotificationCase>& param) { return nameOf (param.param.scenario); });

    // The edits of a recording deleted elsewhere are not lost: Save writes the
    // file anew from the temporary copies and announces it as created.
    TEST_F (DocumentSaveTest, ModifiedRecordingDeletedElsewhereCanStillBeSaved)
    {
        const auto file = writeRecording ("take.wav");
        install (*document, file);
        deleteSomeFrames();
        ASSERT_TRUE (file.deleteFile());
        // A modified document keeps its audio after the deletion notice; its edits are held in
        // temporary copies.
        services.notificationCenter.notifyFilesDidDelete ({ file });
        ASSERT_TRUE (document->isAudioLoaded());

        // Created after the deletion notice, so it hears only what the save announces.
        Announcements announcements (services.notificationCenter);
        const auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsync (done); },
                                     [this] { EXPECT_TRUE (ui.press ("File has been changed", "Save")); });
        EXPECT_EQ (resultName (result), "savedOk");
        // The deleted file is written anew, so the save announces a creation rather than a change.
        EXPECT_EQ (announcements.created, juce::Array<juce::File> { file });
        EXPECT_TRUE (announcements.changed.isEmpty());
        expectFileFrames ({ file }, removedFrom (wholeModel(), { 100, 200 }));

        // Saved to a file that did not exist, the document keeps its history.
        EXPECT_FALSE (document->hasChangedSinceSaved());
        // Unlike a save over an existing file, writing a file that did not exist keeps the undo
        // history.
        EXPECT_TRUE (document->canUndo());
    }

    //==============================================================================
    // A save that fails part-way (the disk refuses more data) or is cancelled
    // from its progress dialog leaves the file as it was and the document
    // modified; the failure is told, the cancel is not.
    TEST_F (DocumentSaveTest, FailedOrCancelledSaveKeepsTheOriginal)
    {
        // Long enough that the render is still running when Cancel is pressed.
        const auto frames = 4 * 1024 * 1024;
        // 4 × 1024 × 1024 stereo 32-bit frames make about 32 MiB of samples, far past the 1 MiB
        // limit below.
        const auto file = writeRecording ("long.wav", 0, 2, frames);
        const auto before = bytesOf (file);
        install (*document, file);
        deleteSomeFrames();
        ui.shown.clear();

        {
            // The limit lasts only for this block, so the cancelled save below is not hindered by
            // it.
            const ScopedFileSizeLimit fullDisk (1024 * 1024);
            ASSERT_TRUE (fullDisk.applied);
            // Writes to the loaded files themselves, as Save in place would, with no question to
            // answer.
            const auto result = waitFor ([this] (auto done) { document->writeAudioFilesToAsync (document->getAudioFiles(), done); });
            EXPECT_EQ (resultName (result), "failedToWriteToFile");
        }

        // The failure shows exactly one alert, starting with "ERROR: ".
        ASSERT_EQ (ui.shown.size(), 1u);
        EXPECT_EQ (ui.shown[0].rfind ("ERROR: ", 0), 0u);
        EXPECT_TRUE (document->hasChangedSinceSaved());
        EXPECT_TRUE (document->canUndo());
        // The document keeps its edit: the 100 deleted frames stay deleted.
        EXPECT_EQ (document->getTotalLength(), frames - 100);
        EXPECT_TRUE (bytesOf (file) == before);
        ui.dismissAll();

        const auto result = waitFor ([this] (auto done) { document->writeAudioFilesToAsync (document->getAudioFiles(), done); },
                                     [this]
                                     {
                                         // The job is cancelled from its progress dialog while the
                                         // long render runs.
                                         ASSERT_TRUE (ui.cancelRunningJob());
                                         EXPECT_EQ (ui.jobMessages.back(), "Writing...");
                                     });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        // Still the one earlier alert: a cancelled save tells nothing.
        EXPECT_EQ (ui.shown.size(), 1u);
        EXPECT_TRUE (document->hasChangedSinceSaved());
        EXPECT_TRUE (bytesOf (file) == before);

        // Nothing of either attempt is left beside the file.
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.wav").size(), 1);
        // No file whose name starts with ".long" is left beside the recording by either attempt.
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false, ".long*").size(), 0);
    }

    // Save As into a folder that cannot take files fails with an alert and keeps the document.
    TEST_F (DocumentSaveTest, SaveIntoAFolderThatCannotTakeFilesFails)
    {
        install (*document, writeRecording ("take.wav"));
        deleteSomeFrames();

        const auto readOnly = folder.getChildFile ("read-only");
        ASSERT_TRUE (readOnly.createDirectory());
        ASSERT_TRUE (readOnly.setReadOnly (true));
        const auto notAFolder = folder.getChildFile ("plain-file");
        ASSERT_TRUE (notAFolder.replaceWithText ("x"));

        struct Case { const char* scenario; juce::File target; bool skip; };
        const Case cases[] = {
            { "a read-only folder", readOnly.getChildFile ("new.wav"), geteuid() == 0 },
            { "a folder that is a file", notAFolder.getChildFile ("new.wav"), false },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.scenario);

            if (c.skip)
            {
                std::cout << "[ SKIPPED  ] " << c.scenario << ": the superuser may write into read-only folders\n";
                continue;
            }

            ui.shown.clear();
            // Each target is written directly, without the chooser.
            const auto result = waitFor ([this, &c] (auto done) { document->writeAudioFilesToAsync ({ c.target }, done); });
            EXPECT_EQ (resultName (result), "failedToWriteToFile");
            ASSERT_EQ (ui.shown.size(), 1u);
            EXPECT_EQ (ui.shown[0].rfind ("ERROR: ", 0), 0u);
            EXPECT_TRUE (document->hasChangedSinceSaved());
            // The document keeps its own file and its edits after the failure.
            EXPECT_EQ (document->getAudioFiles().getFirst().getFileName(), "take.wav");
            EXPECT_FALSE (c.target.exists());
            ui.dismissAll();
        }

        // Undoes the read-only flag set above before the test ends.
        readOnly.setReadOnly (false);
    }

    // A copy to temporary files that fails before the save reports the failure
    // to the caller too, who would otherwise wait for ever.
    TEST_F (DocumentSaveTest, FailedCopyBeforeSavingReportsTheFailure)
    {
        const auto file = writeRecording ("take.wav");
        install (*document, file);
        // A metadata change alone makes the document modified, with no audio edit.
        document->getMetadataNode().setValue (Keys::bwavDescription, "changed");
        ASSERT_TRUE (document->hasChangedSinceSaved());

        const auto notAFolder = folder.getChildFile ("not-a-folder");
        ASSERT_TRUE (notAFolder.replaceWithText ("x"));
        // TMPDIR points at a plain file, so temporary files cannot be created under it and the
        // copy before saving fails.
        const ScopedEnvironmentVariable badTmpdir ("TMPDIR", notAFolder.getFullPathName());
        const auto before = bytesOf (file);

        const auto result = waitFor ([this] (auto done) { document->saveModifiedIfNeededAsync (done); },
                                     [this] { EXPECT_TRUE (ui.press ("File has been changed", "Save")); });
        EXPECT_EQ (resultName (result), "failedToWriteToFile");
        // Two messages are shown: the save question first, then the failure alert.
        ASSERT_EQ (ui.shown.size(), 2u);
        EXPECT_EQ (ui.shown[1].rfind ("ERROR: ", 0), 0u);
        EXPECT_TRUE (document->hasChangedSinceSaved());
        // The failed copy leaves the recording on disk as it was.
        EXPECT_TRUE (bytesOf (file) == before);
    }
}
