#pragma once

#include "app/AppGlobals.h"
#include "app/AppInstanceLock.h"
#include "library/FileListModel.h"
#include "library/FolderMonitor.h"
#include "library/LibraryRepository.h"
#include "app/QuitSignalWatcher.h"
#include "app/XEventQueueWatcher.h"
#include "app/MainWindow.h"
#include "edit/WaveCutListDocument.h"
#include "playback/WaveCutListPlayer.h"

#include <memory>

/**
    The application object: builds the shared objects, the models and the main
    window at start-up, tears them down in reverse at shutdown, persists the key
    mappings and the audio device state as they change, and answers the
    system's request to quit. Message thread only.
*/
class WbyApplication final : public juce::JUCEApplication,
                             private juce::ChangeListener
{
public:
    WbyApplication();

    /** The per-user folder of the settings and thumbnail cache files. */
    static juce::File getSettingsFolder();

    static constexpr const char* settingsFileName = "settings.xml";
    static constexpr const char* thumbnailsFileName = "thumbnails.dat";

    //==============================================================================
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void memoryWarningReceived() override;
    bool backButtonPressed() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void restoreKeyMappings();

    std::unique_ptr<AppInstanceLock> instanceLock;
    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
    std::unique_ptr<XEventQueueWatcher> xEventQueueWatcher;
    std::unique_ptr<AppGlobals> appGlobals;
    std::unique_ptr<LibraryRepository> libraryRepository;
    std::unique_ptr<FileListModel> fileListModel;
    std::unique_ptr<FolderMonitor> folderMonitor;
    std::unique_ptr<WaveCutListDocument> document;
    std::unique_ptr<WaveCutListPlayer> player;
    bool quitQuestionOpen = false;
    juce::Component::SafePointer<MainWindow> mainWindow;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WbyApplication)
};
