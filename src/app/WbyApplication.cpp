#include "app/WbyApplication.h"

#include "formats/AppAudioFormats.h"
#include "app/AppStatePersistence.h"
#include "app/ChildProcesses.h"
#include "edit/WaveTempFiles.h"
#include "app/XEventQueueWatcher.h"
#include "library/FileListModelImpl.h"
#include "library/LibraryRepositoryImpl.h"
#include "app/MainWindowImpl.h"
#include "app/SettingsKeys.h"
#include "edit/WaveCutListDocumentImpl.h"
#include "playback/WaveCutListPlayerImpl.h"

#include <iostream>

namespace
{
    bool hasDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    void explainMissingDisplay()
    {
        std::cerr << "Varnix Wavebay needs a graphical display, and none was found"
                     " (DISPLAY is not set or the X server cannot be reached).\n"
                     "Start it from a desktop session, or try it headless under Xvfb:\n"
                     "    xvfb-run -a varnix-wavebay\n";
    }
}

WbyApplication::WbyApplication() = default;

juce::File WbyApplication::getSettingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Olmo")
        .getChildFile ("Varnix Wavebay");
}

const juce::String WbyApplication::getApplicationName()     { return "Varnix Wavebay"; }
const juce::String WbyApplication::getApplicationVersion()  { return "1.0.0.11"; }

// One copy per user is enforced by AppInstanceLock in initialise(): JUCE's own
// check would lock a single file shared by every user of the machine.
bool WbyApplication::moreThanOneInstanceAllowed()           { return true; }

void WbyApplication::anotherInstanceStarted (const juce::String&) {}
void WbyApplication::memoryWarningReceived() {}
bool WbyApplication::backButtonPressed()                    { return false; }

void WbyApplication::initialise (const juce::String&)
{
    if (! hasDisplay())
    {
        explainMissingDisplay();
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // 1. The settings folder; a failure leaves every setting at its default.
    const auto settingsFolder = getSettingsFolder();
    settingsFolder.createDirectory();

    instanceLock = std::make_unique<AppInstanceLock> (settingsFolder);

    if (instanceLock->isHeldElsewhere())
    {
        quit();
        return;
    }

    // What an earlier run that crashed left of its temporary copies goes, but
    // only while this run holds the user's lock: no other copy can be using it.
    if (instanceLock->isHeld())
        removeLeftoverTempFiles();

    // 2. The shared objects, with whatever the settings file holds.
    appGlobals = std::make_unique<AppGlobals> (settingsFolder.getChildFile (settingsFileName));
    auto& globals = *appGlobals;

    // 3. Audio formats, in the order they are tried.
    registerAppAudioFormats (globals.formatManager);

    // 4. Waveform thumbnails of earlier runs.
    globals.waveformSummaries.load (settingsFolder.getChildFile (thumbnailsFileName));

    // 5. The audio device: no inputs, two outputs, the saved choice if it still
    //    opens, else the default device. Without a device the program runs silent.
    {
        const auto savedState = globals.settings.getXmlValue (SettingsKeys::deviceState);
        globals.audioDeviceManager.initialise (0, 2, savedState.get(), true);
    }

    // 6.
    globals.audioDeviceManager.addChangeListener (this);

    // 7. Look and feel.
    juce::LookAndFeel::setDefaultLookAndFeel (&globals.lookAndFeel);
    globals.lookAndFeel.setColourScheme (AppLookAndFeel::schemeFromSetting (globals.settings.getValue (SettingsKeys::colourScheme)));
    tooltipWindow.setOpaque (false);

    // 8. The library, as it was saved.
    libraryRepository = std::make_unique<LibraryRepositoryImpl> (globals);

    // 9. The file list model, with its background reader.
    fileListModel = std::make_unique<FileListModelImpl> (globals);

    // The folder tree and the file list follow what other programs do on disk.
    folderMonitor = std::make_unique<FolderMonitor> (globals.notificationCenter, *libraryRepository, *fileListModel);

    // 10. The editor's document, which follows the notification centre.
    document = std::make_unique<WaveCutListDocumentImpl> (globals);

    // 11. The player, which becomes the audio device's callback.
    player = std::make_unique<WaveCutListPlayerImpl> (globals, *document);

    // 12. The main window, which registers the commands.
    mainWindow = new MainWindowImpl (getApplicationName(), globals, *libraryRepository, *fileListModel, *document, *player);

    // 13. Key mappings: defaults of the registered commands, then the saved differences.
    restoreKeyMappings();

    // A session's log-out or a terminal's Ctrl+C quits the way the window's close button does.
    quitSignalWatcher = std::make_unique<QuitSignalWatcher> ([this] { systemRequestedQuit(); });
    xEventQueueWatcher = std::make_unique<XEventQueueWatcher>();

    // Children the program starts, its own or JUCE's (a file chooser's helper), are never left as zombies.
    ChildProcesses::watchForgottenChildren();
}

void WbyApplication::restoreKeyMappings()
{
    auto* mappings = appGlobals->commandManager.getKeyMappings();

    if (mappings == nullptr)
        return;

    mappings->resetToDefaultMappings();

    if (const auto saved = appGlobals->settings.getXmlValue (SettingsKeys::keyMappingSet))
        mappings->restoreFromXml (*saved);

    mappings->addChangeListener (this);
}

void WbyApplication::shutdown()
{
    if (appGlobals == nullptr)
        return;

    auto& globals = *appGlobals;
    xEventQueueWatcher.reset();
    quitSignalWatcher.reset();

    // Nothing from the disk is announced while the rest goes.
    folderMonitor.reset();

    if (auto* mappings = globals.commandManager.getKeyMappings())
        mappings->removeChangeListener (this);

    if (mainWindow != nullptr)
        mainWindow->destroyWindow();

    player.reset();
    document.reset();
    fileListModel.reset();
    libraryRepository.reset();

    globals.audioDeviceManager.removeChangeListener (this);
    globals.audioDeviceManager.closeAudioDevice();

    globals.waveformSummaries.save (getSettingsFolder().getChildFile (thumbnailsFileName));

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    appGlobals.reset();
    instanceLock.reset();
}

void WbyApplication::systemRequestedQuit()
{
    if (document == nullptr)
    {
        quit();
        return;
    }

    // While the question about unsaved changes is open, further requests
    // (a second click on the close button, a signal) wait for its answer.
    if (quitQuestionOpen)
        return;

    quitQuestionOpen = true;

    document->saveModifiedIfNeededAsync ([this] (WaveCutListDocument::SaveResult result)
    {
        quitQuestionOpen = false;

        if (result == WaveCutListDocument::savedOk)
            juce::MessageManager::callAsync ([] { juce::JUCEApplicationBase::quit(); });
    });
}

void WbyApplication::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (appGlobals == nullptr)
        return;

    if (source == appGlobals->commandManager.getKeyMappings())
        AppStatePersistence::storeKeyMappings (*appGlobals);
    else if (source == &appGlobals->audioDeviceManager)
        AppStatePersistence::storeDeviceState (*appGlobals);
}
