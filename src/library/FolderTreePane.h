#pragma once

#include "app/CommandPane.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The left-hand pane of the main window: a logo strip, a strip with the add
    button, and the tree of every library folder with its subfolders.

    Selecting a folder reports it through onFolderSelected. The pane carries
    the folder commands (delete, rename, new subfolder, copy path, reveal)
    through the CommandPane interface. Message thread only.
*/
class FolderTreePane : public juce::Component,
                       public CommandPane
{
public:
    ~FolderTreePane() override = default;

    /** Called with the selected folder, or with a default-constructed File
        when no folder is selected.
    */
    std::function<void (const juce::File& folder)> onFolderSelected;

    /** The logo's width at its height in the logo strip; the main window keeps
        the pane at least this wide.
    */
    virtual int getPreferredMinimumWidth() const = 0;

    /** Calls onFolderSelected (when set) with the folder the commands act on,
        or with an empty File when there is none.
    */
    virtual void notifyFolderSelection() = 0;
};
