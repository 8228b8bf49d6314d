#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    What each pane of the main window offers the main window's command routing:
    the dynamic state of the commands it carries, and carrying them out.
    Message thread only.
*/
class CommandPane
{
public:
    virtual ~CommandPane() = default;

    /** When the pane carries the command, sets its dynamic flags (at least
        isDisabled, and isTicked for toggles) and returns true; otherwise false.
    */
    virtual bool getPaneCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) = 0;

    /** When the pane carries the command, carries it out and returns true. */
    virtual bool performPaneCommand (const juce::ApplicationCommandTarget::InvocationInfo& info) = 0;
};

/**
    The place of a pane whose subsystem has not landed yet: it fills its area
    and carries no command.
*/
class EmptyPane final : public juce::Component,
                        public CommandPane
{
public:
    explicit EmptyPane (const juce::String& paneName) { setName (paneName); setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    }

    bool getPaneCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override       { return false; }
    bool performPaneCommand (const juce::ApplicationCommandTarget::InvocationInfo&) override { return false; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmptyPane)
};
