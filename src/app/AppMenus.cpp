/*
 * Builds the application's menus from one static table of command IDs, in which the value 0 marks
 * a separator. Single menus and the all-in-one popup both go through createMenu, which fills a
 * PopupMenu with addItems, so the two views always show the same items in the same order. The File
 * menu's items depend on the platform at compile time. On macOS, createMacApplicationMenuItems
 * supplies About... and Setup... instead.
 */
#include "app/AppMenus.h"

namespace
{
    using AppMenus::separator;

    void addItems (juce::PopupMenu& menu, const std::vector<juce::CommandID>& items,
                   juce::ApplicationCommandManager& commandManager)
    {
        for (const auto id : items)
        {
            // Each 0 in a list becomes a separator, so no command can use ID 0.
            if (id == separator)
                menu.addSeparator();
            else
                menu.addCommandItem (&commandManager, id);
        }
    }
}

const std::vector<AppMenus::MenuDescription>& AppMenus::getMenus()
{
    namespace ids = AppCommands;

    // On macOS, About... and Setup... sit in the application menu; elsewhere
    // the File menu is the only way to them.
   #if JUCE_MAC
    const std::vector<juce::CommandID> fileItems { ids::manual, separator, ids::exitApplication };
   #else
    const std::vector<juce::CommandID> fileItems { ids::setup, separator, ids::manual, ids::about, separator, ids::exitApplication };
   #endif

    // The table is a function-local static, built on the first call and shared by every later
    // call. fileItems is only read during that first build.
    static const std::vector<MenuDescription> menus {
        { "File", fileItems },
        { "Edit", { ids::refresh, separator,
                    ids::cut, ids::copy, ids::paste, ids::deleteSelection, ids::rename, separator,
                    ids::createSubfolder, separator,
                    ids::copyFileSystemPath, ids::revealLocation, separator,
                    ids::playback } },
        { "View", { ids::showFilterBar, ids::showRenameBar } },
        { "Wave Editor", { ids::save, ids::saveAs, separator,
                           ids::undo, ids::redo, separator,
                           ids::pick, ids::mute, ids::timePreservedTrim, ids::normalize, separator,
                           ids::zoomOutHorizontally, ids::zoomInHorizontally, ids::zoomOutVertically, ids::zoomInVertically, separator,
                           ids::playStop, ids::rewind, ids::goToEnd, ids::loop, separator,
                           ids::selectModeInactive, ids::selectModeClickToLoad, ids::selectModeClickToPlay, separator,
                           ids::mixer } },
    };

    return menus;
}

juce::StringArray AppMenus::getMenuBarNames()
{
    juce::StringArray names;

    for (const auto& menu : getMenus())
        names.add (menu.name);

    return names;
}

juce::PopupMenu AppMenus::createMenu (int menuIndex, juce::ApplicationCommandManager& commandManager)
{
    juce::PopupMenu menu;
    const auto& menus = getMenus();

    // Negative indexes and indexes at or past the number of menus are rejected. For example, with
    // four menus, index 4 gives an empty menu rather than an out-of-range read.
    if (juce::isPositiveAndBelow (menuIndex, static_cast<int> (menus.size())))
        addItems (menu, menus[static_cast<size_t> (menuIndex)].items, commandManager);

    return menu;
}

juce::PopupMenu AppMenus::createAllMenusAsPopup (juce::ApplicationCommandManager& commandManager)
{
    juce::PopupMenu all;
    const auto& menus = getMenus();

    for (size_t i = 0; i < menus.size(); ++i)
        all.addSubMenu (menus[i].name, createMenu (static_cast<int> (i), commandManager));

    return all;
}

juce::PopupMenu AppMenus::createMacApplicationMenuItems (juce::ApplicationCommandManager& commandManager)
{
    juce::PopupMenu menu;
    // The list is passed inline, and separator is handled by addItems exactly as in the table.
    addItems (menu, { AppCommands::about, separator, AppCommands::setup }, commandManager);
    return menu;
}
