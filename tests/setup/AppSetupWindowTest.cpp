// The setup window in a real window over the real library and list models,
// with library folders in a temporary folder.

#include "setup/AppSetupWindow.h"
#include "library/FileListModelImpl.h"
#include "setup/KeyMapSettingsPane.h"
#include "library/LibraryRepositoryImpl.h"
#include "setup/LibraryRepositorySettingsPane.h"
#include "setup/MiscSettingsPane.h"
#include "app/SettingsKeys.h"

#include "support/TestSupport.h"
#include "support/UiSupport.h"

#include <juce_audio_utils/juce_audio_utils.h>

using wavebay::test::makeFolder;
using wavebay::test::TemporaryFolder;

namespace
{
    struct AppSetupWindowFixture : public testing::Test
    {
        // Skipped when no display is available, because the window needs a real desktop; the
        // objects are only made once a display is known to exist.
        void SetUp() override
        {
            WAVEBAY_SKIP_WITHOUT_DISPLAY();
            makeObjects();
        }

        void TearDown() override
        {
            // Any box or chooser still modal is dismissed first, so that no modal component is
            // left pointing at the window or models destroyed next.
            closeModalComponents();
            destroyObjects();
        }

        void makeObjects()
        {
            // The globals read and write a settings file inside the temporary folder, so each test
            // starts with nothing stored. A later destroyObjects then makeObjects pair sees what
            // the earlier objects wrote, which is how the tests check a restart.
            globals = std::make_unique<AppGlobals> (settingsFile);
            // Every component takes its colours from the globals' look-and-feel. destroyObjects
            // sets the default back to nullptr before resetting the globals, so the default never
            // refers to a look-and-feel that is gone.
            juce::LookAndFeel::setDefaultLookAndFeel (&globals->lookAndFeel);
            repository = std::make_unique<LibraryRepositoryImpl> (*globals);
            model = std::make_unique<FileListModelImpl> (*globals);
        }

        void destroyObjects()
        {
            // The window holds references to the globals, repository and model, so it is closed
            // before any of them is reset.
            closeWindow();
            model.reset();
            repository.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            globals.reset();
        }

        AppSetupWindow& openWindow()
        {
            // A plain new paired with a SafePointer: closing the window deletes it, and the
            // pointer then reads as null, as PagesPositionAndLastPage checks after closeWindow and
            // settle.
            window = new AppSetupWindow ("Varnix Wavebay - Setup", *globals, *repository, *model);
            // Pumps the message loop so the window's queued work has run before the test inspects
            // it.
            settle();
            return *window;
        }

        void closeWindow()
        {
            // The window is null when none was opened or it was already closed. Tests and TearDown
            // can therefore both call this without closing a window twice.
            if (window != nullptr)
                window->closeButtonPressed();
        }

        template <typename Page>
        Page& page (int index)
        {
            // Throws instead of returning null, so a page of the wrong type fails at the lookup
            // itself; the keymap check relies on this through EXPECT_NO_THROW.
            auto* component = dynamic_cast<Page*> (window->getTabs().getTabContentComponent (index));

            if (component == nullptr)
                throw std::runtime_error ("page " + std::to_string (index) + " is not of the expected type");

            return *component;
        }

        LibraryRepositorySettingsPane& libraryPage()
        {
            auto& pane = page<LibraryRepositorySettingsPane> (AppSetupWindow::libraryPage);

            // The hook is installed only when none is set, so repeated calls keep the first one.
            // Each box the pane reports is recorded as "title: message" for tests to compare word
            // for word.
            if (pane.onMessageBoxShown == nullptr)
                pane.onMessageBoxShown = [this] (const juce::MessageBoxOptions& options) { boxMessages.add (options.getTitle() + ": " + options.getMessage()); };

            return pane;
        }

        juce::File libraryFolder (const juce::String& name)
        {
            // Library folders are really created under disk, because adding and dropping a folder
            // both require it to exist.
            return makeFolder (disk.getChildFile (name));
        }

        juce::StringArray libraryPaths() const
        {
            juce::StringArray paths;

            // Only folder names are kept, in the repository's order, so expectations such as
            // {"one", "two"} do not depend on where the temporary folder lives.
            for (const auto* node : repository->getLibraryFolders())
                paths.add (node->folder.getFileName());

            return paths;
        }

        static void settle() { wavebay::test::pumpFor (100); }

        static void closeModalComponents()
        {
            auto* modal = juce::ModalComponentManager::getInstance();

            // Limited to ten passes. Each pass ends the top modal component with result 0, then
            // pumps 20 ms so its callbacks run. A component that refuses to leave cannot hang the
            // teardown.
            for (int attempts = 0; attempts < 10 && modal->getNumModalComponents() > 0; ++attempts)
            {
                if (auto* box = modal->getModalComponent (0))
                    box->exitModalState (0);

                wavebay::test::pumpFor (20);
            }
        }

        TemporaryFolder temp;
        // Members are initialised in declaration order, so temp exists before disk and
        // settingsFile are derived from it, ahead of SetUp.
        juce::File disk = makeFolder (temp.getChildFile ("disk"));
        juce::File settingsFile = temp.getChildFile ("settings/settings.xml");
        std::unique_ptr<AppGlobals> globals;
        std::unique_ptr<LibraryRepositoryImpl> repository;
        std::unique_ptr<FileListModelImpl> model;
        // Becomes null as soon as the window deletes itself; closeWindow and the tests rely on
        // this.
        juce::Component::SafePointer<AppSetupWindow> window;
        // Filled by the hook installed in libraryPage; stays empty when the library page is never
        // fetched.
        juce::StringArray boxMessages;
    };
}

//==============================================================================
// Four pages in order, 640 by 480 of content, centred; position and last page
// are stored when the window closes and come back when it opens again.
TEST_F (AppSetupWindowFixture, PagesPositionAndLastPage)
{
    auto& setup = openWindow();
    auto& tabs = setup.getTabs();

    EXPECT_EQ (setup.getName(), "Varnix Wavebay - Setup");
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Library", "Keymap", "Device", "Misc." }));
    EXPECT_EQ (tabs.getWidth(), 640);
    EXPECT_EQ (tabs.getHeight(), 480);
    EXPECT_EQ (tabs.getCurrentTabIndex(), AppSetupWindow::libraryPage);
    // A device page of non-zero width shows that the selector was laid out and is not an empty
    // placeholder.
    EXPECT_NE (page<juce::AudioDeviceSelectorComponent> (AppSetupWindow::devicePage).getWidth(), 0);
    EXPECT_NO_THROW (page<KeyMapSettingsPane> (AppSetupWindow::keymapPage));

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR (setup.getScreenBounds().getCentreX(), screen.getCentreX(), 2);

    // A size and page set before closing, so the close has something other than the defaults to
    // store.
    setup.setBounds (60, 70, 700, 560);
    tabs.setCurrentTabIndex (AppSetupWindow::miscPage);
    closeWindow();
    settle();
    EXPECT_EQ (window, nullptr);
    // The default of -1 tells "nothing stored" apart from page 0.
    EXPECT_EQ (globals->settings.getIntValue (SettingsKeys::appSetupWindowLastTab, -1), AppSetupWindow::miscPage);

    auto& reopened = openWindow();
    EXPECT_EQ (reopened.getTabs().getCurrentTabIndex(), AppSetupWindow::miscPage);
    EXPECT_EQ (reopened.getWidth(), 700);
    EXPECT_EQ (reopened.getHeight(), 560);
    closeWindow();

    // A stored page the window does not have gives the Library page, never a window without a page.
    for (const auto stored : { 4, 7, 1000, -2 })
    {
        globals->settings.setValue (SettingsKeys::appSetupWindowLastTab, stored);
        auto& opened = openWindow();
        EXPECT_EQ (opened.getTabs().getCurrentTabIndex(), AppSetupWindow::libraryPage) << stored;
        EXPECT_NE (opened.getTabs().getCurrentContentComponent(), nullptr) << stored;
        closeWindow();
    }

    // A stored -1, or a state that cannot be restored, gives the Library page, centred.
    globals->settings.setValue (SettingsKeys::appSetupWindowLastTab, -1);
    // A state that cannot be parsed must not move the window; it opens centred like a first run.
    globals->settings.setValue (SettingsKeys::appSetupWindowState, "not a window state");
    auto& fresh = openWindow();
    EXPECT_EQ (fresh.getTabs().getCurrentTabIndex(), AppSetupWindow::libraryPage);
    EXPECT_NEAR (fresh.getScreenBounds().getCentreX(), screen.getCentreX(), 2);
}

// A stored position far off the screen, or one that shows only a corner of the
// window (as after the screen layout changed), brings the window back onto the
// screen, its size kept.
TEST_F (AppSetupWindowFixture, StoredPositionOffTheScreenComesBackOnIt)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    // Three cases: entirely off the screen, with only 250 by 200 of the window on screen, and with
    // its top 400 above the work area.
    for (const auto& [name, topLeft] : { std::pair<const char*, juce::Point<int>> { "far off", { screen.getRight() + 3000, screen.getBottom() + 2000 } },
                                          { "a corner showing", { screen.getRight() - 250, screen.getBottom() - 200 } },
                                          { "above the screen", { 100, screen.getY() - 400 } } })
    {
        // The state is written as "x y width height", so only the position is at fault and the 700
        // by 560 size must survive.
        globals->settings.setValue (SettingsKeys::appSetupWindowState,
                                    juce::String (topLeft.x) + " " + juce::String (topLeft.y) + " 700 560");
        auto& setup = openWindow();
        EXPECT_TRUE (screen.contains (setup.getScreenBounds())) << name << ": " << setup.getScreenBounds().toString();
        EXPECT_EQ (setup.getWidth(), 700) << name;
        EXPECT_EQ (setup.getHeight(), 560) << name;
        closeWindow();
        settle();
    }
}

//==============================================================================
// The hint shows over an empty list; the buttons follow the selection; moving
// a folder down and up restores the order and keeps it selected; remove empties it.
TEST_F (AppSetupWindowFixture, LibraryPageListsAndReordersFolders)
{
    openWindow();
    auto& pane = libraryPage();
    auto& list = pane.getListBox();
    // Packs the four buttons into one string, add, remove, down, up, with '-' for a disabled
    // button. For example, "ard-" is the first row selected: it cannot move up.
    const auto enabled = [&pane]
    {
        return juce::String (pane.getAddButton().isEnabled() ? "a" : "-") + (pane.getRemoveButton().isEnabled() ? "r" : "-")
             + (pane.getDownButton().isEnabled() ? "d" : "-") + (pane.getUpButton().isEnabled() ? "u" : "-");
    };

    EXPECT_TRUE (pane.getHintLabel().isVisible());
    EXPECT_EQ (enabled(), "a---");

    pane.addFolders ({ libraryFolder ("one"), libraryFolder ("two"), libraryFolder ("three") });
    settle();
    EXPECT_FALSE (pane.getHintLabel().isVisible());
    EXPECT_EQ (list.getModel()->getNumRows(), 3);
    EXPECT_EQ (pane.getFolderPaths()[1], disk.getChildFile ("two").getFullPathName());
    // Adding leaves nothing selected, so only Add is enabled.
    EXPECT_EQ (enabled(), "a---");

    list.selectRow (0);
    EXPECT_EQ (enabled(), "ard-");
    list.selectRow (2);
    // The last row cannot move down; the middle row (the next check) can move either way.
    EXPECT_EQ (enabled(), "ar-u");
    list.selectRow (1);
    EXPECT_EQ (enabled(), "ardu");

    pane.getDownButton().triggerClick();
    settle();
    EXPECT_EQ (libraryPaths(), juce::StringArray ({ "one", "three", "two" }));
    // The selection follows the moved folder from row 1 to row 2, which disables Down.
    EXPECT_EQ (list.getSelectedRow(), 2);
    EXPECT_EQ (enabled(), "ar-u");

    pane.getUpButton().triggerClick();
    settle();
    EXPECT_EQ (libraryPaths(), juce::StringArray ({ "one", "two", "three" }));
    EXPECT_EQ (list.getSelectedRow(), 1);

    pane.getRemoveButton().triggerClick();
    settle();
    EXPECT_EQ (libraryPaths(), juce::StringArray ({ "one", "three" }));
    // Removing clears the selection, so every button but Add goes grey again.
    EXPECT_EQ (list.getNumSelectedRows(), 0);
    EXPECT_EQ (enabled(), "a---");

    // Row 0 is removed twice, which empties the two folders that remain.
    for (const auto row : { 0, 0 })
    {
        list.selectRow (row);
        pane.getRemoveButton().triggerClick();
        settle();
    }

    EXPECT_TRUE (libraryPaths().isEmpty());
    EXPECT_TRUE (pane.getHintLabel().isVisible());
    // The whole sequence must not raise a single message box.
    EXPECT_TRUE (boxMessages.isEmpty()) << boxMessages.joinIntoString ("\n");
}

//==============================================================================
// Drops: only existing folders are welcome; of two folders, one already in the
// library, the other is added and the refusal is shown in one warning box.
TEST_F (AppSetupWindowFixture, LibraryPageTakesDroppedFolders)
{
    openWindow();
    auto& pane = libraryPage();
    auto& list = pane.getListBox();
    // The folder inside lies within one, so it supplies the conflicting-folder case.
    const auto one = libraryFolder ("one"), two = libraryFolder ("two"), inside = libraryFolder ("one/inside");
    const auto file = disk.getChildFile ("take.wav");
    ASSERT_TRUE (file.replaceWithText ("not audio"));

    // Adding one directly makes the later drop of it a duplicate.
    ASSERT_TRUE (repository->addLibraryFolder (one, nullptr));
    settle();

    // A plain file, a missing path or a relative path spoils the whole drag.
    for (const auto& paths : { juce::StringArray { two.getFullPathName(), file.getFullPathName() },
                               juce::StringArray { disk.getChildFile ("missing").getFullPathName() },
                               juce::StringArray { "relative/folder" } })
    {
        // Every list contains at least one unacceptable path, and that alone must refuse the whole
        // drag.
        EXPECT_FALSE (list.isInterestedInFileDrag (paths)) << paths.joinIntoString (", ");
    }

    const juce::StringArray dropped { one.getFullPathName(), two.getFullPathName(), inside.getFullPathName() };
    ASSERT_TRUE (list.isInterestedInFileDrag (dropped));
    list.filesDropped (dropped, 10, 10);
    settle();

    // Of three dropped folders only two is new. One is a duplicate and inside conflicts with one;
    // both refusals share one box, one line each.
    EXPECT_EQ (libraryPaths(), juce::StringArray ({ "one", "two" }));
    ASSERT_EQ (boxMessages.size(), 1);
    EXPECT_EQ (boxMessages[0], "ERROR: The given folder already exists in the library.\n"
                               "The given folder conflicts with an existing folder in the library.");
    // The warning box is still open as the only modal component; TearDown dismisses it.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
}

//==============================================================================
// The add button opens a folder chooser; cancelling it changes nothing.
TEST_F (AppSetupWindowFixture, LibraryPageCancelledChooserAddsNothing)
{
    openWindow();
    auto& pane = libraryPage();
    auto* modal = juce::ModalComponentManager::getInstance();

    pane.getAddButton().triggerClick();
    // The chooser appears asynchronously, so the test waits up to three seconds for it.
    ASSERT_TRUE (wavebay::test::pumpUntil ([modal] { return modal->getNumModalComponents() > 0; }, 3000));

    auto* chooser = dynamic_cast<juce::FileChooserDialogBox*> (modal->getModalComponent (0));
    ASSERT_NE (chooser, nullptr);
    EXPECT_EQ (chooser->getName(), "Choose new library folders");

    // Result 0 stands for cancel.
    chooser->exitModalState (0);
    settle();
    EXPECT_TRUE (libraryPaths().isEmpty());
    EXPECT_TRUE (boxMessages.isEmpty());
}

// The folder chooser can outlive the setup window (as a program of its own it
// stays open while the window is closed): its answer then finds no pane and
// adds nothing, and nothing is touched that is gone.
TEST_F (AppSetupWindowFixture, LibraryPageChooserAnsweredAfterItsWindowClosed)
{
    openWindow();
    auto& pane = libraryPage();
    auto* modal = juce::ModalComponentManager::getInstance();

    pane.getAddButton().triggerClick();
    ASSERT_TRUE (wavebay::test::pumpUntil ([modal] { return modal->getNumModalComponents() > 0; }, 3000));
    // A SafePointer, so the checks that follow would notice if closing the window had also deleted
    // the chooser.
    juce::Component::SafePointer<juce::FileChooserDialogBox> chooser (dynamic_cast<juce::FileChooserDialogBox*> (modal->getModalComponent (0)));
    ASSERT_NE (chooser, nullptr);

    // The window goes first; then the chooser answers with a real folder.
    closeWindow();
    settle();
    ASSERT_EQ (window, nullptr);
    // The window is gone while the chooser is still alive: the order this test exists for.
    ASSERT_NE (chooser, nullptr);

    const auto folder = makeFolder (temp.getChildFile ("chosen after closing"));
    auto* browser = wavebay::test::findChild<juce::FileBrowserComponent> (*chooser);
    ASSERT_NE (browser, nullptr);
    // Setting the root to the folder makes it the chooser's selected file, which the next
    // assertion confirms.
    browser->setRoot (folder);
    settle();
    ASSERT_EQ (browser->getSelectedFile (0), folder) << "the chooser would answer with this folder";
    // Result 1 accepts the chosen folder.
    chooser->exitModalState (1);
    settle();

    // The pane that asked is gone, so the answer adds nothing to the repository.
    EXPECT_TRUE (libraryPaths().isEmpty());
    EXPECT_TRUE (boxMessages.isEmpty());
}

//==============================================================================
// Choosing a scheme recolours the open window at once and stores its index;
// the list options go to the model, which keeps them across runs.
TEST_F (AppSetupWindowFixture, MiscPageAppliesChoicesAtOnce)
{
    openWindow();
    auto& pane = page<MiscSettingsPane> (AppSetupWindow::miscPage);
    auto& box = pane.getColourSchemeBox();

    // Item ids are index plus one. Id 1 is scheme 0, and id 4 is scheme 3, "Light".
    EXPECT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItemText (3), "Light");
    EXPECT_EQ (box.getSelectedId(), 1);

    // Taken before switching, so the two schemes' backgrounds can be told apart.
    const auto darkBackground = window->findColour (juce::ResizableWindow::backgroundColourId);
    box.setSelectedId (4);
    settle();

    EXPECT_EQ (globals->lookAndFeel.getColourScheme(), 3);
    EXPECT_EQ (globals->settings.getIntValue (SettingsKeys::colourScheme, -1), 3);
    const auto lightBackground = globals->lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId);
    EXPECT_NE (lightBackground, darkBackground);
    // The open window and its tab already show the new background without being reopened.
    EXPECT_EQ (window->findColour (juce::ResizableWindow::backgroundColourId), lightBackground);
    EXPECT_EQ (window->getTabs().getTabBackgroundColour (0), lightBackground);

    // The toggles show the model's options and change them.
    struct Case { juce::ToggleButton& toggle; std::function<bool()> option; const char* text; };

    // Each case pairs a toggle with the model getter it controls and its label.
    for (const auto& c : { Case { pane.getShowUnsupportedToggle(), [this] { return model->getShowUnsupportedFiles(); }, "Show unsupported files" },
                           Case { pane.getRecurseToggle(), [this] { return model->getRecurseSubfolders(); }, "Automatically load items in subfolders" },
                           Case { pane.getMultiMonoToggle(), [this] { return model->getHandleMultiMono(); }, "Display a set of multimono files as a single item" } })
    {
        EXPECT_EQ (c.toggle.getButtonText(), c.text);
        const auto before = c.option();
        EXPECT_EQ (c.toggle.getToggleState(), before) << c.text;
        c.toggle.triggerClick();
        settle();
        // One click flips the model's option; the settle gives any queued update time to arrive.
        EXPECT_EQ (c.option(), ! before) << c.text;
        EXPECT_GT (c.toggle.getWidth(), 0);
        // The toggle must fit inside the pane, its label not cut off on the right.
        EXPECT_LE (c.toggle.getRight(), pane.getWidth());
    }

    // The choices survive a restart.
    destroyObjects();
    makeObjects();
    // After one click each in the loop, show-unsupported is on and multimono handling is off. The
    // reopened Misc page must show the same.
    EXPECT_TRUE (model->getShowUnsupportedFiles());
    EXPECT_FALSE (model->getHandleMultiMono());
    openWindow();
    EXPECT_EQ (page<MiscSettingsPane> (AppSetupWindow::miscPage).getMultiMonoToggle().getToggleState(), false);
}
