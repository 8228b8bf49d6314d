#pragma once

#include "app/AppGlobals.h"
#include "app/MainPane.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/XFocusKeeper.h"

#include "app/AboutDialog.h"
#include "setup/AppSetupWindow.h"

/**
    The main window: the main pane as its content, the menu bar model, and the
    first command target, which carries out the window's own commands and
    routes the others to the pane that has the keyboard focus, else to the
    first pane that carries them. Remembers its position and size, and comes
    back where a display shows it.
*/
class MainWindowImpl final : public MainWindow,
                             public juce::MenuBarModel,
                             public juce::ApplicationCommandTarget
{
public:
    MainWindowImpl (const juce::String& title, AppGlobals& globals, LibraryRepository& libraryRepository,
                    FileListModel& fileListModel, WaveCutListDocument& document, WaveCutListPlayer& player);

    /** Stores "MainWindowState" and deletes the main pane. */
    ~MainWindowImpl() override;

    MainPane& getMainPane() noexcept { return *mainPane; }

    /** The open about box, or null. */
    AboutDialog* getAboutDialog() const noexcept { return aboutDialog.getComponent(); }

    /** The open setup window, or null. */
    AppSetupWindow* getSetupWindow() const noexcept { return setupWindow.getComponent(); }

    /** Told about every message box of the window itself just before it shows (e.g. by tests). */
    MessageBoxes::Hook onMessageBoxShown;

    //==============================================================================
    void destroyWindow() override;
    void closeButtonPressed() override;
    void lookAndFeelChanged() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int, int) override {}

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    /** The pane that has the keyboard focus or holds the component that has it. */
    CommandPane* focusedPane() const;

    template <typename Operation>
    bool routeToPanes (Operation&& operation);

    void showAllMenus (const InvocationInfo& info);

    /** Opens the manual with the desktop's opener; says in an error box when that fails. */
    void showManual();

    /** Opens the setup window, or brings the open one to the front, on the
        given page (-1 keeps the page it shows).
    */
    void showSetupWindow (int page);

    // Keeps the typed keys in this window's components while menus and dialogs come and go.
    XFocusKeeper focusKeeper;
    AppGlobals& globals;
    LibraryRepository& libraryRepository;
    FileListModel& fileListModel;
    std::unique_ptr<MainPane> mainPane;
    juce::Component::SafePointer<AppSetupWindow> setupWindow;
    juce::Component::SafePointer<AboutDialog> aboutDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowImpl)
};
