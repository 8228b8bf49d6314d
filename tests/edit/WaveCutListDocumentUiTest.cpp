// The document's prompts as the program shows them: the save question, the
// "Save as" chooser, the alert about existing members of a set, the error
// alert of a failed save and the progress dialog of a save, driven through
// the real windows as a user would.

#include "DocumentFixture.h"

#include "app/AppGlobals.h"
#include "app/AsyncProgressDialog.h"

#include "support/UiSupport.h"

/** Skips a test that drives the program's own file chooser where the
    framework would show a desktop file picker (zenity or kdialog) instead.
*/
#define WAVEBAY_SKIP_WITH_DESKTOP_FILE_PICKER()                                                                 \
    if (wavebay::test::toolAvailable ("zenity") || wavebay::test::toolAvailable ("kdialog"))                   \
        GTEST_SKIP() << "a desktop file picker (zenity or kdialog) is installed; this test drives the program's " \
                        "own chooser"

namespace
{
    using namespace wavebay::document_test;
    using wavebay::test::findChild;
    using wavebay::test::findModal;
    using wavebay::test::openAlertTitle;

    // The texts of the buttons of a window, in the order of its children.
    juce::StringArray buttonTexts (juce::Component& window)
    {
        juce::StringArray texts;

        findChild<juce::TextButton> (window, [&texts] (juce::TextButton& button)
        {
            texts.add (button.getButtonText());
            return false;
        });

        return texts;
    }

    // Waits for the "Save as" chooser, types the path into it and presses Save,
    // or presses Cancel for an empty path.
    bool answerSaveChooser (const juce::File& file)
    {
        if (! pumpUntil ([] { return findModal<juce::FileChooserDialogBox>() != nullptr; }, 10000))
            return false;

        auto* box = findModal<juce::FileChooserDialogBox>();
        EXPECT_EQ (box->getName(), "Save as");
        const auto buttonText = file == juce::File() ? "Cancel" : "Save";

        if (file != juce::File())
        {
            auto* browser = findChild<juce::FileBrowserComponent> (*box);

            if (browser == nullptr)
                return false;

            EXPECT_TRUE (browser->isSaveMode());
            browser->setFileName (file.getFullPathName());
        }

        auto* button = findChild<juce::TextButton> (*box, [buttonText] (juce::TextButton& b) { return b.getButtonText() == buttonText; });

        if (button == nullptr)
            return false;

        button->triggerClick();
        return true;
    }

    //==============================================================================
    /** A document of the program's own making (AppGlobals), over real files in
        the test's folder, with its own temporary folder.
    */
    class DocumentUiTest : public testing::Test
    {
    protected:
        DocumentUiTest()
        {
            registerAppAudioFormats (globals.formatManager);
            folder.getChildFile ("tmp").createDirectory();
            globals.ui.onMessageBoxShown = [this] (const juce::MessageBoxOptions& options)
            {
                alerts.push_back (options.getTitle().toStdString() + ": " + options.getMessage().toStdString());
            };
        }

        ~DocumentUiTest() override
        {
            closeAlerts();
            document.reset();
        }

        juce::File writeRecording (const juce::String& name, int mark = 0, int channels = 2, int frames = recordingLength)
        {
            const auto file = folder.getChildFile (name);
            writeFloatWav (file, channels, frames, [mark] (int c, int i) { return markedSample (mark, c, i); });
            return file;
        }

        bool install (const juce::Array<juce::File>& files)
        {
            std::optional<bool> loaded;
            document->loadAudioFilesAsync (files, [&loaded] (bool ok) { loaded = ok; });
            pumpUntil ([&loaded] { return loaded.has_value(); }, 10000);
            return loaded.value_or (false);
        }

        // Deletes the frames [100, 200): the first edit copies the recording
        // behind the progress dialog.
        void deleteSomeFrames()
        {
            ASSERT_TRUE (document->doDelete ({ 100, 200 }));
            ASSERT_TRUE (pumpUntil ([this] { return ! document->isEditPending(); }));
            ASSERT_TRUE (document->hasChangedSinceSaved());
        }

        std::optional<SaveResult> waitFor (const std::function<void (std::function<void (SaveResult)>)>& start,
                                           const std::function<void()>& answer = nullptr)
        {
            return waitForSave (*document, start, answer, 60000);
        }

        juce::int64 framesIn (const juce::File& file)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (globals.formatManager.createReaderFor (file));
            return reader == nullptr ? -1 : reader->lengthInSamples;
        }

        // Closes the alerts and file choosers left open, as their Cancel would.
        void closeAlerts()
        {
            auto* modal = juce::ModalComponentManager::getInstance();

            for (int i = modal->getNumModalComponents(); --i >= 0;)
            {
                auto* component = modal->getModalComponent (i);

                if (dynamic_cast<juce::AlertWindow*> (component) != nullptr || dynamic_cast<juce::FileChooserDialogBox*> (component) != nullptr)
                    component->exitModalState (0);
            }

            pumpUntil ([modal] { return modal->getNumModalComponents() == 0; }, 5000);

            // The closed ones are let go, and their callbacks run, asynchronously.
            pumpFor (100);
        }

        TemporaryFolder folder;
        ScopedEnvironmentVariable tmpdir { "TMPDIR", folder.getChildFile ("tmp").getFullPathName() };
        AppGlobals globals { folder.getChildFile ("settings.xml") };
        std::vector<std::string> alerts;
        std::unique_ptr<WaveCutListDocumentImpl> document { std::make_unique<WaveCutListDocumentImpl> (globals) };
    };

    //==============================================================================
    // Unsaved changes are offered for saving in an alert with Save, Discard
    // changes and Cancel; Escape cancels, and every button does what it says.
    TEST_F (DocumentUiTest, SaveQuestionOffersSaveDiscardAndCancel)
    {
        WAVEBAY_SKIP_WITHOUT_DISPLAY();

        const auto first = writeRecording ("take.wav");
        const auto second = writeRecording ("second.wav", 5);
        const auto secondBefore = bytesOf (second);
        ASSERT_TRUE (install ({ first }));
        deleteSomeFrames();

        std::optional<bool> loaded;
        const auto load = [this, &loaded] (const juce::File& file)
        {
            loaded.reset();
            document->loadAudioFilesAsync ({ file }, [&loaded] (bool ok) { loaded = ok; });
        };

        // The alert itself: its title, message and buttons.
        load (second);
        ASSERT_TRUE (pumpUntil ([] { return openAlertTitle() == "File has been changed"; }));
        auto* question = findModal<juce::AlertWindow>();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (alerts.back(), "File has been changed: Do you want to save the changes to \"take\"?");
        EXPECT_EQ (buttonTexts (*question), (juce::StringArray { "Save", "Discard changes", "Cancel" }));

        ASSERT_TRUE (wavebay::test::pressAlertButton ("File has been changed", "Cancel"));
        ASSERT_TRUE (pumpUntil ([&loaded] { return loaded.has_value(); }));
        EXPECT_FALSE (*loaded);
        EXPECT_EQ (document->getAudioFiles(), juce::Array<juce::File> { first });
        EXPECT_TRUE (document->hasChangedSinceSaved());

        // Escape closes the alert, which cancels too.
        load (second);
        ASSERT_TRUE (pumpUntil ([] { return openAlertTitle() == "File has been changed"; }));
        static_cast<juce::Component*> (findModal<juce::AlertWindow>())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (pumpUntil ([&loaded] { return loaded.has_value(); }));
        EXPECT_FALSE (*loaded);
        EXPECT_TRUE (document->hasChangedSinceSaved());

        // Save writes the changes in place, then the other recording loads.
        load (second);
        ASSERT_TRUE (wavebay::test::pressAlertButton ("File has been changed", "Save"));
        ASSERT_TRUE (pumpUntil ([&loaded] { return loaded.has_value(); }, 60000));
        EXPECT_TRUE (*loaded);
        EXPECT_EQ (document->getAudioFiles(), juce::Array<juce::File> { second });
        EXPECT_FALSE (document->hasChangedSinceSaved());
        EXPECT_EQ (framesIn (first), recordingLength - 100);

        // Discard changes loads without writing anything.
        deleteSomeFrames();
        load (first);
        ASSERT_TRUE (wavebay::test::pressAlertButton ("File has been changed", "Discard changes"));
        ASSERT_TRUE (pumpUntil ([&loaded] { return loaded.has_value(); }));
        EXPECT_TRUE (*loaded);
        EXPECT_EQ (document->getAudioFiles(), juce::Array<juce::File> { first });
        EXPECT_FALSE (document->hasChangedSinceSaved());
        EXPECT_TRUE (bytesOf (second) == secondBefore);
        EXPECT_EQ (alerts.size(), 4u);
    }

    // Save As opens the program's "Save as" chooser in save mode; it asks its
    // own question before an existing file is replaced, and a chosen new
    // file is written and named.
    TEST_F (DocumentUiTest, SaveAsChooserAsksBeforeReplacingAFile)
    {
        WAVEBAY_SKIP_WITHOUT_DISPLAY();
        WAVEBAY_SKIP_WITH_DESKTOP_FILE_PICKER();

        const auto file = writeRecording ("take.wav");
        const auto other = writeRecording ("other.wav", 3);
        const auto otherBefore = bytesOf (other);
        const auto target = folder.getChildFile ("out").getChildFile ("edited.flac");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (install ({ file }));
        deleteSomeFrames();

        // One file chooses among every format the program writes; Cancel cancels.
        auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                               [this]
                               {
                                   ASSERT_TRUE (pumpUntil ([] { return findModal<juce::FileChooserDialogBox>() != nullptr; }));
                                   auto* browser = findChild<juce::FileBrowserComponent> (*findModal<juce::FileChooserDialogBox>());
                                   ASSERT_NE (browser, nullptr);
                                   EXPECT_TRUE (browser->isSaveMode());
                                   EXPECT_TRUE (browser->isFileSuitable (folder.getChildFile ("x.wav")));
                                   EXPECT_TRUE (browser->isFileSuitable (folder.getChildFile ("x.flac")));
                                   EXPECT_FALSE (browser->isFileSuitable (folder.getChildFile ("x.mp3")));
                                   EXPECT_TRUE (answerSaveChooser ({}));
                               });
        EXPECT_EQ (resultName (result), "userCancelledSave");

        // An existing file: the chooser asks first; Cancel goes back to it.
        result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                          [&other]
                          {
                              EXPECT_TRUE (answerSaveChooser (other));
                              EXPECT_TRUE (wavebay::test::pressAlertButton ("File already exists", "Cancel"));
                              EXPECT_TRUE (answerSaveChooser ({}));
                          });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        EXPECT_TRUE (bytesOf (other) == otherBefore);
        EXPECT_TRUE (document->hasChangedSinceSaved());

        result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                          [&target] { EXPECT_TRUE (answerSaveChooser (target)); });
        EXPECT_EQ (resultName (result), "savedOk");
        EXPECT_EQ (document->getAudioFiles(), juce::Array<juce::File> { target });
        EXPECT_EQ (framesIn (target), recordingLength - 100);
        EXPECT_TRUE (alerts.empty());
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    // A set saved over names of which some exist: the alert names them and
    // offers Replace and Cancel.
    TEST_F (DocumentUiTest, SetOverExistingMembersAsksFirst)
    {
        WAVEBAY_SKIP_WITHOUT_DISPLAY();
        WAVEBAY_SKIP_WITH_DESKTOP_FILE_PICKER();

        const juce::Array<juce::File> set { writeRecording ("take_TR1.wav", 1, 1), writeRecording ("take_TR2.wav", 2, 1) };
        ASSERT_TRUE (install (set));
        deleteSomeFrames();

        const auto out = folder.getChildFile ("out");
        ASSERT_TRUE (out.createDirectory());
        const auto existing = out.getChildFile ("new_2.wav");
        ASSERT_TRUE (existing.replaceWithText ("keep me"));

        // A set chooses among WAV files only.
        auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                               [this, &out]
                               {
                                   ASSERT_TRUE (pumpUntil ([] { return findModal<juce::FileChooserDialogBox>() != nullptr; }));
                                   auto* browser = findChild<juce::FileBrowserComponent> (*findModal<juce::FileChooserDialogBox>());
                                   ASSERT_NE (browser, nullptr);
                                   EXPECT_TRUE (browser->isFileSuitable (out.getChildFile ("x.wav")));
                                   EXPECT_FALSE (browser->isFileSuitable (out.getChildFile ("x.flac")));
                                   EXPECT_TRUE (answerSaveChooser (out.getChildFile ("new.wav")));

                                   ASSERT_TRUE (pumpUntil ([] { return openAlertTitle() == "Files already exist"; }));
                                   EXPECT_EQ (buttonTexts (*findModal<juce::AlertWindow>()), (juce::StringArray { "Replace", "Cancel" }));
                                   EXPECT_TRUE (wavebay::test::pressAlertButton ("Files already exist", "Cancel"));
                               });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        EXPECT_EQ (alerts.back(), "Files already exist: Saving replaces these files:\nnew_2.wav\n\nDo you want to replace them?");
        EXPECT_EQ (existing.loadFileAsString(), "keep me");
        EXPECT_EQ (out.findChildFiles (juce::File::findFiles, false).size(), 1);

        result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                          [this, &out]
                          {
                              EXPECT_TRUE (answerSaveChooser (out.getChildFile ("new.wav")));
                              EXPECT_TRUE (wavebay::test::pressAlertButton ("Files already exist", "Replace"));
                          });
        EXPECT_EQ (resultName (result), "savedOk");
        EXPECT_EQ (document->getAudioFiles(), (juce::Array<juce::File> { out.getChildFile ("new_1.wav"), existing }));
        EXPECT_EQ (framesIn (existing), recordingLength - 100);
    }

    // A save that fails shows the program's error alert, which waits for its OK.
    TEST_F (DocumentUiTest, FailedSaveShowsAnErrorAlert)
    {
        WAVEBAY_SKIP_WITHOUT_DISPLAY();

        ASSERT_TRUE (install ({ writeRecording ("take.wav") }));
        deleteSomeFrames();
        const auto notAFolder = folder.getChildFile ("plain-file");
        ASSERT_TRUE (notAFolder.replaceWithText ("x"));
        const auto target = notAFolder.getChildFile ("new.wav");

        const auto result = waitFor ([this, &target] (auto done) { document->writeAudioFilesToAsync ({ target }, done); });
        EXPECT_EQ (resultName (result), "failedToWriteToFile");
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0].rfind ("ERROR: ", 0), 0u);
        EXPECT_GT (alerts[0].size(), 7u);

        ASSERT_TRUE (pumpUntil ([] { return openAlertTitle() == "ERROR"; }));
        EXPECT_EQ (buttonTexts (*findModal<juce::AlertWindow>()), juce::StringArray { "OK" });
        EXPECT_TRUE (wavebay::test::pressAlertButton ("ERROR", "OK"));
        EXPECT_EQ (openAlertTitle(), "");
        EXPECT_TRUE (document->hasChangedSinceSaved());
        EXPECT_FALSE (target.exists());
    }

    // The "Writing..." progress dialog's Cancel stops the save: the original
    // stays byte for byte as it was, nothing is left beside it, nothing is told.
    TEST_F (DocumentUiTest, CancelledWritingKeepsTheOriginal)
    {
        WAVEBAY_SKIP_WITHOUT_DISPLAY();

        // Long enough that the render is still running when Cancel is pressed.
        const auto frames = 4 * 1024 * 1024;
        const auto file = writeRecording ("long.wav", 0, 2, frames);
        const auto before = bytesOf (file);
        ASSERT_TRUE (install ({ file }));
        deleteSomeFrames();

        const auto result = waitFor ([this] (auto done) { document->writeAudioFilesToAsync (document->getAudioFiles(), done); },
                                     []
                                     {
                                         ASSERT_TRUE (pumpUntil ([] { return findModal<AsyncProgressDialog>() != nullptr; }));
                                         auto* dialog = findModal<AsyncProgressDialog>();
                                         EXPECT_NE (findChild<juce::Label> (*dialog, [] (juce::Label& l) { return l.getText() == "Writing..."; }), nullptr);
                                         auto* cancel = findChild<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
                                         ASSERT_NE (cancel, nullptr);
                                         cancel->triggerClick();
                                     });
        EXPECT_EQ (resultName (result), "userCancelledSave");
        EXPECT_TRUE (alerts.empty());
        EXPECT_TRUE (document->hasChangedSinceSaved());
        EXPECT_EQ (document->getTotalLength(), frames - 100);
        EXPECT_TRUE (bytesOf (file) == before);
        EXPECT_TRUE (pumpUntil ([] { return findModal<AsyncProgressDialog>() == nullptr; }));
        EXPECT_EQ (folder.get().findChildFiles (juce::File::findFiles, false, ".long*").size(), 0);
    }
}
