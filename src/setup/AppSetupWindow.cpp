/*
 * Builds the setup window's four tabbed pages, each editing state owned by other objects, and
 * shows the window. Its placement and last page are restored from the settings at construction and
 * written back by the destructor. closeButtonPressed deletes the window. lookAndFeelChanged keeps
 * the window and every tab on the look-and-feel's background colour.
 */
#include "setup/AppSetupWindow.h"

#include "setup/KeyMapSettingsPane.h"
#include "setup/LibraryRepositorySettingsPane.h"
#include "setup/MiscSettingsPane.h"
#include "app/SettingsKeys.h"
#include "app/WindowPlacement.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
    // setContentNonOwned fits the window around this size, and centreWithSize reuses it when no
    // placement is restored.
    constexpr int pageWidth = 640;
    constexpr int pageHeight = 480;

    std::unique_ptr<juce::Component> createDevicePage (juce::AudioDeviceManager& deviceManager)
    {
        // No inputs, one stereo output pair, no MIDI; the advanced options stay in view.
        return std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 0, 2, 2, false, false, true, false);
    }
}

AppSetupWindow::AppSetupWindow (const juce::String& title, AppGlobals& globals, LibraryRepository& libraryRepository,
                                FileListModel& fileListModel)
    : juce::DocumentWindow (title,
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::closeButton, true),
      appGlobals (globals)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);

    const auto tabColour = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    auto addPage = [this, &tabColour] (const juce::String& name, std::unique_ptr<juce::Component> page)
    {
        // The tabs own each page (true); -1 appends it, so the order of addPage calls gives the
        // Page enum's order.
        tabs.addTab (name, tabColour, page.release(), true, -1);
    };

    addPage ("Library", std::make_unique<LibraryRepositorySettingsPane> (libraryRepository));
    addPage ("Keymap", std::make_unique<KeyMapSettingsPane> (*appGlobals.commandManager.getKeyMappings()));
    addPage ("Device", createDevicePage (appGlobals.audioDeviceManager));
    addPage ("Misc.", std::make_unique<MiscSettingsPane> (appGlobals, fileListModel));

    tabs.setSize (pageWidth, pageHeight);
    setContentNonOwned (&tabs, true);

    const auto state = appGlobals.settings.getValue (SettingsKeys::appSetupWindowState, {});

    // When restoreWindowState reports failure, the window keeps its content-fitted size, centred.
    if (! WindowPlacement::restoreWindowState (*this, state))
        centreWithSize (getWidth(), getHeight());

    // A stored page that this window does not have (a settings file edited by
    // hand, or one from another version) would open the window on no page.
    if (const auto lastTab = appGlobals.settings.getIntValue (SettingsKeys::appSetupWindowLastTab, -1);
        juce::isPositiveAndBelow (lastTab, tabs.getNumTabs()))
        tabs.setCurrentTabIndex (lastTab, false);

    // Gives the window and the already added tabs the current colours once, before the window
    // shows.
    lookAndFeelChanged();
    // Removed again in the destructor.
    addKeyListener (appGlobals.commandManager.getKeyMappings());
    setVisible (true);
}

AppSetupWindow::~AppSetupWindow()
{
    // Saved while the window and tabs still hold their state.
    appGlobals.settings.setValue (SettingsKeys::appSetupWindowState, getWindowStateAsString());
    appGlobals.settings.setValue (SettingsKeys::appSetupWindowLastTab, tabs.getCurrentTabIndex());

    removeKeyListener (appGlobals.commandManager.getKeyMappings());
    // The content is detached before the tabs delete the pages they own.
    clearContentComponent();
    tabs.clearTabs();
}

void AppSetupWindow::closeButtonPressed()
{
    // The destructor saves the state; the window must not be used after this.
    delete this;
}

void AppSetupWindow::lookAndFeelChanged()
{
    juce::DocumentWindow::lookAndFeelChanged();

    const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    setColour (juce::ResizableWindow::backgroundColourId, background);

    // Only tabs whose colour differs are changed.
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (tabs.getTabBackgroundColour (i) != background)
            tabs.setTabBackgroundColour (i, background);

    repaint();
}
