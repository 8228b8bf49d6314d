#pragma once

#include "app/AppCommands.h"

#include <vector>

/**
    The content of the main window's menu bar: the menus, in order, and the
    command items and separators of each. Every item is a command item, so
    its text, key press and enabled and ticked state come from the command
    manager. On Linux there is no system menu bar: the whole bar is offered
    as one popup menu with a sub-menu per menu (the "Show Menu" command).
*/
namespace AppMenus
{
    /** Stands for a separator in a menu's item list (no command has ID 0). */
    inline constexpr juce::CommandID separator = 0;

    /** One menu of the bar: its name and its items top to bottom. */
    struct MenuDescription
    {
        const char* name;
        std::vector<juce::CommandID> items;
    };

    /** The menus of the bar, left to right. Outside macOS the File menu also
        holds Setup... and About..., which macOS keeps in its application menu.
    */
    const std::vector<MenuDescription>& getMenus();

    /** The menu names, left to right, as MenuBarModel::getMenuBarNames() gives them. */
    juce::StringArray getMenuBarNames();

    /** Fills a popup menu with the items of the menu at the given index
        (command items and separators); an index out of range gives an empty
        menu. Commands that are not registered with the manager are left out.
    */
    juce::PopupMenu createMenu (int menuIndex, juce::ApplicationCommandManager& commandManager);

    /** Every menu of the bar as a sub-menu, in order, named as in the bar. */
    juce::PopupMenu createAllMenusAsPopup (juce::ApplicationCommandManager& commandManager);

    /** The items put at the top of the macOS application menu: About...,
        a separator, Setup...
    */
    juce::PopupMenu createMacApplicationMenuItems (juce::ApplicationCommandManager& commandManager);
}
