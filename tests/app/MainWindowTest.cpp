#include "formats/AppAudioFormats.h"
#include "app/AppCommands.h"
#include "app/ChildProcesses.h"
#include "library/FileListPaneImpl.h"
#include "library/FileListModelImpl.h"
#include "library/FolderTreePaneImpl.h"
#include "setup/KeyMapSettingsPane.h"
#include "library/LibraryRepositoryImpl.h"
#include "app/MainWindowImpl.h"
#include "app/MessageBoxes.h"
#include "app/SettingsKeys.h"
#include "edit/WaveCutListDocumentImpl.h"
#include "playback/WaveCutListPlayerImpl.h"

#include "library/WavFixtures.h"
#include "support/RealInput.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"
#include "MainWindowFixture.h"

#include <X11/keysym.h>
#include <sys/wait.h>

using wavebay::test::ChangeCounter;

using wavebay::test::TemporaryFolder;

// The first start: 1280 by 960 of content, the folder tree 200 wide, the drawer open at the top, 200 deep.
TEST_F (MainWindowFixture, FirstStartLayout)
{
    auto& pane = window->getMainPane();
    EXPECT_EQ (window->getName(), "Varnix Wavebay");
    EXPECT_EQ (pane.getWidth(), 1280);
    EXPECT_EQ (pane.getHeight(), 960);
    EXPECT_EQ (pane.getItemCurrentAbsoluteSize (0), 200);

    auto& dock = pane.getDrawerDock();
    EXPECT_EQ (dock.getSide(), DrawerDockLayoutComponent::top);
    EXPECT_TRUE (dock.isDrawerOpen());
    EXPECT_EQ (dock.getDrawerDepth(), 200);
    EXPECT_EQ (dock.getX(), 205);
    EXPECT_EQ (dock.getWidth(), 1280 - 205);

    // Centred on the screen.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (window->getScreenBounds().getCentreX(), screen.getCentreX(), 2);
}

// Window position, folder tree width and drawer depth are stored and come back at the next start.
TEST_F (MainWindowFixture, LayoutIsRestored)
{
    window->setBounds (40, 50, 1100, 800);
    window->getMainPane().setItemPosition (1, 320);
    window->getMainPane().getDrawerDock().setDrawerDepth (350);
    destroyObjects();

    EXPECT_EQ (globals, nullptr);
    makeObjects();

    EXPECT_EQ (window->getMainPane().getItemCurrentAbsoluteSize (0), 320);
    EXPECT_EQ (window->getMainPane().getDrawerDock().getDrawerDepth(), 350);
    EXPECT_EQ (window->getWidth(), 1100);
    EXPECT_EQ (window->getHeight(), 800);

    // A stored drawer depth beyond the dock is clamped; one below the bar becomes the bar.
    for (const auto& [stored, expected] : std::vector<std::pair<int, int>> { { 100000, -1 }, { 3, 14 } })
    {
        destroyObjects();
        juce::PropertiesFile settings (temp.getChildFile ("settings.xml"), juce::PropertiesFile::Options());
        settings.setValue (SettingsKeys::audioPlayerDrawerDepth, stored);
        settings.saveIfNeeded();
        makeObjects();

        const auto& dock = window->getMainPane().getDrawerDock();
        EXPECT_EQ (dock.getDrawerDepth(), expected < 0 ? dock.getHeight() : expected) << stored;
    }
}

// The commands are registered with their static info and default keys; the window carries out its own.
TEST_F (MainWindowFixture, CommandsAreRegistered)
{
    auto& commands = globals->commandManager;

    for (const auto& description : AppCommands::getCommandTable())
    {
        const auto* info = commands.getCommandForID (description.id);
        ASSERT_NE (info, nullptr) << description.id;
        EXPECT_EQ (info->shortName, description.shortName);
    }

    commands.getKeyMappings()->resetToDefaultMappings();
    EXPECT_TRUE (commands.getKeyMappings()->getKeyPressesAssignedToCommand (AppCommands::exitApplication)
                     .contains (juce::KeyPress (juce::KeyPress::F4Key, juce::ModifierKeys::altModifier, 0)));

    // Refresh rescans the library and lists the folder again.
    ChangeCounter libraryChanges;
    repository->addChangeListener (&libraryChanges);
    EXPECT_TRUE (commands.invokeDirectly (AppCommands::refresh, false));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return libraryChanges.count > 0; }));
    repository->removeChangeListener (&libraryChanges);

    // Show Menu opens the whole menu bar as one menu.
    EXPECT_TRUE (commands.invokeDirectly (AppCommands::showMenu, false));
    EXPECT_TRUE (wavebay::test::pumpUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 5000));
}

// Setup... twice brings the one setup window to the front; Setup Library...
// switches it to the Library page; the main window takes it along when it goes.
TEST_F (MainWindowFixture, SetupWindowIsOpenedOnce)
{
    auto& commands = globals->commandManager;

    EXPECT_TRUE (commands.invokeDirectly (AppCommands::setup, false));
    wavebay::test::pumpFor (100);
    juce::Component::SafePointer<AppSetupWindow> setup (window->getSetupWindow());
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getName(), "Varnix Wavebay - Setup");
    EXPECT_TRUE (setup->isOnDesktop());

    // The key-mapping page lists the registered commands by category.
    auto* keymap = dynamic_cast<KeyMapSettingsPane*> (setup->getTabs().getTabContentComponent (AppSetupWindow::keymapPage));
    ASSERT_NE (keymap, nullptr);
    juce::TreeView* keyTree = nullptr;

    for (auto* child : keymap->getEditor().getChildren())
        if (auto* treeView = dynamic_cast<juce::TreeView*> (child))
            keyTree = treeView;

    ASSERT_NE (keyTree, nullptr);
    ASSERT_NE (keyTree->getRootItem(), nullptr);
    juce::StringArray categories;

    for (int i = 0; i < keyTree->getRootItem()->getNumSubItems(); ++i)
        categories.add (keyTree->getRootItem()->getSubItem (i)->getUniqueName());

    EXPECT_EQ (categories.joinIntoString ("|"), juce::String ("File_cat|Edit_cat|View_cat|Wave Editor_cat"));

    setup->getTabs().setCurrentTabIndex (AppSetupWindow::miscPage);
    EXPECT_TRUE (commands.invokeDirectly (AppCommands::setup, false));
    wavebay::test::pumpFor (100);
    EXPECT_EQ (window->getSetupWindow(), setup.getComponent());
    EXPECT_EQ (setup->getTabs().getCurrentTabIndex(), AppSetupWindow::miscPage);

    EXPECT_TRUE (commands.invokeDirectly (AppCommands::setupLibrary, false));
    wavebay::test::pumpFor (100);
    EXPECT_EQ (window->getSetupWindow(), setup.getComponent());
    EXPECT_EQ (setup->getTabs().getCurrentTabIndex(), AppSetupWindow::libraryPage);

    int setupWindows = 0;

    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (dynamic_cast<AppSetupWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
            ++setupWindows;

    EXPECT_EQ (setupWindows, 1);

    // Closed by its button, it is gone; the next Setup... makes a new one.
    setup->closeButtonPressed();
    EXPECT_EQ (window->getSetupWindow(), nullptr);
    EXPECT_TRUE (commands.invokeDirectly (AppCommands::setupLibrary, false));
    setup = window->getSetupWindow();
    ASSERT_NE (setup, nullptr);

    window->destroyWindow();
    EXPECT_EQ (setup, nullptr);
    EXPECT_EQ (globals->settings.getIntValue (SettingsKeys::appSetupWindowLastTab, -1), AppSetupWindow::libraryPage);
}

// About... twice leaves one about box; the main window closes it when it goes.
TEST_F (MainWindowFixture, AboutBoxIsReplaced)
{
    auto& commands = globals->commandManager;
    const auto countAboutBoxes = []
    {
        int count = 0;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (dynamic_cast<AboutDialog*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
                ++count;

        return count;
    };

    EXPECT_TRUE (commands.invokeDirectly (AppCommands::about, false));
    juce::Component::SafePointer<AboutDialog> first (window->getAboutDialog());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getScreenBounds().getCentre(), window->getScreenBounds().getCentre());

    EXPECT_TRUE (commands.invokeDirectly (AppCommands::about, false));
    wavebay::test::pumpFor (100);
    EXPECT_EQ (first, nullptr);
    juce::Component::SafePointer<AboutDialog> second (window->getAboutDialog());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (countAboutBoxes(), 1);

    window->destroyWindow();
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (countAboutBoxes(), 0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// Key presses on the focused folder tree reach it through the window's key
// mappings: Ctrl+C copies the selected folder, Delete asks before deleting it,
// F5 refreshes the library.
TEST_F (MainWindowFixture, KeysReachTheFocusedPane)
{
    const auto recordings = wavebay::test::makeFolder (temp.getChildFile ("Recordings"));
    const auto field = wavebay::test::makeFolder (recordings.getChildFile ("Field"));
    ASSERT_TRUE (repository->addLibraryFolder (recordings, nullptr));
    wavebay::test::pumpFor (100);

    auto& tree = dynamic_cast<FolderTreePaneImpl&> (window->getMainPane().getFolderTreePane()).getTreeView();
    auto* item = tree.findItemForFolder (field);
    ASSERT_NE (item, nullptr);
    item->setSelected (true, true, juce::sendNotification);

    window->toFront (true);
    ASSERT_TRUE (wavebay::test::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 2000));
    tree.grabKeyboardFocus();
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return tree.hasKeyboardFocus (true); }, 2000));

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto press = [peer] (juce::KeyPress key)
    {
        peer->handleKeyPress (key);
        wavebay::test::pumpFor (100);
    };

    press (juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0));
    const auto copied = globals->clipboard.getItemAs<CbFileList> (AppClipboard::fileList);
    ASSERT_NE (copied, nullptr);
    EXPECT_EQ (copied->files, juce::Array<juce::File> { field });

    ChangeCounter libraryChanges;
    repository->addChangeListener (&libraryChanges);
    press (juce::KeyPress (juce::KeyPress::F5Key));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return libraryChanges.count > 0; }));
    repository->removeChangeListener (&libraryChanges);

    auto* modal = juce::ModalComponentManager::getInstance();
    tree.grabKeyboardFocus();
    press (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_TRUE (wavebay::test::pumpUntil ([modal] { return modal->getNumModalComponents() == 1; }, 2000));
    auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Confirm");
    box->exitModalState (0);
    wavebay::test::pumpFor (100);
    EXPECT_TRUE (field.isDirectory());
}

// The file list driven as a user would, with real clicks and key presses
// through the window: select a row, sort by a column header, F2 and type a new
// name, Delete and Return to trash a file, and type filter words.
TEST_F (MainWindowFixture, FileListByClicksAndKeys)
{
    wavebay::test::TemporaryHome home;
    const auto recordings = wavebay::test::makeFolder (temp.getChildFile ("Recordings"));
    wavebay::test::writeWav (recordings.getChildFile ("a.wav"), { 2, 24, false, 44100.0, 44100, {} });
    wavebay::test::writeWav (recordings.getChildFile ("b.wav"), { 1, 16, false, 48000.0, 4800, {} });
    wavebay::test::writeWav (recordings.getChildFile ("c.wav"), { 1, 32, false, 96000.0, 192000, {} });
    ASSERT_TRUE (repository->addLibraryFolder (recordings, nullptr));

    auto& pane = dynamic_cast<FileListPaneImpl&> (window->getMainPane().getFileListPane());
    auto& table = pane.getTable();
    const auto rowNames = [this]
    {
        juce::StringArray names;

        for (int i = 0; i < model->getNumListItems(); ++i)
            names.add (model->getListItem (i)->name);

        return names.joinIntoString (",");
    };

    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return ! model->isLoading() && rowNames() == "a.wav,b.wav,c.wav"; }, 5000)) << rowNames();
    window->toFront (true);
    ASSERT_TRUE (wavebay::test::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 2000));

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto click = [peer] (juce::Component& component, juce::Point<int> point)
    {
        const auto position = peer->getComponent().getLocalPoint (&component, point).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys::leftButtonModifier,
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                juce::MouseInputSource::defaultPressure, 0.0f, time + 40);
        wavebay::test::pumpFor (150);
    };
    const auto type = [] (const juce::String& keys)
    {
        for (auto character : keys)
        {
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->getPeer()->handleKeyPress (juce::KeyPress (character, {}, character));

            wavebay::test::pumpFor (30);
        }
    };
    const auto press = [] (juce::KeyPress key)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        focused->getPeer()->handleKeyPress (key);
        wavebay::test::pumpFor (200);
    };

    // A click on the duration column's header sorts by duration.
    auto& header = table.getHeader();
    click (header, header.getColumnPosition (header.getIndexOfColumnId (FileListModel::durationColumn, true)).getCentre());
    EXPECT_EQ (rowNames(), "b.wav,a.wav,c.wav");

    // A click on a row selects it.
    auto* row = table.getComponentForRowNumber (1);
    ASSERT_NE (row, nullptr);
    click (*row, { 20, 8 });
    ASSERT_EQ (table.getSelectedRow(), 1);

    // The X server hands the focus over in its own time; a busy machine may need a second try.
    if (! wavebay::test::pumpUntil ([&] { return table.hasKeyboardFocus (true); }, 1000))
        table.grabKeyboardFocus();

    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return table.hasKeyboardFocus (true); }, 2000));

    // F2 opens the name editor; the typed name and Return rename the file.
    press (juce::KeyPress (juce::KeyPress::F2Key));
    ASSERT_NE (pane.getRenameEditor(), nullptr);
    type ("take 1");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return recordings.getChildFile ("take 1.wav").existsAsFile(); }, 2000));
    EXPECT_FALSE (recordings.getChildFile ("a.wav").exists());
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return rowNames() == "b.wav,take 1.wav,c.wav"; }, 2000)) << rowNames();

    // Delete asks; Return answers "Delete"; the file goes to the trash.
    table.selectRow (0);
    table.grabKeyboardFocus();
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return table.hasKeyboardFocus (true); }, 2000));
    press (juce::KeyPress (juce::KeyPress::deleteKey));
    auto* modal = juce::ModalComponentManager::getInstance();
    ASSERT_TRUE (wavebay::test::pumpUntil ([modal] { return modal->getNumModalComponents() == 1; }, 2000));
    auto* box = modal->getModalComponent (0);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Move to trashbin");
    box->grabKeyboardFocus();
    ASSERT_TRUE (wavebay::test::pumpUntil ([box] { return box->hasKeyboardFocus (true); }, 2000));
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return ! recordings.getChildFile ("b.wav").exists(); }, 2000));
    EXPECT_TRUE (home.dataHome().getChildFile ("Trash/files/b.wav").existsAsFile());
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return rowNames() == "take 1.wav,c.wav"; }, 2000)) << rowNames();

    // Filter words typed into the filter bar narrow the list after a pause (the
    // pause itself is timed in the filter bar's own tests).
    window->toFront (true);
    ASSERT_TRUE (wavebay::test::pumpUntil ([peer] { return peer->isFocused(); }, 2000));
    auto& filterEditor = pane.getFilterBar().getFilterEditor();
    click (filterEditor, { 10, 5 });

    // The X server hands the focus over in its own time; a slow machine may need a second try.
    if (! wavebay::test::pumpUntil ([&] { return filterEditor.hasKeyboardFocus (true); }, 1000))
        filterEditor.grabKeyboardFocus();

    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return filterEditor.hasKeyboardFocus (true); }, 2000));
    type ("take");
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return model->getFilterText() == "take"; }, 2000)) << model->getFilterText();
    EXPECT_EQ (rowNames(), "take 1.wav");
}

//==============================================================================
// Where the typed keys go after menus and dialogs, driven by the X server's own
// mouse and keyboard input.
namespace
{
    // The main window over a library with a selected subfolder and three files listed.
    struct MainWindowFocusFixture : public MainWindowFixture
    {
        void SetUp() override
        {
            MainWindowFixture::SetUp();

            if (IsSkipped())
                return;

            if (! wavebay::test::RealInput::isAvailable())
                GTEST_SKIP() << "the X server has no XTEST extension";

            recordings = wavebay::test::makeFolder (temp.getChildFile ("Recordings"));
            field = wavebay::test::makeFolder (recordings.getChildFile ("Field"));

            for (const auto* name : { "a.wav", "b.wav", "c.wav" })
                wavebay::test::writeWav (field.getChildFile (name), { 1, 16, false, 48000.0, 4800, {} });

            ASSERT_TRUE (repository->addLibraryFolder (recordings, nullptr));
            wavebay::test::pumpFor (100);

            auto* item = folderTree().getTreeView().findItemForFolder (field);
            ASSERT_NE (item, nullptr);
            item->setSelected (true, true, juce::sendNotification);
            ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return ! model->isLoading() && model->getNumListItems() == 3; }, 5000));

            window->toFront (true);
            ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return window->getPeer()->isFocused(); }, 2000));
        }

        FolderTreePaneImpl& folderTree() { return dynamic_cast<FolderTreePaneImpl&> (window->getMainPane().getFolderTreePane()); }
        FileListPaneImpl& fileList()     { return dynamic_cast<FileListPaneImpl&> (window->getMainPane().getFileListPane()); }

        juce::File recordings, field;
    };

    bool hasFocus (juce::Component& component)
    {
        return wavebay::test::pumpUntil ([&component] { return component.hasKeyboardFocus (true); }, 2000);
    }
}

// Choosing a menu item (from the main menu, or from the column header's own
// menu) leaves the focus where it was; a click in the filter field then gives
// it the keys: typed text lands in it and Backspace takes a character away
// instead of asking to delete the selected folder.
TEST_F (MainWindowFocusFixture, AClickAfterAMenuGivesTheFieldTheKeys)
{
    namespace input = wavebay::test::RealInput;
    auto& filterEditor = fileList().getFilterBar().getFilterEditor();
    auto& header = fileList().getTable().getHeader();

    const auto nameColumn = FileListModel::nameColumn;
    header.setColumnWidth (nameColumn, 333);

    const struct
    {
        const char* name;
        std::function<void()> openMenu;
        juce::StringArray path;
        std::function<bool()> wasChosen;
    } cases[] {
        { "main menu", [this] { input::click (folderTree().getMenuHeader().getMenuButton()); }, { "View", "Show rename bar" },
          [this] { return ! fileList().getRenameBar().isVisible(); } },
        { "column header menu", [&header] { input::rightClick (header, juce::Point<int> { 30, header.getHeight() / 2 }); },
          { "Auto-size all columns" }, [&header, nameColumn] { return header.getColumnWidth (nameColumn) != 333; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        filterEditor.clear();
        c.openMenu();
        ASSERT_TRUE (wavebay::test::pumpUntil ([&c] { return wavebay::test::RealInput::findOpenMenuItem (c.path[0]) != nullptr; }, 5000));
        const juce::Component::SafePointer<juce::Component> focusedWhileOpen (juce::Component::getCurrentlyFocusedComponent());
        ASSERT_NE (focusedWhileOpen, nullptr);

        ASSERT_TRUE (wavebay::test::RealInput::chooseFromMenus (c.path));
        EXPECT_TRUE (wavebay::test::pumpUntil (c.wasChosen, 2000));
        EXPECT_TRUE (wavebay::test::pumpUntil ([&focusedWhileOpen] { return focusedWhileOpen != nullptr && focusedWhileOpen->hasKeyboardFocus (false); }, 2000))
            << "the focus did not stay where it was";

        input::click (filterEditor, juce::Point<int> { 10, filterEditor.getHeight() / 2 });
        ASSERT_TRUE (hasFocus (filterEditor));
        input::type ("wav");
        input::pressKey (XK_BackSpace);
        EXPECT_TRUE (wavebay::test::pumpUntil ([&filterEditor] { return filterEditor.getText() == "wa"; }, 2000)) << filterEditor.getText();
        wavebay::test::pumpFor (200);
        EXPECT_EQ (wavebay::test::openAlertTitle(), "");
        EXPECT_TRUE (filterEditor.hasKeyboardFocus (true));
        EXPECT_TRUE (field.isDirectory());
    }
}

// A message box closed with Return, or the about box closed with Escape, gives
// the focus back to the field that had it; a box closed with a click leaves
// the keys to the next click: F2 on a clicked row opens its name editor with
// the focus at the first try.
TEST_F (MainWindowFocusFixture, ADialogGivesTheFocusBack)
{
    namespace input = wavebay::test::RealInput;
    auto& filterEditor = fileList().getFilterBar().getFilterEditor();
    auto& table = fileList().getTable();

    input::click (filterEditor, juce::Point<int> { 10, filterEditor.getHeight() / 2 });
    ASSERT_TRUE (hasFocus (filterEditor));
    input::type ("wa");

    MessageBoxes::showAsync (MessageBoxes::errorOptions ("first"), window, nullptr);
    ASSERT_TRUE (wavebay::test::pumpUntil ([] { return wavebay::test::openAlertTitle() == "ERROR"; }, 5000));
    auto* box = wavebay::test::findModal<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (hasFocus (*box));
    input::pressKey (XK_Return);
    ASSERT_TRUE (wavebay::test::pumpUntil ([] { return wavebay::test::openAlertTitle().isEmpty(); }, 5000));

    EXPECT_TRUE (hasFocus (filterEditor));
    input::type ("v");
    EXPECT_TRUE (wavebay::test::pumpUntil ([&filterEditor] { return filterEditor.getText() == "wav"; }, 2000)) << filterEditor.getText();

    // The about box, closed with Escape, does the same.
    ASSERT_TRUE (globals->commandManager.invokeDirectly (AppCommands::about, false));
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return window->getAboutDialog() != nullptr; }, 2000));
    ASSERT_TRUE (hasFocus (*window->getAboutDialog()));
    input::pressKey (XK_Escape);
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return window->getAboutDialog() == nullptr; }, 2000));
    EXPECT_TRUE (hasFocus (filterEditor));
    input::pressKey (XK_BackSpace);
    EXPECT_TRUE (wavebay::test::pumpUntil ([&filterEditor] { return filterEditor.getText() == "wa"; }, 2000)) << filterEditor.getText();
    input::type ("v");

    MessageBoxes::showAsync (MessageBoxes::errorOptions ("second"), window, nullptr);
    ASSERT_TRUE (wavebay::test::pumpUntil ([] { return wavebay::test::openAlertTitle() == "ERROR"; }, 5000));
    box = wavebay::test::findModal<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);
    auto* ok = wavebay::test::findChild<juce::TextButton> (*box);
    ASSERT_NE (ok, nullptr);
    input::click (*ok);
    ASSERT_TRUE (wavebay::test::pumpUntil ([] { return wavebay::test::openAlertTitle().isEmpty(); }, 5000));

    auto* row = table.getComponentForRowNumber (0);
    ASSERT_NE (row, nullptr);
    input::click (*row, juce::Point<int> { 20, row->getHeight() / 2 });
    ASSERT_TRUE (hasFocus (table));
    ASSERT_EQ (table.getSelectedRow(), 0);
    input::pressKey (XK_F2);
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return fileList().getRenameEditor() != nullptr; }, 2000));
    auto* nameEditor = fileList().getRenameEditor()->getCurrentTextEditor();
    ASSERT_NE (nameEditor, nullptr);
    EXPECT_TRUE (hasFocus (*nameEditor));
    input::pressKey (XK_a, "ctrl");
    input::type ("take 2");
    input::pressKey (XK_Return);
    EXPECT_TRUE (wavebay::test::pumpUntil ([this] { return field.getChildFile ("take 2.wav").existsAsFile(); }, 2000));
}

// Without a system menu bar, About... and Setup... are chosen from the File
// menu of the menu button's menu.
TEST_F (MainWindowFocusFixture, AboutAndSetupFromTheFileMenu)
{
    auto& menuButton = folderTree().getMenuHeader().getMenuButton();

    wavebay::test::RealInput::click (menuButton);
    ASSERT_TRUE (wavebay::test::RealInput::chooseFromMenus ({ "File", "About..." }));
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return window->getAboutDialog() != nullptr; }, 2000));
    window->getAboutDialog()->close();
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return window->getAboutDialog() == nullptr; }, 2000));

    wavebay::test::RealInput::click (menuButton);
    ASSERT_TRUE (wavebay::test::RealInput::chooseFromMenus ({ "File", "Setup..." }));
    ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return window->getSetupWindow() != nullptr; }, 2000));
    EXPECT_TRUE (window->getSetupWindow()->isShowing());
}

// Manual... tells in an error box what failed when nothing can open the
// manual; with an opener that ends at once, no box shows and no child is left.
TEST_F (MainWindowFixture, ManualSaysWhatFailed)
{
    const auto runManual = [this] (const juce::File& pathFolder)
    {
        wavebay::test::ScopedEnvironmentVariable path ("PATH", pathFolder.getFullPathName());
        EXPECT_TRUE (globals->commandManager.invokeDirectly (AppCommands::manual, false));
        wavebay::test::pumpUntil ([] { return ChildProcesses::getNumWatched() == 0; }, 5000);
    };

    juce::StringArray messages;
    window->onMessageBoxShown = [&messages] (const juce::MessageBoxOptions& options) { messages.add (options.getMessage()); };

    const auto emptyBin = wavebay::test::makeFolder (temp.getChildFile ("empty bin"));
    runManual (emptyBin);
    ASSERT_TRUE (wavebay::test::pumpUntil ([] { return wavebay::test::openAlertTitle() == "ERROR"; }, 5000));
    ASSERT_EQ (messages.size(), 1);
    const auto message = messages[0];
    EXPECT_TRUE (message.startsWith ("The manual cannot be shown.")) << message;
    EXPECT_TRUE (message.contains ("no program to open it with is installed")) << message;
    EXPECT_TRUE (wavebay::test::pressAlertButton ("ERROR", "OK"));

    const auto openerBin = wavebay::test::makeFolder (temp.getChildFile ("opener bin"));
    const auto opened = temp.getChildFile ("opened.txt");
    const auto opener = openerBin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    runManual (openerBin);
    EXPECT_TRUE (wavebay::test::pumpUntil ([&opened] { return opened.loadFileAsString().endsWith ("README.md"); }, 5000)) << opened.loadFileAsString();
    wavebay::test::pumpFor (300);
    EXPECT_EQ (wavebay::test::openAlertTitle(), "");
    EXPECT_EQ (messages.size(), 1);

    // No child of this process is left ended and unreaped.
    const auto noChildEndedUnreaped = []
    {
        siginfo_t info {};
        return waitid (P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0;
    };

    EXPECT_TRUE (wavebay::test::pumpUntil (noChildEndedUnreaped, 3000));
}

//==============================================================================
// The file list and the folder tree driven through the X server as a user's
// mouse and keyboard drive them: context menus, renames and the filter bar.
namespace
{
    struct FileListByRealInputFixture : public MainWindowFixture
    {
        void SetUp() override
        {
            MainWindowFixture::SetUp();

            if (IsSkipped())
                return;

            if (! wavebay::test::RealInput::isAvailable())
                GTEST_SKIP() << "the X server has no XTEST extension";
        }

        FileListPaneImpl& listPane()   { return dynamic_cast<FileListPaneImpl&> (window->getMainPane().getFileListPane()); }
        FolderTreePaneImpl& treePane() { return dynamic_cast<FolderTreePaneImpl&> (window->getMainPane().getFolderTreePane()); }

        juce::StringArray rowNames() const
        {
            juce::StringArray names;

            for (int i = 0; i < model->getNumListItems(); ++i)
                names.add (model->getListItem (i)->name);

            return names;
        }

        juce::StringArray selectedNames()
        {
            juce::StringArray names;
            const auto rows = listPane().getTable().getSelectedRows();

            for (int i = 0; i < rows.size(); ++i)
                if (const auto* row = model->getListItem (rows[i]))
                    names.add (row->name);

            return names;
        }

        // Adds the folder to the library, waits until the list shows its files, and brings the window to the front.
        void listLibraryFolder (const juce::File& folder, int numFiles)
        {
            ASSERT_TRUE (repository->addLibraryFolder (folder, nullptr));
            ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return model->getFolder() == folder && ! model->isLoading()
                                                                && model->getNumListItems() == numFiles; }, 10000))
                << model->getFolder().getFullPathName() << ": " << rowNames().joinIntoString (",");

            window->toFront (true);
            ASSERT_TRUE (wavebay::test::pumpUntil ([this] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }, 2000));
        }

        // A real click on a row of the list; waits until the row is selected and the table has the focus.
        void clickRow (int row)
        {
            auto& table = listPane().getTable();
            table.scrollToEnsureRowIsOnscreen (row);
            wavebay::test::pumpFor (50);
            auto* rowComponent = table.getComponentForRowNumber (row);
            ASSERT_NE (rowComponent, nullptr) << row;
            ASSERT_TRUE (wavebay::test::RealInput::click (*rowComponent, juce::Point<int> { 30, rowComponent->getHeight() / 2 }));
            ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return table.getNumSelectedRows() == 1 && table.getSelectedRow() == row; }, 2000));
            ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return table.hasKeyboardFocus (true); }, 2000));
        }

        // True when the whole row is inside the table's visible area.
        bool isRowOnScreen (int row)
        {
            auto& table = listPane().getTable();
            auto* viewport = table.getViewport();
            const auto area = table.getRowPosition (row, true);
            return viewport != nullptr && area.getY() >= viewport->getY() && area.getBottom() <= viewport->getBottom();
        }

        // The row of the folder in the tree, or null.
        juce::Component* treeRow (const juce::File& folder)
        {
            auto* item = treePane().getTreeView().findItemForFolder (folder);
            return item != nullptr ? item->getLayer() : nullptr;
        }

        // Waits for the popup menu, then gives it the X input focus (as a
        // window manager may when it is clicked) and waits until the main
        // window has lost it: then no pane has the keyboard focus.
        testing::AssertionResult openMenuTakesTheFocus()
        {
            juce::Component* menu = nullptr;
            const auto findMenu = [&menu]
            {
                auto& desktop = juce::Desktop::getInstance();

                for (int i = desktop.getNumComponents(); --i >= 0;)
                    if (auto* component = desktop.getComponent (i); component->getName() == "menu" && component->isShowing())
                        menu = component;

                return menu != nullptr;
            };

            if (! wavebay::test::pumpUntil (findMenu, 5000))
                return testing::AssertionFailure() << "no menu opened";

            if (! wavebay::test::RealInput::giveXInputFocusTo (*menu)
                || ! wavebay::test::pumpUntil ([this] { return ! window->getPeer()->isFocused(); }, 2000))
                return testing::AssertionFailure() << "the main window kept the focus";

            return testing::AssertionSuccess();
        }
    };
}

// The context menus' commands act on the pane whose menu it is, wherever the
// keyboard focus is when the item is chosen (here nowhere: the menu has taken
// the window's focus): Copy on a file of the list copies that file, not the
// folder selected in the tree, and Paste on the list pastes into its folder;
// Copy on a row of the tree copies that folder, not the file selected in the list.
TEST_F (FileListByRealInputFixture, ContextMenuCommandsActOnTheirPane)
{
    namespace input = wavebay::test::RealInput;
    const auto recordings = wavebay::test::makeFolder (temp.getChildFile ("Recordings"));
    const auto first = wavebay::test::makeFolder (recordings.getChildFile ("First"));
    const auto second = wavebay::test::makeFolder (recordings.getChildFile ("Second"));
    wavebay::test::writeWav (first.getChildFile ("take.wav"), {});
    listLibraryFolder (recordings, 0);

    auto* recordingsItem = treePane().getTreeView().findItemForFolder (recordings);
    ASSERT_NE (recordingsItem, nullptr);
    recordingsItem->setOpen (true);
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return treeRow (first) != nullptr && treeRow (first)->isShowing(); }, 2000));

    // The first folder in the tree, then its file in the list.
    ASSERT_TRUE (input::click (*treeRow (first), juce::Point<int> { 30, 10 }));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return model->getFolder() == first && ! model->isLoading() && model->getNumListItems() == 1; }, 5000));
    clickRow (0);

    // A right click on the file, Copy.
    auto& table = listPane().getTable();
    ASSERT_TRUE (input::rightClick (*table.getComponentForRowNumber (0), juce::Point<int> { 30, 8 }));
    ASSERT_TRUE (openMenuTakesTheFocus());
    ASSERT_TRUE (wavebay::test::RealInput::chooseFromMenus ({ "Copy" }));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return globals->clipboard.getItemAs<CbFileList> (AppClipboard::fileList) != nullptr; }, 2000));
    EXPECT_EQ (globals->clipboard.getItemAs<CbFileList> (AppClipboard::fileList)->files, juce::Array<juce::File> { first.getChildFile ("take.wav") });

    // The second folder, a right click on the empty list, Paste.
    ASSERT_TRUE (input::click (*treeRow (second), juce::Point<int> { 30, 10 }));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return model->getFolder() == second && ! model->isLoading(); }, 5000));
    ASSERT_TRUE (input::rightClick (table, juce::Point<int> { table.getWidth() / 2, table.getHeight() - 20 }));
    ASSERT_TRUE (openMenuTakesTheFocus());
    ASSERT_TRUE (wavebay::test::RealInput::chooseFromMenus ({ "Paste" }));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return second.getChildFile ("take.wav").existsAsFile(); }, 5000));
    EXPECT_FALSE (second.getChildFile ("First").exists()) << "the first folder was copied";
    EXPECT_TRUE (first.getChildFile ("take.wav").existsAsFile());
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return rowNames() == juce::StringArray { "take.wav" }; }, 5000));

    // The file selected in the list, which has the focus; a right click on the first folder in the tree, Copy.
    clickRow (0);
    ASSERT_TRUE (input::rightClick (*treeRow (first), juce::Point<int> { 30, 10 }));
    ASSERT_TRUE (openMenuTakesTheFocus());
    ASSERT_TRUE (wavebay::test::RealInput::chooseFromMenus ({ "Copy" }));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&]
    {
        const auto copied = globals->clipboard.getItemAs<CbFileList> (AppClipboard::fileList);
        return copied != nullptr && copied->files == juce::Array<juce::File> { first };
    }, 2000)) << "the tree's menu copied something else";
}

// A renamed file stays selected and in view, in place (F2) and through the
// rename bar, when its new name sorts it elsewhere; F2 then edits that file.
TEST_F (FileListByRealInputFixture, RenamedFileStaysSelectedAndInView)
{
    namespace input = wavebay::test::RealInput;
    const auto recordings = wavebay::test::makeFolder (temp.getChildFile ("Recordings"));

    for (int i = 1; i <= 40; ++i)
        wavebay::test::writeWav (recordings.getChildFile ("take " + juce::String (i) + ".wav"), { 1, 16, false, 48000.0, 480, {} });

    model->setSortOrder ({ FileListModel::nameColumn, true });
    listLibraryFolder (recordings, 40);
    auto& pane = listPane();
    auto& table = pane.getTable();

    // The last row, F2, a name that sorts first, Return.
    clickRow (39);
    ASSERT_EQ (selectedNames(), juce::StringArray { "take 40.wav" });
    ASSERT_TRUE (input::pressKey (XK_F2));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return pane.getRenameEditor() != nullptr && pane.getRenameEditor()->getCurrentTextEditor() != nullptr
                                                        && pane.getRenameEditor()->getCurrentTextEditor()->hasKeyboardFocus (true); }, 2000));
    ASSERT_TRUE (input::type ("a first"));
    ASSERT_TRUE (input::pressKey (XK_Return));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return rowNames()[0] == "a first.wav"; }, 5000)) << rowNames()[0];
    EXPECT_FALSE (recordings.getChildFile ("take 40.wav").exists());

    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return selectedNames() == juce::StringArray { "a first.wav" }; }, 2000))
        << selectedNames().joinIntoString (",");
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return isRowOnScreen (0); }, 2000));
    EXPECT_EQ (pane.getRenameBar().getSelectedRows().size(), 1);
    EXPECT_TRUE (pane.getRenameBar().getSelectedRows().contains (0));

    // F2 again edits the renamed file.
    if (! table.hasKeyboardFocus (true))
        table.grabKeyboardFocus();

    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return table.hasKeyboardFocus (true); }, 2000));
    ASSERT_TRUE (input::pressKey (XK_F2));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return pane.getRenameEditor() != nullptr; }, 2000));
    EXPECT_EQ (pane.getRenameEditor()->getText(), "a first");
    ASSERT_TRUE (input::pressKey (XK_Escape));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return pane.getRenameEditor() == nullptr; }, 2000));

    // The last row again, now through the rename bar: a prefix, then Enter.
    clickRow (39);
    ASSERT_EQ (selectedNames(), juce::StringArray { "take 39.wav" });
    auto& bar = pane.getRenameBar();
    ASSERT_TRUE (input::click (bar.getPrefixField()));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return bar.getPrefixField().getCurrentTextEditor() != nullptr; }, 2000));
    ASSERT_TRUE (input::type ("0 "));
    ASSERT_TRUE (input::click (bar.getEnterButton()));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return rowNames()[0] == "0 take 39.wav"; }, 5000)) << rowNames()[0];
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return selectedNames() == juce::StringArray { "0 take 39.wav" }; }, 2000))
        << selectedNames().joinIntoString (",");
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return isRowOnScreen (0); }, 2000));
}

// Words typed into the filter bar stop filtering when the bar is closed (the
// list shows every file), filter again when it is shown, and do not filter a
// list whose bar starts out hidden.
TEST_F (FileListByRealInputFixture, HiddenFilterBarDoesNotFilter)
{
    namespace input = wavebay::test::RealInput;
    const auto recordings = wavebay::test::makeFolder (temp.getChildFile ("Recordings"));

    for (const auto* name : { "take one.wav", "take two.wav", "scene.wav" })
        wavebay::test::writeWav (recordings.getChildFile (name), {});

    listLibraryFolder (recordings, 3);
    auto& pane = listPane();
    auto& bar = pane.getFilterBar();

    ASSERT_TRUE (input::click (bar.getFilterEditor(), juce::Point<int> { 10, bar.getFilterEditor().getHeight() / 2 }));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return bar.getFilterEditor().hasKeyboardFocus (true); }, 2000));
    ASSERT_TRUE (input::type ("take"));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return model->getNumListItems() == 2; }, 3000));
    EXPECT_EQ (bar.getStatusLabel().getText(), "2 items");

    // Closed: every file, the words kept.
    ASSERT_TRUE (input::click (bar.getCloseButton()));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return ! bar.isVisible(); }, 2000));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return model->getNumListItems() == 3; }, 2000)) << rowNames().joinIntoString (",");
    EXPECT_EQ (bar.getFilterEditor().getText(), "take");
    EXPECT_EQ (model->getFilterText(), "take");

    // Shown again from the list's context menu: its words filter again.
    auto& table = pane.getTable();
    ASSERT_TRUE (input::rightClick (table, juce::Point<int> { table.getWidth() / 2, table.getHeight() - 20 }));
    ASSERT_TRUE (wavebay::test::RealInput::chooseFromMenus ({ "Show filter bar" }));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return bar.isVisible(); }, 2000));
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return rowNames() == juce::StringArray { "take one.wav", "take two.wav" }; }, 2000))
        << rowNames().joinIntoString (",");

    // Closed again, and the program started anew: the bar starts out hidden and nothing is filtered.
    ASSERT_TRUE (input::click (bar.getCloseButton()));
    ASSERT_TRUE (wavebay::test::pumpUntil ([&] { return ! bar.isVisible(); }, 2000));
    destroyObjects();
    makeObjects();
    EXPECT_FALSE (listPane().getFilterBar().isVisible());
    EXPECT_EQ (model->getFilterText(), "take");
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return model->getFolder() == recordings && ! model->isLoading()
                                                       && model->getNumListItems() == 3; }, 5000))
        << rowNames().joinIntoString (",");
}

// A stored window position far off the screen, or showing only a corner of the
// window, brings the main window back onto the screen with its size.
TEST_F (MainWindowFixture, StoredPositionOffTheScreenComesBackOnIt)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    for (const auto& [name, topLeft] : { std::pair<const char*, juce::Point<int>> { "far off", { -5000, screen.getBottom() + 3000 } },
                                          { "a corner showing", { screen.getRight() - 250, screen.getBottom() - 200 } } })
    {
        destroyObjects();
        juce::PropertiesFile settings (temp.getChildFile ("settings.xml"), juce::PropertiesFile::Options());
        settings.setValue (SettingsKeys::mainWindowState, juce::String (topLeft.x) + " " + juce::String (topLeft.y) + " 1000 700");
        settings.saveIfNeeded();
        makeObjects();

        EXPECT_TRUE (screen.contains (window->getScreenBounds())) << name << ": " << window->getScreenBounds().toString();
        EXPECT_EQ (window->getWidth(), 1000) << name;
        EXPECT_EQ (window->getHeight(), 700) << name;
    }
}

// A box asked for by a pane (the folder tree at the window's left edge) opens
// centred on the main window, whole inside it, not centred on the pane.
TEST_F (MainWindowFixture, MessageBoxesOpenCentredOnTheirWindow)
{
    window->setBounds (60, 40, 1100, 800);
    wavebay::test::pumpFor (200);

    auto* tree = dynamic_cast<juce::Component*> (&window->getMainPane().getFolderTreePane());
    ASSERT_NE (tree, nullptr);

    MessageBoxes::showAsync (MessageBoxes::errorOptions ("The folder could not be moved to the trash."), tree, nullptr);
    ASSERT_TRUE (wavebay::test::pumpUntil ([] { return wavebay::test::openAlertTitle() == "ERROR"; }, 5000));
    auto* box = wavebay::test::findModal<juce::AlertWindow>();
    ASSERT_NE (box, nullptr);

    const auto boxBounds = box->getScreenBounds();
    const auto windowBounds = window->getScreenBounds();
    EXPECT_NEAR (boxBounds.getCentreX(), windowBounds.getCentreX(), 2) << boxBounds.toString() << " in " << windowBounds.toString();
    EXPECT_NEAR (boxBounds.getCentreY(), windowBounds.getCentreY(), 2) << boxBounds.toString() << " in " << windowBounds.toString();
    EXPECT_TRUE (windowBounds.contains (boxBounds));

    box->exitModalState (0);
    wavebay::test::pumpFor (100);
}
