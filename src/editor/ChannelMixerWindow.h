#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The channel mixer's window, which the player pane opens with its Mixer
    command and holds only by a weak reference (a SafePointer). The window
    deletes itself when its close button is pressed; the player pane deletes
    an open one through deleteWindow when it goes itself.
    Message thread only.
*/
class ChannelMixerWindow : public juce::DocumentWindow
{
public:
    using juce::DocumentWindow::DocumentWindow;

    /** Deletes the window; nothing may use it afterwards. */
    virtual void deleteWindow() = 0;
};
