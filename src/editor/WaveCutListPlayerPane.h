#pragma once

#include "app/CommandPane.h"
#include "edit/WaveCutList.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The wave editor's face in the main window's drawer: the toolbars, a status
    row with the title, volume, cursor and selection times, and the waveform
    view with its ruler, channel labels and zoom handles. It binds the
    document and the player to the view and carries the editor's commands.
    Message thread only.
*/
class WaveCutListPlayerPane : public juce::Component,
                              public CommandPane
{
public:
    ~WaveCutListPlayerPane() override = default;

    /** For the commands the pane carries: sets their flags and returns true. */
    virtual bool getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) = 0;

    /** Carries out a command of the pane and returns true; false for others. */
    virtual bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) = 0;

    /** The play cursor, in frames of the document: where Paste inserts. */
    virtual juce::int64 getCursorPosition() const = 0;

    /** The selection, in frames of the document. */
    virtual WaveRange64 getSelectedRange() const = 0;

    bool getPaneCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override { return getCommandInfo (id, info); }
    bool performPaneCommand (const juce::ApplicationCommandTarget::InvocationInfo& info) override { return perform (info); }
};

/**
    A time as typed into the pane's fields, in seconds: "s", "m:s" or
    "h:m:s", where hours and minutes are whole numbers (their leading
    digits) and seconds may have a fraction. A leading ":" or "." stands for
    a 0 before it; text that is not a number counts as 0 and a negative part
    as 0. The result is always finite and at most maximumTypedSeconds, so an
    overflowing number (1e300, forty digits) gives a time the player can take.
*/
double parseTimeText (const juce::String& text);

/** The largest time parseTimeText gives: about 31 years. */
inline constexpr double maximumTypedSeconds = 1.0e9;
