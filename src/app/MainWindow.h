#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The program's main window. It owns itself; the application deletes it at
    shutdown through destroyWindow(). Message thread only.
*/
class MainWindow : public juce::DocumentWindow
{
public:
    using juce::DocumentWindow::DocumentWindow;

    /** Deletes the window. */
    virtual void destroyWindow() = 0;
};
