/*
 * Creates the mixer window, owns its content pane and saves its placement when destroyed. open
 * builds the window, gives it a pane through setContent, restores or centres it and shows it.
 * Closing calls deleteWindow, which deletes the window and so runs the destructor, which stores
 * the state and then tears down the content in order.
 */
#include "editor/ChannelMixerWindowImpl.h"

#include "app/SettingsKeys.h"
#include "app/WindowPlacement.h"
#include "editor/ChannelMixerContentPane.h"

namespace
{
    // The smallest window that still shows a strip's buttons and some fader;
    // the largest is unlimited (JUCE's largest coordinate).
    constexpr int minimumWidth = 96;
    constexpr int minimumHeight = 200;
    constexpr int maximumSize = 0x3fffffff;
}

ChannelMixerWindowImpl::ChannelMixerWindowImpl (const juce::String& title, juce::Colour backgroundColour,
                                                int buttonsNeeded, AppGlobals& globals)
    : ChannelMixerWindow (title, backgroundColour, buttonsNeeded, true),
      appGlobals (globals)
{
}

ChannelMixerWindowImpl::~ChannelMixerWindowImpl()
{
    // The state is read while the window still has its place and size.
    appGlobals.settings.setValue (SettingsKeys::mixerWindowState, getWindowStateAsString());

    removeKeyListener (appGlobals.commandManager.getKeyMappings());
    // The window lets go of the non-owned content before that content is deleted, so it never
    // points at a freed component.
    clearContentComponent();
    content.reset();
}

ChannelMixerWindow* ChannelMixerWindowImpl::open (AppGlobals& appGlobals, ChannelMixerAudioSource* mixer)
{
    auto* window = new ChannelMixerWindowImpl ("Mixer", juce::Colours::white, juce::DocumentWindow::allButtons, appGlobals);

    window->setUsingNativeTitleBar (true);
    window->setResizable (true, true);
    window->setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);

    auto pane = std::make_unique<ChannelMixerContentPane> (mixer);
    // The pane gets its size first because setContentNonOwned, with its second argument true,
    // resizes the window to fit it, and centring then uses that size.
    pane->setSize (ChannelMixerContentPane::defaultWidth, ChannelMixerContentPane::defaultHeight);
    window->setContent (std::move (pane));

    const auto state = appGlobals.settings.getValue (SettingsKeys::mixerWindowState, {});

    if (! WindowPlacement::restoreWindowState (*window, state))
        window->centreWithSize (window->getWidth(), window->getHeight());

    window->addKeyListener (appGlobals.commandManager.getKeyMappings());
    window->setVisible (true);
    window->toFront (true);
    return window;
}

void ChannelMixerWindowImpl::setContent (std::unique_ptr<juce::Component> newContent)
{
    // The old content is detached before the move assignment deletes it.
    clearContentComponent();
    content = std::move (newContent);

    if (content != nullptr)
        setContentNonOwned (content.get(), true);
}

void ChannelMixerWindowImpl::deleteWindow()
{
    // After this, SafePointers to the window read null, and no member of this object may be
    // touched.
    delete this;
}

void ChannelMixerWindowImpl::closeButtonPressed()
{
    deleteWindow();
}
