#include "formats/AppAudioFormats.h"
#include "app/AppCommands.h"
#include "library/FileListPaneImpl.h"
#include "library/FileListModelImpl.h"
#include "library/FolderTreePaneImpl.h"
#include "setup/KeyMapSettingsPane.h"
#include "library/LibraryRepositoryImpl.h"
#include "app/MainWindowImpl.h"
#include "app/SettingsKeys.h"

#include "library/WavFixtures.h"
#include "support/TestSupport.h"
#include "support/UiSupport.h"

using wavebay::test::ChangeCounter;

using wavebay::test::TemporaryFolder;

namespace
{
    // The application's objects as start-up makes them, around a real main window.
    struct MainWindowFixture : public testing::Test
    {
        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            makeObjects();
        }

        void TearDown() override
        {
            destroyObjects();
        }

        void makeObjects()
        {
            globals = std::make_unique<AppGlobals> (temp.getChildFile ("settings.xml"));
            registerAppAudioFormats (globals->formatManager);
            juce::LookAndFeel::setDefaultLookAndFeel (&globals->lookAndFeel);
            repository = std::make_unique<LibraryRepositoryImpl> (*globals);
            model = std::make_unique<FileListModelImpl> (*globals);
            window = new MainWindowImpl ("Varnix Wavebay", *globals, *repository, *model);
            wavebay::test::pumpFor (100);
        }

        void destroyObjects()
        {
            if (window != nullptr)
                window->destroyWindow();

            model.reset();
            repository.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            globals.reset();
        }

        TemporaryFolder temp;
        std::unique_ptr<AppGlobals> globals;
        std::unique_ptr<LibraryRepositoryImpl> repository;
        std::unique_ptr<FileListModelImpl> model;
        juce::Component::SafePointer<MainWindowImpl> window;
    };
}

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
