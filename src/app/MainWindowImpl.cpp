/*
 * Implements the main window, which shows a MainPane as content and restores the window placement,
 * the folder tree's width and the drawer's depth from the settings. The window is the command
 * manager's first target: perform handles the application-level commands itself and routes every
 * other command, as getCommandInfo routes its info, to the panes. The pane holding keyboard focus
 * is asked first, then the folder tree, file list and player in that order. The window state is
 * saved when the window is destroyed.
 */
#include "app/MainWindowImpl.h"

#include "app/AboutDialog.h"
#include "app/AppCommands.h"
#include "app/AppMenus.h"
#include "app/ChildProcesses.h"
#include "app/MessageBoxes.h"
#include "setup/AppSetupWindow.h"
#include "app/SettingsKeys.h"
#include "app/WindowPlacement.h"

namespace
{
    // The item height of the menu shown by "Show Menu".
    constexpr int menuItemHeight = 32;

    juce::File manualPage()
    {
        // The README next to the program when run from a build, else the installed copy.
        const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

        // Walks up from the executable's folder, checking each folder for a README.md; the loop
        // stops when a folder is its own parent, so the root itself is not checked.
        for (auto folder = executable.getParentDirectory(); folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
            if (folder.getChildFile ("README.md").existsAsFile())
                return folder.getChildFile ("README.md");

        // An executable in <prefix>/bin gives a README.md under <prefix>/share/doc, which may not
        // exist; showManual checks for that.
        return executable.getParentDirectory().getSiblingFile ("share/doc/varnix-wavebay/README.md");
    }
}

MainWindowImpl::MainWindowImpl (const juce::String& title, AppGlobals& appGlobals, LibraryRepository& repository,
                                FileListModel& model, WaveCutListDocument& document, WaveCutListPlayer& player)
    : MainWindow (title, juce::Colours::white, juce::DocumentWindow::allButtons, true),
      globals (appGlobals), libraryRepository (repository), fileListModel (model)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);

    // Without a system menu bar on this platform, the menus are reached from the folder tree's menu button.
    mainPane = std::make_unique<MainPane> (globals, libraryRepository, fileListModel, document, player, true);
    // true sizes the window to fit the pane's own size, which centreWithSize then uses when no
    // saved state is restored.
    setContentNonOwned (mainPane.get(), true);

    auto& commands = globals.commandManager;
    setApplicationCommandManagerToWatch (&commands);
    commands.registerAllCommandsForTarget (this);
    commands.setFirstCommandTarget (this);
    addKeyListener (commands.getKeyMappings());

    const auto state = globals.settings.getValue (SettingsKeys::mainWindowState, {});

    if (! WindowPlacement::restoreWindowState (*this, state))
        centreWithSize (getWidth(), getHeight());

    // A missing setting yields -1 and leaves the layout's own sizes; setItemPosition (1, x) puts
    // the bar at x, making the folder tree x pixels wide as far as its limits allow.
    if (const auto treeWidth = globals.settings.getIntValue (SettingsKeys::folderTreePaneDepth, -1); treeWidth >= 0)
        mainPane->setItemPosition (1, treeWidth);

    if (const auto drawerDepth = globals.settings.getIntValue (SettingsKeys::audioPlayerDrawerDepth, -1); drawerDepth >= 0)
        mainPane->getDrawerDock().setDrawerDepth (drawerDepth);

    lookAndFeelChanged();
    setVisible (true);
}

MainWindowImpl::~MainWindowImpl()
{
    // The setup window is deleted outright and the about dialog closed, so neither stays open
    // after the main window.
    if (auto* window = setupWindow.getComponent())
        delete window;

    if (auto* dialog = aboutDialog.getComponent())
        dialog->close();

    // Saved here; the MainPane's own destructor stores the tree width and drawer depth when it is
    // reset below.
    globals.settings.setValue (SettingsKeys::mainWindowState, getWindowStateAsString());

    auto& commands = globals.commandManager;
    removeKeyListener (commands.getKeyMappings());

    // Cleared only while this window is still the first target, so a target set since then is
    // kept.
    if (commands.getFirstCommandTarget (0) == this)
        commands.setFirstCommandTarget (nullptr);

    setApplicationCommandManagerToWatch (nullptr);
    // The content is not owned, so it is detached before the pane is deleted.
    clearContentComponent();
    mainPane.reset();
}

void MainWindowImpl::destroyWindow()
{
    delete this;
}

void MainWindowImpl::closeButtonPressed()
{
    // Closing is left to the application's quit path; the window is not deleted here.
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void MainWindowImpl::lookAndFeelChanged()
{
    MainWindow::lookAndFeelChanged();
    // The window's own colour is set from the look and feel, so its background follows a theme
    // change.
    setColour (juce::ResizableWindow::backgroundColourId,
               getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

//==============================================================================
juce::StringArray MainWindowImpl::getMenuBarNames()
{
    return AppMenus::getMenuBarNames();
}

juce::PopupMenu MainWindowImpl::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    return AppMenus::createMenu (topLevelMenuIndex, globals.commandManager);
}

void MainWindowImpl::showSetupWindow (int page)
{
    // Created once and then reused; later calls bring the same window to the front.
    if (setupWindow == nullptr)
        setupWindow = new AppSetupWindow (getName() + " - Setup", globals, libraryRepository, fileListModel);

    // A negative page, as the setup command passes, leaves the tab that was showing.
    if (page >= 0)
        setupWindow->getTabs().setCurrentTabIndex (page);

    setupWindow->toFront (true);
}

void MainWindowImpl::showManual()
{
    const auto page = manualPage();
    // The error callback holds a SafePointer and does nothing if the window has been deleted by
    // the time it runs.
    const juce::Component::SafePointer<MainWindowImpl> safeThis (this);
    const auto showError = [safeThis] (const juce::String& reason)
    {
        if (safeThis != nullptr)
            MessageBoxes::showAsync (MessageBoxes::errorOptions ("The manual cannot be shown.\n" + reason), safeThis,
                                     safeThis->onMessageBoxShown);
    };

    if (! page.existsAsFile())
    {
        showError ("It is missing: " + page.getFullPathName().quoted() + ".");
        return;
    }

    ChildProcesses::openWithDesktop (page.getFullPathName(), showError);
}

void MainWindowImpl::showAllMenus (const InvocationInfo& info)
{
    auto options = juce::PopupMenu::Options().withStandardItemHeight (menuItemHeight);

    // Anchored to the component that invoked the command, such as the menu button, when there is
    // one.
    if (info.originatingComponent != nullptr)
        options = options.withTargetComponent (info.originatingComponent);

    AppMenus::createAllMenusAsPopup (globals.commandManager).showMenuAsync (options);
}

//==============================================================================
juce::ApplicationCommandTarget* MainWindowImpl::getNextCommandTarget()
{
    return juce::JUCEApplication::getInstance();
}

void MainWindowImpl::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray (AppCommands::getAllCommandIds());
}

CommandPane* MainWindowImpl::focusedPane() const
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || mainPane == nullptr)
        return nullptr;

    // The first pane that is or contains the focused component decides; this yields nullptr if
    // that pane is not a CommandPane.
    for (auto* pane : mainPane->getPanesInRoutingOrder())
        if (pane == focused || pane->isParentOf (focused))
            return dynamic_cast<CommandPane*> (pane);

    return nullptr;
}

template <typename Operation>
bool MainWindowImpl::routeToPanes (Operation&& operation)
{
    if (mainPane == nullptr)
        return false;

    // The pane where the user works first, then the panes in their fixed order.
    if (auto* pane = focusedPane(); pane != nullptr && operation (*pane))
        return true;

    // A focused pane that declined is asked again here, since it is also in this list.
    for (auto* component : mainPane->getPanesInRoutingOrder())
        if (auto* pane = dynamic_cast<CommandPane*> (component); pane != nullptr && operation (*pane))
            return true;

    return false;
}

void MainWindowImpl::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    AppCommands::getAppCommandInfo (commandID, result);
    // The application-level info is filled first, and a pane that knows the command may then
    // change it; whether any pane answers is not used.
    routeToPanes ([&] (CommandPane& pane) { return pane.getPaneCommandInfo (commandID, result); });
}

bool MainWindowImpl::perform (const InvocationInfo& info)
{
    switch (info.commandID)
    {
        case AppCommands::setup:
            showSetupWindow (-1);
            return true;

        case AppCommands::setupLibrary:
            showSetupWindow (AppSetupWindow::libraryPage);
            return true;

        case AppCommands::about:
            // Any open about dialog is closed first, so aboutDialog tracks only the newest one.
            if (auto* dialog = aboutDialog.getComponent())
                dialog->close();

            aboutDialog = AboutDialog::showAsync (this);
            return true;

        case AppCommands::manual:
            showManual();
            return true;

        case AppCommands::exitApplication:
            closeButtonPressed();
            return true;

        case AppCommands::showMenu:
            showAllMenus (info);
            return true;

        case AppCommands::refresh:
            libraryRepository.rescan();
            fileListModel.refresh();
            return true;

        default:
            // Returns false when no pane performs the command.
            return routeToPanes ([&info] (CommandPane& pane) { return pane.performPaneCommand (info); });
    }
}
