// The file list pane in a real window, over real WAV files in a temporary
// folder, with the desktop's trash in a temporary home.

#include "formats/AppAudioFormats.h"
#include "app/AppCommands.h"
#include "library/FileListModelImpl.h"
#include "library/FileListPaneImpl.h"
#include "app/AppLookAndFeel.h"
#include "app/SettingsKeys.h"
#include "WavFixtures.h"

#include "app/XFocusKeeper.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

extern "C" const char* g_get_user_data_dir();

using wavebay::test::makeFolder;
using wavebay::test::TemporaryFolder;
using wavebay::test::writeWav;

namespace
{
    juce::ApplicationCommandTarget::InvocationInfo invocation (juce::CommandID id)
    {
        return juce::ApplicationCommandTarget::InvocationInfo (id);
    }

    class FileListPaneFixture : public testing::Test
    {
    protected:
        static void SetUpTestSuite()    { home = std::make_unique<wavebay::test::TemporaryHome>(); }
        static void TearDownTestSuite() { home.reset(); }

        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            globals = std::make_unique<AppGlobals> (temp.getChildFile ("settings.xml"));
            registerAppAudioFormats (globals->formatManager);
            model = std::make_unique<FileListModelImpl> (*globals);

            writeWav (folder.getChildFile ("a.wav"), { 2, 24, false, 44100.0, 44100, "first" });
            writeWav (folder.getChildFile ("b.wav"), { 1, 16, false, 48000.0, 4800, {} });
            writeWav (folder.getChildFile ("c.wav"), { 1, 32, false, 96000.0, 192000, {} });
        }

        void TearDown() override
        {
            closeMessageBoxes();
            pane.reset();
            model.reset();
            globals.reset();
        }

        void openPane()
        {
            pane = std::make_unique<FileListPaneImpl> (*globals, *model);
            pane->onMessageBoxShown = [this] (const juce::MessageBoxOptions& options)
            {
                boxTitles.add (options.getTitle());
                boxMessages.add (options.getMessage());
            };
            pane->onSendToPlayer = [this] (const juce::Array<juce::File>& files, bool isExplicit)
            {
                sent.add (files.getFirst().getFileName() + (isExplicit ? "!" : ""));
            };
            pane->setBounds (50, 50, 1000, 600);
            pane->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            pane->setVisible (true);
            pane->toFront (true);
            wavebay::test::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 2000);

            // A popup menu closes itself when no window of the program has the
            // keyboard focus any more: the pane's window takes it first, and the
            // focus keeper (as the main window holds one) keeps menus from taking it.
            wavebay::test::pumpUntil ([this] { auto* peer = pane->getPeer(); return peer != nullptr && peer->isFocused(); }, 5000);
            settle();
        }

        void list (const juce::File& folderToList)
        {
            model->setFolder (folderToList);
            ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! model->isLoading(); }));
            settle();
        }

        static void settle() { wavebay::test::pumpFor (100); }

        static void closeMessageBoxes (int result = 0)
        {
            auto* modal = juce::ModalComponentManager::getInstance();

            for (int attempts = 0; attempts < 10 && modal->getNumModalComponents() > 0; ++attempts)
            {
                if (auto* box = modal->getModalComponent (0))
                    box->exitModalState (result);

                wavebay::test::pumpFor (20);
            }
        }

        FileListPaneImpl::FLPTableListBox& table() { return pane->getTable(); }

        juce::StringArray rowNames() const
        {
            juce::StringArray names;

            for (int i = 0; i < model->getNumListItems(); ++i)
                names.add (model->getListItem (i)->name);

            return names;
        }

        int rowOf (const juce::String& name) const { return rowNames().indexOf (name); }

        void selectRows (std::initializer_list<const char*> names)
        {
            table().deselectAllRows();

            for (const auto* name : names)
                table().selectRow (rowOf (name), false, false);

            settle();
        }

        bool isEnabled (juce::CommandID id)
        {
            juce::ApplicationCommandInfo info (id);
            EXPECT_TRUE (pane->getPaneCommandInfo (id, info)) << id;
            return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
        }

        // A press and release of the given button on a point of a component, through its window.
        static void click (juce::Component& component, juce::Point<int> point, juce::ModifierKeys button)
        {
            auto* peer = component.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto position = peer->getComponent().getLocalPoint (&component, point).toFloat();
            const auto source = juce::MouseInputSource::InputSourceType::mouse;
            const auto time = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (source, position, button, juce::MouseInputSource::defaultPressure, 0.0f, time);
            peer->handleMouseEvent (source, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, time + 50);
            settle();
        }

        static std::unique_ptr<wavebay::test::TemporaryHome> home;

        TemporaryFolder temp;
        juce::File folder = makeFolder (temp.getChildFile ("Recordings"));
        std::unique_ptr<AppGlobals> globals;
        std::unique_ptr<FileListModelImpl> model;
        XFocusKeeper focusKeeper;
        std::unique_ptr<FileListPaneImpl> pane;
        juce::StringArray boxTitles, boxMessages, sent;
    };

    std::unique_ptr<wavebay::test::TemporaryHome> FileListPaneFixture::home;
}

//==============================================================================
// Without a folder the message shows over an empty table; the ten columns are
// there in order; a listed folder fills the table; a click on a column header
// sorts by it, a second click reverses.
TEST_F (FileListPaneFixture, ColumnsRowsAndSorting)
{
    openPane();
    EXPECT_TRUE (pane->getMessageLabel().isVisible());
    EXPECT_EQ (pane->getMessageLabel().getText(), "Please add target folder first in the Library page in the Setup Window.");
    EXPECT_EQ (table().getNumRows(), 0);

    auto& header = table().getHeader();
    juce::StringArray titles;

    for (int i = 0; i < header.getNumColumns (true); ++i)
        titles.add (header.getColumnName (header.getColumnIdOfIndex (i, true)));

    EXPECT_EQ (titles.joinIntoString ("|"), "Name|Waveform|Duration|Sample Rate|Sample Type|Channels|Comment|Date Created|Date Modified|Size");
    EXPECT_EQ (header.getSortColumnId(), FileListModel::nameColumn);

    list (folder);
    EXPECT_FALSE (pane->getMessageLabel().isVisible());
    EXPECT_EQ (table().getNumRows(), 3);

    const auto durationColumn = header.getColumnPosition (header.getIndexOfColumnId (FileListModel::durationColumn, true));
    click (header, durationColumn.getCentre(), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (model->getSortOrder(), (FileListModel::SortOrder { FileListModel::durationColumn, true }));
    EXPECT_EQ (rowNames().joinIntoString (","), "b.wav,a.wav,c.wav");

    click (header, durationColumn.getCentre(), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (model->getSortOrder(), (FileListModel::SortOrder { FileListModel::durationColumn, false }));
    EXPECT_EQ (rowNames().joinIntoString (","), "c.wav,a.wav,b.wav");

    // A click on the Waveform header does not sort.
    const auto waveform = header.getColumnPosition (header.getIndexOfColumnId (FileListModel::waveformColumn, true));
    click (header, waveform.getCentre(), juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (model->getSortOrder().columnId, FileListModel::durationColumn);

    // The column layout is stored when the pane goes and comes back with it.
    header.setColumnWidth (FileListModel::commentColumn, 321);
    pane.reset();
    openPane();
    EXPECT_EQ (table().getHeader().getColumnWidth (FileListModel::commentColumn), 321);
}

//==============================================================================
// The commands' states follow the selection; a click selects and sends the
// row to the player, a double click sends it explicitly; the bars are
// toggled and their visibility stored.
TEST_F (FileListPaneFixture, SelectionCommandsAndBars)
{
    list (folder);
    openPane();

    struct Case { std::initializer_list<const char*> rows; const char* enabled; };

    for (const auto& c : { Case { {}, "--p-----FR" }, Case { { "a.wav" }, "xcpdrsvbFR" }, Case { { "a.wav", "b.wav" }, "xcpd-s--FR" } })
    {
        selectRows (c.rows);
        globals->clipboard.clear();
        globals->clipboard.setItem (AppClipboard::fileList, new CbFileList (juce::Array<juce::File>()));
        juce::String enabled;
        const std::pair<juce::CommandID, char> commands[] {
            { AppCommands::cut, 'x' }, { AppCommands::copy, 'c' }, { AppCommands::paste, 'p' }, { AppCommands::deleteSelection, 'd' },
            { AppCommands::rename, 'r' }, { AppCommands::copyFileSystemPath, 's' }, { AppCommands::revealLocation, 'v' },
            { AppCommands::playback, 'b' }, { AppCommands::showFilterBar, 'F' }, { AppCommands::showRenameBar, 'R' },
        };

        for (const auto& [id, letter] : commands)
            enabled << (isEnabled (id) ? juce::String::charToString (letter) : "-");

        EXPECT_EQ (enabled, c.enabled) << c.rows.size() << " rows";
    }

    juce::ApplicationCommandInfo unknown (AppCommands::createSubfolder);
    EXPECT_FALSE (pane->getPaneCommandInfo (AppCommands::createSubfolder, unknown));

    // Clicks on rows: select (and send), double click (send explicitly).
    table().deselectAllRows();
    sent.clear();
    auto* rowComponent = table().getComponentForRowNumber (rowOf ("b.wav"));
    ASSERT_NE (rowComponent, nullptr);
    click (*rowComponent, { 30, 5 }, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (table().getSelectedRow(), rowOf ("b.wav"));
    EXPECT_EQ (pane->getRenameBar().getSelectedRows().size(), 1);
    EXPECT_EQ (pane->getRenameBar().getTargetField().getText(), "b");
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::playback)));
    EXPECT_EQ (sent.joinIntoString (","), "b.wav,b.wav!");

    // The bars: hidden by their commands, the table takes their room, the choice is stored.
    const auto tableHeight = table().getHeight();
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::showFilterBar)));
    EXPECT_FALSE (pane->getFilterBar().isVisible());
    EXPECT_FALSE (globals->settings.getBoolValue (SettingsKeys::fileListShowFilterBar, true));
    EXPECT_EQ (table().getHeight(), tableHeight + 32);

    juce::ApplicationCommandInfo info (AppCommands::showFilterBar);
    pane->getPaneCommandInfo (AppCommands::showFilterBar, info);
    EXPECT_FALSE ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0);

    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::showRenameBar)));
    EXPECT_EQ (table().getHeight(), tableHeight + 32 + 88);
    pane.reset();
    openPane();
    EXPECT_FALSE (pane->getFilterBar().isVisible());
    EXPECT_FALSE (pane->getRenameBar().isVisible());
}

//==============================================================================
// Delete and Backspace are left to the command mappings; navigation keys are the table's.
TEST_F (FileListPaneFixture, DeleteKeysReachTheCommands)
{
    list (folder);
    openPane();
    selectRows ({ "a.wav" });

    EXPECT_FALSE (table().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (table().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (table().keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (table().getSelectedRow(), rowOf ("b.wav"));
}

//==============================================================================
// Cut rows fade; pasting them into another folder moves them and empties the
// clipboard; copies pasted back into their own folder, a folder, and a listed
// folder that vanished are refused with their messages.
TEST_F (FileListPaneFixture, CutCopyAndPaste)
{
    const auto other = makeFolder (temp.getChildFile ("Other"));
    list (folder);
    openPane();

    selectRows ({ "a.wav", "b.wav" });
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::cut)));
    const auto cut = globals->clipboard.getItemAs<CbFileList> (AppClipboard::fileList);
    ASSERT_NE (cut, nullptr);
    EXPECT_EQ (cut->files.size(), 2);

    list (other);
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
    settle();
    EXPECT_TRUE (boxMessages.isEmpty()) << boxMessages.joinIntoString ("; ");
    EXPECT_TRUE (other.getChildFile ("a.wav").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("a.wav").exists());
    EXPECT_EQ (globals->clipboard.getItem (AppClipboard::fileList), nullptr);
    EXPECT_EQ (rowNames().joinIntoString (","), "a.wav,b.wav");

    // Copied and pasted back where they are.
    selectRows ({ "a.wav" });
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::copy)));
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
    EXPECT_EQ (boxMessages, juce::StringArray ("A file with the same name already exists."));
    closeMessageBoxes();

    // A folder on the clipboard (copied in the folder tree).
    boxMessages.clear();
    globals->clipboard.clear();
    globals->clipboard.setItem (AppClipboard::fileList, new CbFileList (juce::Array<juce::File> { folder }));
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
    EXPECT_EQ (boxMessages, juce::StringArray ("Copying folders here is not allowed."));
    closeMessageBoxes();

    // A cut file that vanished before the paste is reported, and nothing else changes.
    boxMessages.clear();
    selectRows ({ "b.wav" });
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::cut)));
    ASSERT_TRUE (other.getChildFile ("b.wav").deleteFile());
    list (folder);
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
    settle();
    EXPECT_EQ (boxMessages, juce::StringArray ("Could not move \"" + other.getChildFile ("b.wav").getFullPathName()
                                               + "\" to \"" + folder.getChildFile ("b.wav").getFullPathName() + "\"."));
    EXPECT_FALSE (folder.getChildFile ("b.wav").exists());
    EXPECT_EQ (rowNames().joinIntoString (","), "c.wav");
    closeMessageBoxes();

    // The listed folder vanished.
    boxMessages.clear();
    globals->clipboard.clear();
    globals->clipboard.setItem (AppClipboard::fileList, new CbFileList (juce::Array<juce::File> { other.getChildFile ("a.wav") }));
    const auto gone = makeFolder (temp.getChildFile ("Gone"));
    list (gone);
    ASSERT_TRUE (gone.deleteRecursively());
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::paste)));
    EXPECT_EQ (boxMessages, juce::StringArray ("The folder \"" + gone.getFullPathName() + "\" no longer exists."));
    EXPECT_FALSE (gone.exists());
}

//==============================================================================
// Delete asks with the number of rows, and Delete moves the files to the trash.
TEST_F (FileListPaneFixture, DeleteAsksThenTrashes)
{
    if (juce::File (juce::String::fromUTF8 (g_get_user_data_dir())) != home->dataHome())
        GTEST_SKIP() << "GIO settled on another data folder earlier in this process; run this test in a process of its own (as CTest does)";

    list (folder);
    openPane();
    selectRows ({ "a.wav", "c.wav" });

    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::deleteSelection)));
    settle();
    EXPECT_EQ (boxTitles, juce::StringArray ("Move to trashbin"));
    EXPECT_EQ (boxMessages, juce::StringArray ("Delete selected files.\n2 items\nAre you sure?"));
    closeMessageBoxes (0);
    EXPECT_TRUE (folder.getChildFile ("a.wav").existsAsFile());

    selectRows ({ "a.wav" });
    boxMessages.clear();
    EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::deleteSelection)));
    settle();
    EXPECT_EQ (boxMessages, juce::StringArray ("Delete selected files.\n" + folder.getChildFile ("a.wav").getFullPathName().quoted() + "\nAre you sure?"));
    closeMessageBoxes (1);
    EXPECT_FALSE (folder.getChildFile ("a.wav").exists());
    EXPECT_TRUE (home->dataHome().getChildFile ("Trash/files/a.wav").existsAsFile());
    EXPECT_TRUE (home->dataHome().getChildFile ("Trash/info/a.wav.trashinfo").existsAsFile());
    EXPECT_TRUE (wavebay::test::pumpUntil ([this] { return rowNames().joinIntoString (",") == "b.wav,c.wav"; }, 2000));
}

//==============================================================================
// Rename in place: the editor covers the Name column of the row; names that are
// empty, hold invalid characters or exist already are refused with their
// messages; a good name renames the file.
TEST_F (FileListPaneFixture, RenamesInPlace)
{
    list (folder);
    openPane();

    struct Case { const char* typed; const char* message; };

    for (const auto& c : { Case { "", "New file name is empty." },
                           Case { "a:b", "New file name contains invalid characters." },
                           Case { "b", "A file with the same name already exists." },
                           Case { "a", nullptr },
                           Case { "renamed", nullptr } })
    {
        SCOPED_TRACE (c.typed);
        boxMessages.clear();
        selectRows ({ rowOf ("a.wav") >= 0 ? "a.wav" : "renamed.wav" });
        EXPECT_TRUE (pane->performPaneCommand (invocation (AppCommands::rename)));

        auto* label = pane->getRenameEditor();
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), "a");
        auto& header = table().getHeader();
        EXPECT_EQ (label->getX(), header.getColumnPosition (header.getIndexOfColumnId (FileListModel::nameColumn, true)).getX());
        auto* editor = label->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (c.typed, true);
        label->hideEditor (false);
        settle();

        EXPECT_EQ (pane->getRenameEditor(), nullptr);
        EXPECT_EQ (boxMessages, c.message != nullptr ? juce::StringArray (c.message) : juce::StringArray());
        closeMessageBoxes();
    }

    EXPECT_TRUE (folder.getChildFile ("renamed.wav").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("a.wav").exists());
    EXPECT_TRUE (wavebay::test::pumpUntil ([this] { return rowOf ("renamed.wav") >= 0; }, 2000));
}

//==============================================================================
// Files dropped from outside are copied in; a folder among them, or a name
// that exists, is refused and nothing is copied.
TEST_F (FileListPaneFixture, CopiesDroppedFiles)
{
    const auto outside = makeFolder (temp.getChildFile ("Outside"));
    writeWav (outside.getChildFile ("new.wav"), {});
    writeWav (outside.getChildFile ("b.wav"), {});

    openPane();
    EXPECT_FALSE (pane->isInterestedInFileDrag ({ outside.getChildFile ("new.wav").getFullPathName() }));
    list (folder);
    EXPECT_TRUE (pane->isInterestedInFileDrag ({ outside.getChildFile ("new.wav").getFullPathName() }));

    pane->filesDropped ({ outside.getChildFile ("new.wav").getFullPathName(), outside.getFullPathName() }, 10, 10);
    EXPECT_EQ (boxMessages, juce::StringArray ("Copying folders here is not allowed."));
    EXPECT_FALSE (folder.getChildFile ("new.wav").exists());
    closeMessageBoxes();

    boxMessages.clear();
    pane->filesDropped ({ outside.getChildFile ("new.wav").getFullPathName(), outside.getChildFile ("b.wav").getFullPathName() }, 10, 10);
    EXPECT_EQ (boxMessages, juce::StringArray ("A file with the same name already exists."));
    EXPECT_FALSE (folder.getChildFile ("new.wav").exists());
    closeMessageBoxes();

    boxMessages.clear();
    pane->filesDropped ({ outside.getChildFile ("new.wav").getFullPathName() }, 10, 10);
    settle();
    EXPECT_TRUE (boxMessages.isEmpty()) << boxMessages.joinIntoString ("; ");
    EXPECT_EQ (folder.getChildFile ("new.wav").getSize(), outside.getChildFile ("new.wav").getSize());
    EXPECT_TRUE (outside.getChildFile ("new.wav").existsAsFile());
    EXPECT_TRUE (wavebay::test::pumpUntil ([this] { return rowOf ("new.wav") >= 0; }, 2000));
}

//==============================================================================
// A right click in the empty area right of the last column opens the context menu.
TEST_F (FileListPaneFixture, ContextMenuInTheMargin)
{
    // The menu lists the registered commands, as the main window registers them.
    for (const auto id : AppCommands::getAllCommandIds())
    {
        juce::ApplicationCommandInfo info (id);
        AppCommands::getAppCommandInfo (id, info);
        globals->commandManager.registerCommand (info);
    }

    list (folder);
    openPane();
    auto& header = table().getHeader();
    header.setStretchToFitActive (false);

    for (int i = 0; i < header.getNumColumns (true); ++i)
        header.setColumnWidth (header.getColumnIdOfIndex (i, true), 40);

    settle();
    ASSERT_LT (header.getTotalWidth(), table().getWidth() - 100);
    juce::PopupMenu::dismissAllActiveMenus();

    int menusShown = 0;
    pane->onContextMenuShown = [&menusShown] { ++menusShown; };

    auto* rowComponent = table().getComponentForRowNumber (0);
    ASSERT_NE (rowComponent, nullptr);
    click (*rowComponent, { header.getTotalWidth() + 50, 5 }, juce::ModifierKeys::rightButtonModifier);

    // One menu for the click (the table and the margin hook both see it). On a
    // loaded machine JUCE's menu window sometimes closes itself at once after
    // these synthesised clicks (its result 0 arrives within the settle time),
    // so the test counts the menus opened rather than finding one still open.
    EXPECT_TRUE (wavebay::test::pumpUntil ([&menusShown] { return menusShown > 0; }, 5000));
    wavebay::test::pumpFor (300);
    EXPECT_EQ (menusShown, 1);
    juce::PopupMenu::dismissAllActiveMenus();
}

//==============================================================================
// In every scheme a selected row shows, and every text reads on its row: plain
// and selected rows, and the green-tinted names of multi-mono sets on both.
TEST_F (FileListPaneFixture, SelectedRowsAndSetNamesStayReadableInEveryScheme)
{
    writeWav (folder.getChildFile ("take_TR1.wav"), { 1, 24, false, 48000.0, 4800, {} });
    writeWav (folder.getChildFile ("take_TR2.wav"), { 1, 24, false, 48000.0, 4800, {} });
    openPane();
    pane->setLookAndFeel (&globals->lookAndFeel);
    list (folder);

    const auto setRow = rowOf ("take_TR.wav");
    ASSERT_GE (setRow, 0) << rowNames().joinIntoString (", ");
    table().selectRow (setRow);

    for (int scheme = 0; scheme < AppLookAndFeel::colourSchemeNames.size(); ++scheme)
    {
        SCOPED_TRACE (AppLookAndFeel::colourSchemeNames[scheme].toStdString());
        globals->lookAndFeel.setColourScheme (scheme);
        settle();

        const auto c = FileListColours::of (table());
        EXPECT_GE (FileListColours::contrast (c.selectedBackground, c.background), FileListColours::minimumSelectionContrast);

        const std::pair<const char*, std::pair<juce::Colour, juce::Colour>> texts[] = {
            { "a row's text", { c.text, c.background } },
            { "a set's name", { c.setText, c.background } },
            { "a selected row's text", { c.selectedText, c.selectedBackground } },
            { "a selected set's name", { c.selectedSetText, c.selectedBackground } },
        };

        for (const auto& [what, colours] : texts)
            EXPECT_GE (FileListColours::contrast (colours.first, colours.second), FileListColours::minimumTextContrast) << what;

        EXPECT_NE (c.setText, c.text) << "a set's name is told from a file's";

        // What the selected set's row really shows: its background, and glyphs
        // whose strongest pixel has the selected set name's colour.
        const auto shot = pane->createComponentSnapshot (pane->getLocalBounds(), true, 1.0f);
        const auto cell = pane->getLocalArea (&table(), table().getCellPosition (FileListModel::nameColumn, setRow, true));
        EXPECT_EQ (shot.getPixelAt (cell.getRight() - 3, cell.getCentreY()), c.selectedBackground);

        const auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
                 + std::abs ((int) a.getBlue() - (int) b.getBlue());
        };

        auto strongest = c.selectedBackground;

        for (int y = cell.getY(); y < cell.getBottom(); ++y)
            for (int x = cell.getX(); x < cell.getRight(); ++x)
                if (distance (shot.getPixelAt (x, y), c.selectedBackground) > distance (strongest, c.selectedBackground))
                    strongest = shot.getPixelAt (x, y);

        EXPECT_LE (distance (strongest, c.selectedSetText), 24) << "strongest glyph pixel " << strongest.toDisplayString (false)
                                                                << ", expected " << c.selectedSetText.toDisplayString (false);
    }

    pane->setLookAndFeel (nullptr);
}
