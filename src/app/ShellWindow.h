#pragma once

#include "AppGlobals.h"

/**
    The program's window until the library browser and editor panes move in:
    a plain resizable window whose close button goes through the quit flow.
    It owns itself; the application deletes it at shutdown.
*/
class ShellWindow final : public juce::DocumentWindow
{
public:
    ShellWindow (const juce::String& title, AppGlobals& globals);

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellWindow)
};
