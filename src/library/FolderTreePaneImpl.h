#pragma once

#include "app/AppGlobals.h"
#include "library/FileTransfer.h"
#include "library/FolderTreePane.h"
#include "library/FolderTreeView.h"
#include "library/LibraryRepository.h"
#include "library/LogoHeaderPane.h"
#include "library/MenuHeaderPane.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

    /** Tells the user what a paste or drop reported, and lets the tree catch
        up with the disk when it asks for that.
    */
    void showTransferOutcome (const FileTransfer::Outcome& outcome);
    void askToDelete (const juce::File& target);
    void deleteFolder (const juce::File& target, const juce::File& folderToSelect, bool moveToTrash);
    void startRename (const juce::File& target);
    void renameItem (FolderTreeViewItem& item, const juce::String& newName);
    void createSubfolder (const juce::File& parent);
    void copyDroppedFiles (const juce::File& destination, const juce::StringArray& paths);

    AppGlobals& globals;
    LibraryRepository& repository;
    FileTransfer fileTransfer;
    LogoHeaderPane logoHeader;
    MenuHeaderPane menuHeader;
    FolderTreeView treeView;
    juce::Label hintLabel;
    bool outgoingDragRunning = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FolderTreePaneImpl)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderTreePaneImpl)
};
