#pragma once

#include "app/AppGlobals.h"
#include "library/FileListModel.h"
#include "library/LibraryRepository.h"

/**
    The setup window: the library folders, the key mappings, the audio device
    and the display options on four tabs. Every change takes effect at once on
    the object that owns the data; the window keeps only its position and the
    page last shown. Deletes itself when its close button is pressed.
*/
class AppSetupWindow final : public juce::DocumentWindow
{
public:
    /** The pages in tab order. */
    enum Page
    {
        libraryPage = 0,
        keymapPage,
        devicePage,
        miscPage
    };

    AppSetupWindow (const juce::String& title, AppGlobals& globals, LibraryRepository& libraryRepository,
                    FileListModel& fileListModel);

    /** Stores "AppSetupWindowState" and "AppSetupWindowLastTab". */
    ~AppSetupWindow() override;

    /** The pages, for switching between them. */
    juce::TabbedComponent& getTabs() noexcept { return tabs; }

    void closeButtonPressed() override;
    void lookAndFeelChanged() override;

private:
    AppGlobals& appGlobals;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppSetupWindow)
};
