// The filter bar and the rename bar in real windows, over a real file list
// model listing real WAV files in a temporary folder.

#include "formats/AppAudioFormats.h"
#include "app/AppCommands.h"
#include "library/BatchRenamePane.h"
#include "library/FileListModelImpl.h"
#include "library/FilterBarPane.h"
#include "formats/WavAudioFormat.h"

#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <memory>
#include <vector>

using wavebay::test::TemporaryFolder;

namespace
{
    // Writes a short mono 48 kHz 16-bit WAV file of silence through the program's writer.
    void writeWav (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::mod::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(),
                                                                                 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr) << file.getFullPathName();
        juce::AudioBuffer<float> silence (1, 4800);
        silence.clear();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples()));
    }

    // Closes every open message box, as a click on its button would.
    void closeMessageBoxes()
    {
        auto* modal = juce::ModalComponentManager::getInstance();

        for (int attempts = 0; attempts < 10 && modal->getNumModalComponents() > 0; ++attempts)
        {
            if (auto* box = modal->getModalComponent (0))
                box->exitModalState (0);

            wavebay::test::pumpFor (20);
        }
    }

    juce::SparseSet<int> rowSet (std::initializer_list<int> rows)
    {
        juce::SparseSet<int> set;

        for (auto row : rows)
            set.addRange ({ row, row + 1 });

        return set;
    }

    // Answers "Show filter bar" and "Show rename bar" and counts how often each was invoked.
    class CommandRecorder final : public juce::ApplicationCommandTarget
    {
    public:
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }

        void getAllCommands (juce::Array<juce::CommandID>& commands) override
        {
            commands.addArray ({ AppCommands::showFilterBar, AppCommands::showRenameBar });
        }

        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo (id == AppCommands::showFilterBar ? "Show filter bar" : "Show rename bar", {}, "View", 0);
        }

        bool perform (const InvocationInfo& info) override
        {
            invoked.add (info.commandID);
            return true;
        }

        juce::Array<juce::CommandID> invoked;
    };

    //==============================================================================
    // The app's globals and look and feel, a model over a temporary folder, and
    // the bar under test in its own window.
    class BarsFixture : public testing::Test
    {
    protected:
        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            globals = std::make_unique<AppGlobals> (temp.getChildFile ("settings.xml"));
            registerAppAudioFormats (globals->formatManager);
            globals->commandManager.registerAllCommandsForTarget (&commands);
            globals->commandManager.setFirstCommandTarget (&commands);
            model = std::make_unique<FileListModelImpl> (*globals);
        }

        void TearDown() override
        {
            closeMessageBoxes();
            filterBar.reset();
            renameBar.reset();

            if (globals != nullptr)
                globals->commandManager.setFirstCommandTarget (nullptr);

            model.reset();
            globals.reset();
        }

        // Lists the folder and waits until every detail is read and the rows rebuilt.
        void listAndWait()
        {
            model->setFolder (folder);
            ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! model->isLoading(); }));
        }

        void showOnDesktop (juce::Component& bar, int width, int height)
        {
            bar.setLookAndFeel (&globals->lookAndFeel);
            bar.setBounds (100, 100, width, height);
            bar.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            bar.setVisible (true);
            bar.toFront (true);
            wavebay::test::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 2000);
            wavebay::test::pumpFor (50);
        }

        FilterBarPane& openFilterBar (int width = 800, int height = 32)
        {
            filterBar = std::make_unique<FilterBarPane> (*globals, *model);
            showOnDesktop (*filterBar, width, height);
            return *filterBar;
        }

        BatchRenamePane& openRenameBar (int width = 800, int height = 88)
        {
            renameBar = std::make_unique<BatchRenamePane> (*globals, *model);
            renameBar->onMessageBoxShown = [this] (const juce::MessageBoxOptions& options) { boxes.push_back (options); };
            showOnDesktop (*renameBar, width, height);
            return *renameBar;
        }

        int rowNamed (const juce::String& name) const
        {
            for (int i = 0; i < model->getNumListItems(); ++i)
                if (model->getListItem (i)->name == name)
                    return i;

            return -1;
        }

        juce::StringArray fileNames() const
        {
            juce::StringArray names;

            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
                names.add (file.getFileName());

            names.sort (false);
            return names;
        }

        static juce::StringArray itemsOf (const juce::ComboBox& box)
        {
            juce::StringArray items;

            for (int i = 0; i < box.getNumItems(); ++i)
                items.add (box.getItemText (i));

            return items;
        }

        TemporaryFolder temp;
        juce::File folder = temp.getChildFile ("Recordings");
        CommandRecorder commands;
        std::unique_ptr<AppGlobals> globals;
        std::unique_ptr<FileListModelImpl> model;
        std::unique_ptr<FilterBarPane> filterBar;
        std::unique_ptr<BatchRenamePane> renameBar;
        std::vector<juce::MessageBoxOptions> boxes;
    };

    class FilterBarPaneTest : public BarsFixture
    {
    protected:
        void SetUp() override
        {
            BarsFixture::SetUp();

            if (IsSkipped())
                return;

            for (const auto* name : { "take one.wav", "take two.wav", "scene.wav" })
                writeWav (folder.getChildFile (name));

            listAndWait();
        }

        // Puts the text into the editor as typing does and waits until the editor has told the bar.
        void type (const juce::String& text)
        {
            filterBar->getFilterEditor().setText (text, true);
            ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return filterBar->isTimerRunning(); }, 2000));
        }
    };

    class BatchRenamePaneTest : public BarsFixture {};
    class FileListBarsTest : public BarsFixture {};

    // The colour of the most opaque pixel of the drawing, drawn at 40 x 40.
    juce::Colour iconColour (const juce::Drawable* icon)
    {
        if (icon == nullptr)
            return {};

        juce::Image image (juce::Image::ARGB, 40, 40, true);

        {
            juce::Graphics g (image);
            icon->drawWithin (g, { 0.0f, 0.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f);
        }

        juce::Colour best = juce::Colours::transparentBlack;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);

        return best;
    }

    // In every scheme the bar's close × stands out from the bar it sits on.
    void expectCloseStandsOutInEveryScheme (AppLookAndFeel& lookAndFeel, juce::Component& bar, juce::DrawableButton& close)
    {
        for (int scheme = 0; scheme < AppLookAndFeel::colourSchemeNames.size(); ++scheme)
        {
            lookAndFeel.setColourScheme (scheme);
            bar.sendLookAndFeelChange();
            const auto background = bar.findColour (juce::ResizableWindow::backgroundColourId);
            EXPECT_GT (std::abs (iconColour (close.getNormalImage()).getPerceivedBrightness() - background.getPerceivedBrightness()), 0.4f)
                << AppLookAndFeel::colourSchemeNames[scheme];
        }
    }
}

// Readable failure messages; local to this file, found by argument-dependent lookup.
namespace juce
{
    static void PrintTo (const Rectangle<int>& rectangle, std::ostream* os)
    {
        *os << rectangle.toString();
    }

    static void PrintTo (const StringArray& strings, std::ostream* os)
    {
        *os << "{ " << strings.joinIntoString ("\", \"").quoted() << " }";
    }
}

//==============================================================================
// Typing waits for a pause of 500 ms; typing on before then starts the wait again.
TEST_F (FilterBarPaneTest, TypingFiltersAfterAPause)
{
    // JUCE's timer thread counts a new timer down from its own last wake-up,
    // not from startTimer, so a 500 ms timer may fire up to one wake-up interval
    // (100 ms at most) early; seen here as 486 ms on a loaded machine.
    constexpr double leastPause = 400.0;

    auto& bar = openFilterBar();
    EXPECT_EQ (bar.getStatusLabel().getText(), "3 items");

    type ("take");
    const auto firstEdit = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (model->getFilterText(), "");
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return model->getFilterText() == "take"; }, 5000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - firstEdit, leastPause);
    EXPECT_FALSE (bar.isTimerRunning());
    EXPECT_EQ (model->getNumListItems(), 2);
    ASSERT_TRUE (wavebay::test::pumpUntil ([&bar] { return bar.getStatusLabel().getText() == "2 items"; }, 2000));

    // A second edit 250 ms after the first delays the filter to 500 ms after the
    // second (not 250 ms after it, as the first edit's timer would).
    type ("take t");
    wavebay::test::pumpFor (250);
    type ("take tw");
    const auto secondEdit = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return model->getFilterText() == "take tw"; }, 5000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - secondEdit, leastPause);
    EXPECT_EQ (model->getFilterHistory(), (juce::StringArray { "take tw", "take" }));
    EXPECT_EQ (itemsOf (bar.getHistoryBox()), model->getFilterHistory());
    EXPECT_EQ (bar.getStatusLabel().getText(), "1 item");
}

// Blanks around the text are dropped, and applying the same text again changes nothing.
TEST_F (FilterBarPaneTest, TrimsAndIgnoresTheSameText)
{
    auto& bar = openFilterBar();
    wavebay::test::ChangeCounter changes;
    model->addChangeListener (&changes);

    bar.getFilterEditor().setText (" take ", false);
    bar.applyFilter();
    EXPECT_EQ (model->getFilterText(), "take");
    EXPECT_EQ (model->getFilterHistory(), juce::StringArray { "take" });
    EXPECT_EQ (itemsOf (bar.getHistoryBox()), juce::StringArray { "take" });
    wavebay::test::pumpFor (50);
    const auto changesAfterFirst = changes.count;
    EXPECT_GT (changesAfterFirst, 0);

    for (const auto* text : { "take", "  take", "take\t" })
    {
        bar.getFilterEditor().setText (text, false);
        bar.applyFilter();
        wavebay::test::pumpFor (50);
        EXPECT_EQ (changes.count, changesAfterFirst) << text;
        EXPECT_EQ (model->getFilterHistory(), juce::StringArray { "take" }) << text;
        EXPECT_EQ (bar.getHistoryBox().getNumItems(), 1) << text;
    }

    model->removeChangeListener (&changes);
}

// Return, and leaving the editor, apply the filter at once (the pause timer is stopped first, so it cannot be what applied it).
TEST_F (FilterBarPaneTest, ReturnAndFocusLossApplyAtOnce)
{
    auto& bar = openFilterBar();
    auto& editor = bar.getFilterEditor();

    type ("scene");
    bar.stopTimer();
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (wavebay::test::pumpUntil ([this] { return model->getFilterText() == "scene"; }, 2000));
    EXPECT_EQ (bar.getStatusLabel().getText(), "1 item");

    editor.grabKeyboardFocus();
    ASSERT_TRUE (wavebay::test::pumpUntil ([&editor] { return editor.hasKeyboardFocus (false); }, 2000))
        << "the editor never got the keyboard focus";
    type ("two");
    bar.stopTimer();
    editor.giveAwayKeyboardFocus();
    EXPECT_TRUE (wavebay::test::pumpUntil ([this] { return model->getFilterText() == "two"; }, 2000));
}

// Choosing an earlier filter text puts it into the editor and applies it at once.
TEST_F (FilterBarPaneTest, ChoosingAHistoryEntryAppliesIt)
{
    model->setFilterText ("take");
    model->setFilterText ("scene");
    auto& bar = openFilterBar();

    // As constructed: the model's text in the editor and its history in the box.
    EXPECT_EQ (bar.getFilterEditor().getText(), "scene");
    EXPECT_EQ (itemsOf (bar.getHistoryBox()), model->getFilterHistory());
    EXPECT_EQ (bar.getHistoryBox().getItemId (0), 1);

    const auto index = model->getFilterHistory().indexOf ("take");
    ASSERT_GE (index, 0);
    bar.getHistoryBox().setSelectedItemIndex (index, juce::sendNotificationSync);

    EXPECT_EQ (bar.getFilterEditor().getText(), "take");
    EXPECT_EQ (model->getFilterText(), "take");
    EXPECT_FALSE (bar.isTimerRunning());
    EXPECT_EQ (model->getFilterHistory()[0], "take");
    EXPECT_EQ (itemsOf (bar.getHistoryBox()), model->getFilterHistory());
    EXPECT_TRUE (wavebay::test::pumpUntil ([&bar] { return bar.getStatusLabel().getText() == "2 items"; }, 2000));
}

// The status counts rows, not files: 12 files in 3 multi-mono sets and 3 single files read "6 items".
TEST_F (FileListBarsTest, StatusCountsRowsNotFiles)
{
    folder.deleteRecursively();

    for (const auto* name : { "a_1.wav", "a_2.wav", "a_3.wav", "b_TR1.wav", "b_TR2.wav", "b_TR3.wav", "b_TR4.wav",
                              "c_01.wav", "c_02.wav", "x.wav", "y.wav", "z.wav" })
        writeWav (folder.getChildFile (name));

    auto& bar = openFilterBar();
    EXPECT_EQ (bar.getStatusLabel().getText(), "0 items");

    listAndWait();
    EXPECT_EQ (model->getNumFiles(), 12);
    EXPECT_TRUE (wavebay::test::pumpUntil ([&bar] { return bar.getStatusLabel().getText() == "6 items"; }, 2000))
        << bar.getStatusLabel().getText();

    model->setFilterText ("_TR");
    EXPECT_TRUE (wavebay::test::pumpUntil ([&bar] { return bar.getStatusLabel().getText() == "1 item"; }, 2000))
        << bar.getStatusLabel().getText();
}

// Layout of the filter bar at several sizes.
TEST_F (FilterBarPaneTest, Layout)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> title, history, editor, status, close;
    };

    const std::vector<Case> cases {
        // The usual bar.
        { 800, 32, { 4, 4, 72, 24 }, { 80, 4, 240, 24 }, { 81, 5, 208, 22 }, { 324, 4, 144, 24 }, { 776, 6, 20, 20 } },
        // Taller than a row: the controls sit at the bottom.
        { 800, 40, { 4, 12, 72, 24 }, { 80, 12, 240, 24 }, { 81, 13, 208, 22 }, { 324, 12, 144, 24 }, { 776, 14, 20, 20 } },
        // Narrow: what does not fit gets no width.
        { 200, 32, { 4, 4, 72, 24 }, { 80, 4, 116, 24 }, { 81, 5, 84, 22 }, { 196, 4, 0, 24 }, { 196, 6, 0, 20 } },
    };

    auto& bar = openFilterBar();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        bar.setSize (c.width, c.height);
        EXPECT_EQ (bar.getTitleLabel().getBounds(), c.title);
        EXPECT_EQ (bar.getHistoryBox().getBounds(), c.history);
        EXPECT_EQ (bar.getFilterEditor().getBounds(), c.editor);
        EXPECT_EQ (bar.getStatusLabel().getBounds(), c.status);
        EXPECT_EQ (bar.getCloseButton().getBounds(), c.close);
    }

    // The editor is drawn over the history box, whose arrow stays uncovered.
    EXPECT_GT (bar.getIndexOfChildComponent (&bar.getFilterEditor()), bar.getIndexOfChildComponent (&bar.getHistoryBox()));
}

// Children, texts and looks as built.
TEST_F (FilterBarPaneTest, ChildrenAndLooks)
{
    auto& bar = openFilterBar();
    auto& editor = bar.getFilterEditor();

    EXPECT_EQ (bar.getTitleLabel().getText(), "Filter");
    EXPECT_EQ (bar.getTitleLabel().getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (bar.getStatusLabel().getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    EXPECT_FALSE (editor.isMultiLine());
    EXPECT_EQ (editor.getTextToShowWhenEmpty(), "search words");
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId).getAlpha(), 0);
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId),
               bar.getHistoryBox().findColour (juce::ComboBox::backgroundColourId));
    EXPECT_FLOAT_EQ (bar.getStatusLabel().getFont().getHeight(), juce::Font().getHeight() * 0.7f);

    auto& close = bar.getCloseButton();
    EXPECT_EQ (close.getName(), "close");
    EXPECT_EQ (close.getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_EQ (close.getTooltip(), "hide filter bar");
    EXPECT_EQ (close.getCommandID(), AppCommands::showFilterBar);
    EXPECT_EQ (iconColour (close.getNormalImage()).withAlpha (1.0f),
               globals->lookAndFeel.findColour (juce::DrawableButton::textColourId).withAlpha (1.0f));

    expectCloseStandsOutInEveryScheme (globals->lookAndFeel, bar, close);

    // Another colour scheme reaches the editor, and a new icon colour the icon.
    globals->lookAndFeel.setColourScheme (3);
    globals->lookAndFeel.setColour (juce::DrawableButton::textColourId, juce::Colour (0xff20c040));
    bar.sendLookAndFeelChange();
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId),
               globals->lookAndFeel.findColour (juce::ComboBox::backgroundColourId));
    EXPECT_EQ (iconColour (close.getNormalImage()).withAlpha (1.0f), juce::Colour (0xff20c040));
}

//==============================================================================
// The fields and "Enter" follow the selected rows; "Undo" follows the model; the model's changes refresh them.
TEST_F (BatchRenamePaneTest, EnabledStates)
{
    writeWav (folder.getChildFile ("a.wav"));
    listAndWait();
    auto& bar = openRenameBar();

    const auto fieldsAndEnterEnabled = [&bar]
    {
        const auto enabled = bar.getEnterButton().isEnabled();
        EXPECT_EQ (bar.getPrefixField().isEnabled(), enabled);
        EXPECT_EQ (bar.getTargetField().isEnabled(), enabled);
        EXPECT_EQ (bar.getChangeToField().isEnabled(), enabled);
        return enabled;
    };

    EXPECT_FALSE (fieldsAndEnterEnabled());
    EXPECT_FALSE (bar.getUndoButton().isEnabled());

    bar.setSelectedRows (rowSet ({ 0 }));
    EXPECT_EQ (bar.getSelectedRows(), rowSet ({ 0 }));
    bar.updateEnabledStates();
    EXPECT_TRUE (fieldsAndEnterEnabled());
    EXPECT_FALSE (bar.getUndoButton().isEnabled());

    // A change of the model alone refreshes the states.
    bar.setSelectedRows ({});
    model->refresh();
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return ! bar.getEnterButton().isEnabled(); }, 2000));
    EXPECT_FALSE (fieldsAndEnterEnabled());

    // "Enter" without rows does nothing.
    bar.setFieldTexts ("x", "", "");
    bar.renameSelectedRows();
    EXPECT_TRUE (boxes.empty());
    EXPECT_EQ (fileNames(), juce::StringArray { "a.wav" });
}

// Every refused rename shows its warning and leaves the files as they are.
TEST_F (BatchRenamePaneTest, RefusedRenamesShowTheirAlert)
{
    struct Case
    {
        const char* prefix;
        const char* target;
        const char* changeTo;
        const char* message;
    };

    const std::vector<Case> cases {
        { "", "a", "a", "File names do not change." },
        { "", "", "", "File names do not change." },
        { "", "a", "", "New file names are empty." },
        { "", "a", "x:y", "New file names contain invalid characters." },
        { "q/", "", "", "New file names contain invalid characters." },
        { "", "a", "b", "files with the same names already exist." },
    };

    writeWav (folder.getChildFile ("a.wav"));
    writeWav (folder.getChildFile ("b.wav"));
    listAndWait();
    auto& bar = openRenameBar();
    bar.setSelectedRows (rowSet ({ rowNamed ("a.wav") }));
    bar.updateEnabledStates();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.prefix) + "|" + c.target + "|" + c.changeTo);
        boxes.clear();
        bar.setFieldTexts (c.prefix, c.target, c.changeTo);
        bar.getEnterButton().triggerClick();
        ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! boxes.empty(); }, 2000));

        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].getMessage(), c.message);
        EXPECT_EQ (boxes[0].getTitle(), "ERROR");
        EXPECT_EQ (boxes[0].getIconType(), juce::MessageBoxIconType::WarningIcon);
        ASSERT_EQ (boxes[0].getNumButtons(), 1);
        EXPECT_EQ (boxes[0].getButtonText (0), "OK");
        EXPECT_TRUE (wavebay::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 2000));
        closeMessageBoxes();

        EXPECT_EQ (fileNames(), (juce::StringArray { "a.wav", "b.wav" }));
        EXPECT_FALSE (model->canUndoRenameItems());
    }
}

// A batch rename of a single file and a multi-mono set, then Undo puts every name back.
TEST_F (BatchRenamePaneTest, RenameThenUndo)
{
    for (const auto* name : { "other.wav", "take one.wav", "take_1.wav", "take_2.wav" })
        writeWav (folder.getChildFile (name));

    listAndWait();
    ASSERT_EQ (model->getNumListItems(), 3);
    auto& bar = openRenameBar();
    bar.setSelectedRows (rowSet ({ rowNamed ("take one.wav"), rowNamed ("take_.wav") }));
    bar.updateEnabledStates();
    EXPECT_FALSE (bar.getUndoButton().isEnabled());

    bar.setFieldTexts ("x", "take", "song");
    bar.getEnterButton().triggerClick();
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return model->canUndoRenameItems(); }, 2000));
    EXPECT_TRUE (boxes.empty()) << boxes.front().getMessage();
    EXPECT_EQ (fileNames(), (juce::StringArray { "other.wav", "xsong one.wav", "xsong_1.wav", "xsong_2.wav" }));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&bar] { return bar.getUndoButton().isEnabled(); }, 2000));

    bar.getUndoButton().triggerClick();
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! model->canUndoRenameItems(); }, 2000));
    EXPECT_EQ (fileNames(), (juce::StringArray { "other.wav", "take one.wav", "take_1.wav", "take_2.wav" }));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&bar] { return ! bar.getUndoButton().isEnabled(); }, 2000));

    // A second undo has nothing to undo.
    bar.undoLastRename();
    EXPECT_EQ (fileNames(), (juce::StringArray { "other.wav", "take one.wav", "take_1.wav", "take_2.wav" }));
    EXPECT_TRUE (boxes.empty());
}

// A rename the disk refuses (a name too long for the file system) is reported, and nothing is renamed.
TEST_F (BatchRenamePaneTest, RenameRefusedByTheDiskIsReported)
{
    writeWav (folder.getChildFile ("a.wav"));
    writeWav (folder.getChildFile ("b.wav"));
    listAndWait();
    auto& bar = openRenameBar();
    bar.setSelectedRows (rowSet ({ 0, 1 }));
    bar.updateEnabledStates();

    const auto longPrefix = juce::String::repeatedString ("x", 300);
    bar.setFieldTexts (longPrefix, "", "");
    bar.getEnterButton().triggerClick();
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! boxes.empty(); }, 2000));

    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].getTitle(), "ERROR");
    EXPECT_EQ (boxes[0].getMessage(), "Could not rename \"" + folder.getChildFile ("a.wav").getFullPathName() + "\" to \""
                                          + longPrefix + "a.wav\". Nothing was renamed.");
    EXPECT_EQ (fileNames(), (juce::StringArray { "a.wav", "b.wav" }));
    EXPECT_FALSE (model->canUndoRenameItems());
    EXPECT_FALSE (bar.getUndoButton().isEnabled());
}

// Layout of the rename bar at several sizes.
TEST_F (BatchRenamePaneTest, Layout)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> title, close, undo, enter;
        juce::Rectangle<int> labels[3], fields[3];
    };

    const std::vector<Case> cases {
        // The usual bar.
        { 800, 88, { 4, 4, 72, 80 }, { 776, 4, 20, 20 }, { 712, 60, 64, 24 }, { 644, 60, 64, 24 },
          { { 80, 4, 96, 24 }, { 80, 32, 96, 24 }, { 80, 60, 96, 24 } },
          { { 176, 4, 468, 24 }, { 176, 32, 468, 24 }, { 176, 60, 468, 24 } } },
        // Too low for three rows: the last row gets what is left.
        { 600, 60, { 4, 4, 72, 52 }, { 576, 4, 20, 20 }, { 512, 32, 64, 24 }, { 444, 32, 64, 24 },
          { { 80, 4, 96, 24 }, { 80, 32, 96, 24 }, { 80, 56, 96, 0 } },
          { { 176, 4, 268, 24 }, { 176, 32, 268, 24 }, { 176, 56, 268, 0 } } },
    };

    auto& bar = openRenameBar();
    juce::Label* labels[] { &bar.getPrefixLabel(), &bar.getTargetLabel(), &bar.getChangeToLabel() };
    juce::Label* fields[] { &bar.getPrefixField(), &bar.getTargetField(), &bar.getChangeToField() };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        bar.setSize (c.width, c.height);
        EXPECT_EQ (bar.getTitleLabel().getBounds(), c.title);
        EXPECT_EQ (bar.getCloseButton().getBounds(), c.close);
        EXPECT_EQ (bar.getUndoButton().getBounds(), c.undo);
        EXPECT_EQ (bar.getEnterButton().getBounds(), c.enter);

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (labels[i]->getBounds(), c.labels[i]) << "row " << i;
            EXPECT_EQ (fields[i]->getBounds(), c.fields[i]) << "row " << i;
        }
    }
}

// Children in order, their texts, and fields that edit on a single click and look like text editors.
TEST_F (BatchRenamePaneTest, ChildrenAndLooks)
{
    auto& bar = openRenameBar();

    const juce::Component* expected[] { &bar.getTitleLabel(), &bar.getPrefixLabel(), &bar.getTargetLabel(),
                                        &bar.getChangeToLabel(), &bar.getPrefixField(), &bar.getTargetField(),
                                        &bar.getChangeToField(), &bar.getEnterButton(), &bar.getUndoButton(),
                                        &bar.getCloseButton() };
    ASSERT_EQ (bar.getNumChildComponents(), 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (bar.getChildComponent (i), expected[i]) << i;

    EXPECT_EQ (bar.getTitleLabel().getText(), "Rename");
    EXPECT_EQ (bar.getPrefixLabel().getText(), "Prefix");
    EXPECT_EQ (bar.getTargetLabel().getText(), "Target");
    EXPECT_EQ (bar.getChangeToLabel().getText(), "Change to");
    EXPECT_EQ (bar.getEnterButton().getButtonText(), "Enter");
    EXPECT_EQ (bar.getUndoButton().getButtonText(), "Undo");

    for (auto* field : { &bar.getPrefixField(), &bar.getTargetField(), &bar.getChangeToField() })
    {
        EXPECT_TRUE (field->isEditableOnSingleClick());
        EXPECT_FALSE (field->isEditableOnDoubleClick());
        EXPECT_FALSE (field->doesLossOfFocusDiscardChanges());
        EXPECT_FLOAT_EQ (field->getFont().getHeight(), juce::Font().getHeight() * 0.7f);
        EXPECT_EQ (field->findColour (juce::Label::backgroundColourId),
                   globals->lookAndFeel.findColour (juce::TextEditor::backgroundColourId));
        EXPECT_EQ (field->findColour (juce::Label::outlineColourId),
                   globals->lookAndFeel.findColour (juce::TextEditor::outlineColourId));
    }

    bar.setFieldTexts ("p", "t", "c");
    EXPECT_EQ (bar.getPrefixField().getText(), "p");
    EXPECT_EQ (bar.getTargetField().getText(), "t");
    EXPECT_EQ (bar.getChangeToField().getText(), "c");

    auto& close = bar.getCloseButton();
    EXPECT_EQ (close.getName(), "close");
    EXPECT_EQ (close.getTooltip(), "hide rename bar");
    EXPECT_EQ (close.getCommandID(), AppCommands::showRenameBar);
    EXPECT_NE (close.getNormalImage(), nullptr);

    expectCloseStandsOutInEveryScheme (globals->lookAndFeel, bar, close);
}

// Clicking the × of either bar invokes its "Show ... bar" command through the command manager.
TEST_F (FileListBarsTest, CloseButtonsTriggerTheirCommands)
{
    auto& filter = openFilterBar();
    auto& rename = openRenameBar();
    globals->commandManager.commandStatusChanged();
    wavebay::test::pumpFor (50);

    filter.getCloseButton().triggerClick();
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return commands.invoked.size() == 1; }, 2000));
    EXPECT_EQ (commands.invoked[0], AppCommands::showFilterBar);

    rename.getCloseButton().triggerClick();
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return commands.invoked.size() == 2; }, 2000));
    EXPECT_EQ (commands.invoked[1], AppCommands::showRenameBar);
}
