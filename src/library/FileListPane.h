#pragma once

#include "app/CommandPane.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The file list of the main window: the rows of the file list model in a
    table, with the filter bar and the rename bar above it. Carries the file
    commands through the CommandPane interface. Message thread only.
*/
class FileListPane : public juce::Component,
                     public CommandPane
{
public:
    ~FileListPane() override = default;

    /** Called with a row's files when the row should go to the player:
        isExplicit is false for a plain selection, true for a double click,
        Return or the "Playback" command.
    */
    std::function<void (const juce::Array<juce::File>& files, bool isExplicit)> onSendToPlayer;
};
