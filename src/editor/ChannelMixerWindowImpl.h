#pragma once

#include "app/AppGlobals.h"
#include "editor/ChannelMixerWindow.h"
#include "playback/ChannelMixerAudioSource.h"

/**
    The mixer window: a document window that owns its content (the mixer's
    content pane) and stores its position and size under "MixerWindowState"
    when it goes. Message thread only.
*/
class ChannelMixerWindowImpl final : public ChannelMixerWindow
{
public:
    /** A window with these title-bar buttons (juce::DocumentWindow's flags),
        on the desktop at once, still hidden and empty.
    */
    ChannelMixerWindowImpl (const juce::String& title, juce::Colour backgroundColour, int buttonsNeeded,
                            AppGlobals& appGlobals);

    /** Stores the window state under "MixerWindowState", then deletes the content. */
    ~ChannelMixerWindowImpl() override;

    /**
        Opens the mixer window as the Mixer command does: titled "Mixer" on
        white, with all title-bar buttons and the native title bar, resizable
        from 96 x 200 pixels with a corner resizer, showing a mixer content
        pane of 800 x 320 pixels on the given mixer (which must outlive the
        window). Its place comes from "MixerWindowState"; when that is empty
        or not accepted, the window is centred. The command manager's key
        mappings work in it. The window is made visible and brought to the
        front with the keyboard focus. It deletes itself when closed; hold it
        by a SafePointer.
    */
    static ChannelMixerWindow* open (AppGlobals& appGlobals, ChannelMixerAudioSource* mixer);

    /** Shows the component, which the window keeps and deletes, resizing the
        window to fit it.
    */
    void setContent (std::unique_ptr<juce::Component> newContent);

    /** The content given to setContent, or null. */
    juce::Component* getContent() const noexcept { return content.get(); }

    void deleteWindow() override;
    void closeButtonPressed() override;

private:
    AppGlobals& appGlobals;
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelMixerWindowImpl)
};
