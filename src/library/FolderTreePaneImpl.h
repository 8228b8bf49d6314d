#pragma once

#include "AppGlobals.h"
#include "FolderTreePane.h"
#include "FolderTreeView.h"
#include "LibraryRepository.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** The strip at the top of the folder tree that shows the program's name. */
class LogoHeaderPane final : public juce::Component
{
public:
    /** The strip's height in the pane; the preferred width is taken at it. */
    static constexpr int logoHeight = 32;

    LogoHeaderPane();

    /** The logo's width at the strip's height. */
    int getPreferredWidth() const noexcept { return preferredWidth; }

    /** True when the look and feel's window background is dark. */
    bool isDarkScheme() const noexcept { return darkScheme; }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;

private:
    juce::Font logoFont() const;

    int preferredWidth = 0;
    bool darkScheme = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoHeaderPane)
};

//==============================================================================
/** The strip below the logo with the add button and, where asked for, the menu button. */
class MenuHeaderPane final : public juce::Component
{
public:
    /** The buttons trigger "Setup Library..." and "Show Menu" through the command manager. */
    MenuHeaderPane (juce::ApplicationCommandManager& commandManager, bool showMenuButton);

    juce::DrawableButton& getAddButton() noexcept  { return addButton; }
    juce::DrawableButton& getMenuButton() noexcept { return menuButton; }

    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void updateIcons();

    juce::DrawableButton menuButton { "menu", juce::DrawableButton::ImageStretched };
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageStretched };
    bool menuButtonShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuHeaderPane)
};

//==============================================================================
/**
    The folder tree pane: the two header strips, the tree built from the
    library repository (rebuilt on each of its change broadcasts), and a hint
    shown while the library is empty.

    Restores the tree's openness, selection and scroll position from the
    settings ("FolderTreePaneState") as it is constructed and stores them as
    it is destroyed. Message thread only.
*/
class FolderTreePaneImpl final : public FolderTreePane,
                                 public juce::ChangeBroadcaster,
                                 public juce::ChangeListener
{
public:
    /** The hint shown while the library has no folders. */
    static constexpr const char* hintText =
        "To add library folders, open the Library page in the Setup Window using the [+] button above.";

    /** showMenuButton shows the menu button (command "Show Menu") beside the add button. */
    FolderTreePaneImpl (AppGlobals& globals, LibraryRepository& repository, bool showMenuButton);

    /** Stores the tree's state in the settings. */
    ~FolderTreePaneImpl() override;

    int getPreferredMinimumWidth() const override;
    void notifyFolderSelection() override;
    bool getPaneCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override;
    bool performPaneCommand (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

    /** The folder the commands act on: the context menu's folder, else the
        selected one; an empty File when there is none.
    */
    juce::File getTargetFolder() const;

    /** Called with every message box just before the pane shows it, e.g. for
        logging what the user was told.
    */
    std::function<void (const juce::MessageBoxOptions& options)> onMessageBoxShown;

    FolderTreeView& getTreeView() noexcept          { return treeView; }
    juce::Label& getHintLabel() noexcept            { return hintLabel; }
    MenuHeaderPane& getMenuHeader() noexcept        { return menuHeader; }
    LogoHeaderPane& getLogoHeader() noexcept        { return logoHeader; }

    /** Why a copy or move of source into destination is refused, or an empty
        string when it is allowed.
    */
    static juce::String checkCopyOrMove (const juce::File& source, const juce::File& destination);

    /** True when newName may name a file or folder: not empty, and none of the nine characters " < > | : * ? \\ /. */
    static bool isValidNewName (const juce::String& newName);

    /** The first of "new folder", "new folder (2)", "new folder (3)" ... that does not exist in parent. */
    static juce::File nonexistentNewFolder (const juce::File& parent);

private:
    void rebuildTree();
    void reportSelection (FolderTreeViewItem* item);
    void showContextMenu (FolderTreeViewItem* item);
    void showWarning (const juce::String& message);
    void showMessageBox (const juce::MessageBoxOptions& options, std::function<void (int)> callback);

    void cutOrCopy (const juce::File& target, bool cut);
    void paste (const juce::File& destination);

    /** True when the destination of a paste or drop still exists; otherwise
        tells the user and rescans the library.
    */
    bool isStillOnDisk (const juce::File& destination);

    /** What a paste or a drop did: the sources moved away, the targets that
        now exist, and one line for every source that did not arrive.
    */
    struct TransferOutcome
    {
        juce::Array<juce::File> moved, created;
        juce::StringArray failures;
    };

    /** Moves or copies each source into the destination under its own name. */
    static TransferOutcome transferInto (const juce::File& destination, const juce::Array<juce::File>& sources, bool move);

    /** Announces what arrived, hides the wait cursor and reports what did not. */
    void finishTransfer (const TransferOutcome& outcome);
    void askToDelete (const juce::File& target);
    void deleteFolder (const juce::File& target, const juce::File& folderToSelect, bool moveToTrash);
    void startRename (const juce::File& target);
    void renameItem (FolderTreeViewItem& item, const juce::String& newName);
    void createSubfolder (const juce::File& parent);
    void copyDroppedFiles (const juce::File& destination, const juce::StringArray& paths);

    AppGlobals& globals;
    LibraryRepository& repository;
    LogoHeaderPane logoHeader;
    MenuHeaderPane menuHeader;
    FolderTreeView treeView;
    juce::Label hintLabel;
    bool outgoingDragRunning = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FolderTreePaneImpl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderTreePaneImpl)
};
