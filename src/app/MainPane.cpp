#include "app/MainPane.h"

#include "editor/WaveCutListPlayerPaneImpl.h"
#include "library/FileListPaneImpl.h"
#include "library/FolderTreePaneImpl.h"

#include "app/SettingsKeys.h"

MainPane::MainPane (AppGlobals& appGlobals, LibraryRepository& libraryRepository, FileListModel& model,
                    WaveCutListDocument& document, WaveCutListPlayer& wavePlayer, bool showMenuButton)
    : globals (appGlobals), fileListModel (model), player (wavePlayer)
{
    // The split bar is exactly its thickness; the dock's drawer starts open at the top.
    setItemLayout (1, getBarThickness(), getBarThickness(), getBarThickness());
    drawerDock.setDrawerDepth (defaultDrawerDepth);
    drawerDock.setDrawerOpen (true);
    setOpaque (true);

    folderTreePane = std::make_unique<FolderTreePaneImpl> (globals, libraryRepository, showMenuButton);
    // The tree reports its selection again whenever it is rebuilt (a folder made
    // or removed elsewhere): the list is listed anew only for another folder.
    folderTreePane->onFolderSelected = [this] (const juce::File& folder)
    {
        if (folder != fileListModel.getFolder())
            fileListModel.setFolder (folder);
    };

    fileListPane = std::make_unique<FileListPaneImpl> (globals, fileListModel);

    // A row chosen in the list goes to the player, which decides by its select mode.
    fileListPane->onSendToPlayer = [this] (const juce::Array<juce::File>& files, bool isExplicit)
    {
        player.selectAudioFiles (files, isExplicit);
    };

    if (fileListModel.getFolder() == juce::File())
        folderTreePane->notifyFolderSelection();

    playerPane = std::make_unique<WaveCutListPlayerPaneImpl> (globals, document, player);

    setItemLayout (0, juce::jmax (minimumFolderTreeWidth, folderTreePane->getPreferredMinimumWidth()), -1.0, minimumFolderTreeWidth);
    setItemLayout (2, 4, -1.0, defaultWidth - minimumFolderTreeWidth - getBarThickness());
    setLeftComponent (folderTreePane.get());
    setRightComponent (&drawerDock);
    setSize (defaultWidth, defaultHeight);

    drawerDock.setDrawerDepth (juce::jmax (drawerDock.getBarThickness(), juce::jmin (defaultDrawerDepth, drawerDock.getHeight())));
    drawerDock.setSide (DrawerDockLayoutComponent::top);
    drawerDock.setDrawerOpen (true);
    drawerDock.setMainComponent (fileListPane.get());
    drawerDock.setDrawerComponent (playerPane.get());
}

MainPane::~MainPane()
{
    globals.settings.setValue (SettingsKeys::folderTreePaneDepth, juce::jmax (0, getItemCurrentAbsoluteSize (0)));
    globals.settings.setValue (SettingsKeys::audioPlayerDrawerDepth, drawerDock.getDrawerDepth());

    drawerDock.setMainComponent (nullptr);
    drawerDock.setDrawerComponent (nullptr);
    setLeftComponent (nullptr);
    setRightComponent (nullptr);
}

juce::Array<juce::Component*> MainPane::getPanesInRoutingOrder() const
{
    return { folderTreePane.get(), fileListPane.get(), playerPane.get() };
}

void MainPane::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}
