#pragma once

#include "app/AppGlobals.h"
#include "app/CommandPane.h"
#include "app/DrawerDockLayoutComponent.h"
#include "library/FileListModel.h"
#include "library/FileListPane.h"
#include "library/FolderTreePane.h"
#include "app/HorizontalSplitLayoutComponent.h"
#include "library/LibraryRepository.h"
#include "edit/WaveCutListDocument.h"
#include "editor/WaveCutListPlayerPane.h"
#include "playback/WaveCutListPlayer.h"

/**
    The main window's content: the folder tree on the left; on the right the
    player in a drawer at the top and the file list below it. Remembers the
    folder tree's width and the drawer's depth in the settings as it goes.
    Message thread only.
*/
class MainPane final : public HorizontalSplitLayoutComponent
{
public:
    /** The content's size at the first start. */
    static constexpr int defaultWidth = 1280, defaultHeight = 960;

    /** The folder tree column's narrowest and first width, and the drawer's first depth. */
    static constexpr int minimumFolderTreeWidth = 200, defaultDrawerDepth = 200;

    MainPane (AppGlobals& globals, LibraryRepository& libraryRepository, FileListModel& fileListModel,
              WaveCutListDocument& document, WaveCutListPlayer& player, bool showMenuButton);

    /** Stores "FolderTreePaneDepth" and "AudioPlayerDrawerDepth". */
    ~MainPane() override;

    FolderTreePane& getFolderTreePane() noexcept { return *folderTreePane; }
    FileListPane& getFileListPane() noexcept     { return *fileListPane; }
    WaveCutListPlayerPane& getPlayerPane() noexcept { return *playerPane; }

    /** The three panes in routing order: folder tree, file list, player. */
    juce::Array<juce::Component*> getPanesInRoutingOrder() const;

    DrawerDockLayoutComponent& getDrawerDock() noexcept { return drawerDock; }

    void paint (juce::Graphics& g) override;

private:
    AppGlobals& globals;
    FileListModel& fileListModel;
    WaveCutListPlayer& player;
    std::unique_ptr<FolderTreePane> folderTreePane;
    std::unique_ptr<FileListPane> fileListPane;
    std::unique_ptr<WaveCutListPlayerPane> playerPane;
    DrawerDockLayoutComponent drawerDock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainPane)
};
