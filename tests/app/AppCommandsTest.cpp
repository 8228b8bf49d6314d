#include "app/AppCommands.h"
#include "app/AppMenus.h"
#include "app/AppStatePersistence.h"
#include "app/SettingsKeys.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

using wavebay::test::TemporaryFolder;
using AppCommands::Handler;
using juce::KeyPress;
using juce::ModifierKeys;

namespace
{
    // The command table written out by hand, independent of the program's own copy.
    struct ExpectedCommand
    {
        int id;
        const char* shortName;
        const char* description;
        const char* category;
        bool hidden;
        std::vector<KeyPress> keys;
        std::vector<Handler> handlers;
    };

    KeyPress keyOf (int keyCode, int modifiers)
    {
        return KeyPress (keyCode, ModifierKeys (modifiers), 0);
    }

    std::vector<ExpectedCommand> expectedCommands()
    {
        constexpr int none = ModifierKeys::noModifiers;
        constexpr int cmd = ModifierKeys::commandModifier;
        constexpr int alt = ModifierKeys::altModifier;
        constexpr int ctrl = ModifierKeys::ctrlModifier;
        constexpr int shift = ModifierKeys::shiftModifier;

        const std::vector<Handler> window { Handler::mainWindow };
        const std::vector<Handler> threePanes { Handler::folderTreePane, Handler::fileListPane, Handler::playerPane };
        const std::vector<Handler> treeAndList { Handler::folderTreePane, Handler::fileListPane };
        const std::vector<Handler> tree { Handler::folderTreePane };
        const std::vector<Handler> list { Handler::fileListPane };
        const std::vector<Handler> player { Handler::playerPane };

        return {
            { 1, "Setup...", "setup", "File", false, {}, window },
            { 2, "Setup Library...", "setup library", "File", true, {}, window },
            { 3, "About...", "about the application", "File", false, {}, window },
            { 4, "Manual...", "manual", "File", false, {}, window },
            { 5, "Exit", "exit the application", "File", false, { keyOf (KeyPress::F4Key, alt) }, window },
            { 6, "Show Menu", "show menu", "File", true, {}, window },
            { 7, "Refresh", "refresh", "Edit", false, { keyOf (KeyPress::F5Key, none) }, window },
            { 8, "Cut", "cut", "Edit", false, { keyOf ('x', cmd) }, threePanes },
            { 9, "Copy", "copy", "Edit", false, { keyOf ('c', cmd), keyOf (KeyPress::insertKey, cmd) }, threePanes },
            { 10, "Paste", "paste", "Edit", false, { keyOf ('v', cmd), keyOf (KeyPress::insertKey, shift) }, threePanes },
            { 11, "Delete", "delete", "Edit", false, { keyOf (KeyPress::deleteKey, none), keyOf (KeyPress::backspaceKey, none) }, threePanes },
            { 12, "Rename", "rename the selected item", "Edit", false, { keyOf (KeyPress::F2Key, none) }, treeAndList },
            { 13, "Create new subfolder", "create a new subfolder", "Edit", false, {}, tree },
            { 14, "Copy file system path", "copy the filesystem path of the selected item", "Edit", false, {}, treeAndList },
            { 15, "Reveal the location", "reveal the location of the selected item", "Edit", false, {}, treeAndList },
            { 16, "Playback", "send selected item to audio player", "Edit", false, {}, list },
            { 17, "Show filter bar", "show the filter bar", "View", false, {}, list },
            { 18, "Show rename bar", "show the rename bar", "View", false, {}, list },
            { 19, "Save", "save", "Wave Editor", false, { keyOf ('s', cmd) }, player },
            { 20, "Save as", "save as", "Wave Editor", false, {}, player },
            { 21, "Undo", "undo", "Wave Editor", false, { keyOf ('z', cmd) }, player },
            { 22, "Redo", "redo", "Wave Editor", false, { keyOf ('y', cmd) }, player },
            { 23, "Pick", "pick", "Wave Editor", false, {}, player },
            { 24, "Mute", "mute", "Wave Editor", false, {}, player },
            { 25, "Time preserved trim", "time preserved trim", "Wave Editor", false, {}, player },
            { 26, "Fadein", "fade in", "Wave Editor", false, {}, player },
            { 27, "Fadeout", "fade out", "Wave Editor", false, {}, player },
            { 28, "Normalize", "normalize", "Wave Editor", false, {}, player },
            { 29, "Zoom out horizontally", "zoom out horizontally", "Wave Editor", false, { keyOf (64, cmd) }, player },
            { 30, "Zoom in horizontally", "zoom in horizontally", "Wave Editor", false, { keyOf ('[', cmd) }, player },
            { 31, "Zoom out vertically", "zoom out vertically", "Wave Editor", false, { keyOf (KeyPress::downKey, ctrl) }, player },
            { 32, "Zoom in vertically", "zoom in vertically", "Wave Editor", false, { keyOf (KeyPress::upKey, ctrl) }, player },
            { 33, "Rewind", "rewind", "Wave Editor", false, { keyOf ('w', none) }, player },
            { 34, "Go to end", "go to end", "Wave Editor", false, {}, player },
            { 35, "Play/Stop", "play/stop", "Wave Editor", false, { keyOf (KeyPress::spaceKey, none) }, player },
            { 36, "Loop", "loop", "Wave Editor", false, {}, player },
            { 37, "Select Mode: Inactive", "select mode: inactive", "Wave Editor", false, {}, player },
            { 38, "Select Mode: Click to load", "select mode: click to load", "Wave Editor", false, {}, player },
            { 39, "Select Mode: Click to play", "select mode: click to play", "Wave Editor", false, {}, player },
            { 40, "Mixer", "mixer", "Wave Editor", false, {}, player },
        };
    }

    // A separator in the expected menu contents.
    constexpr int sep = 0;

    struct ExpectedMenu
    {
        const char* name;
        std::vector<int> items;
    };

    std::vector<ExpectedMenu> expectedMenus()
    {
        return {
           #if JUCE_MAC
            { "File", { 4, sep, 5 } },
           #else
            // Setup..., Manual..., About..., Exit: About and Setup are reachable without a key of their own.
            { "File", { 1, sep, 4, 3, sep, 5 } },
           #endif
            { "Edit", { 7, sep, 8, 9, 10, 11, 12, sep, 13, sep, 14, 15, sep, 16 } },
            { "View", { 17, 18 } },
            { "Wave Editor", { 19, 20, sep, 21, 22, sep, 23, 24, 25, 28, sep, 29, 30, 31, 32, sep,
                               35, 33, 34, 36, sep, 37, 38, 39, sep, 40 } },
        };
    }

    // A command target that registers every command with its static info, as the main window does.
    struct AllCommandsTarget final : public juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray (AppCommands::getAllCommandIds()); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override { AppCommands::getAppCommandInfo (id, info); }
        bool perform (const InvocationInfo&) override { return true; }
    };

    // A command manager with every command registered and the target as first target.
    struct RegisteredCommands
    {
        RegisteredCommands()
        {
            manager.registerAllCommandsForTarget (&target);
            manager.setFirstCommandTarget (&target);
        }

        ~RegisteredCommands() { manager.setFirstCommandTarget (nullptr); }

        AllCommandsTarget target;
        juce::ApplicationCommandManager manager;
    };

    // The key presses as sorted descriptions, so that sets compare regardless of order.
    // Character keys compare without case, as KeyPress does ("R" read back from XML is 'r').
    std::vector<juce::String> describe (const juce::Array<KeyPress>& keys)
    {
        std::vector<juce::String> result;

        for (const auto& key : keys)
        {
            auto code = key.getKeyCode();

            if (code < 256)
                code = static_cast<int> (juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (code)));

            result.push_back (juce::String (code) + "/" + juce::String (key.getModifiers().getRawFlags()));
        }

        std::sort (result.begin(), result.end());
        return result;
    }

    std::vector<juce::String> describe (const std::vector<KeyPress>& keys)
    {
        return describe (juce::Array<KeyPress> (keys.data(), static_cast<int> (keys.size())));
    }

    // Every command's key presses in a mapping set.
    std::vector<std::vector<juce::String>> allKeys (const juce::KeyPressMappingSet& mappings)
    {
        std::vector<std::vector<juce::String>> result;

        for (int id = 1; id <= 40; ++id)
            result.push_back (describe (mappings.getKeyPressesAssignedToCommand (id)));

        return result;
    }

    // The items of a popup menu: command IDs, 0 for separators.
    std::vector<int> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<int> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back (it.getItem().isSeparator ? sep : it.getItem().itemID);

        return items;
    }
}

// Every command's registered info (names, category, flags, default keys) is exactly the table's.
TEST (AppCommands, RegisteredInfoMatchesTheTable)
{
    RegisteredCommands commands;

    for (const auto& expected : expectedCommands())
    {
        SCOPED_TRACE (juce::String ("command ") + juce::String (expected.id));
        const auto* info = commands.manager.getCommandForID (expected.id);
        ASSERT_NE (info, nullptr);

        EXPECT_EQ (info->commandID, expected.id);
        EXPECT_EQ (info->shortName, juce::String (expected.shortName));
        EXPECT_EQ (info->description, juce::String (expected.description));
        EXPECT_EQ (info->categoryName, juce::String (expected.category));
        EXPECT_EQ (info->flags, expected.hidden ? juce::ApplicationCommandInfo::hiddenFromKeyEditor : 0);

        ASSERT_EQ (info->defaultKeypresses.size(), static_cast<int> (expected.keys.size()));

        for (size_t k = 0; k < expected.keys.size(); ++k)
        {
            const auto& actual = info->defaultKeypresses.getReference (static_cast<int> (k));
            EXPECT_EQ (actual.getKeyCode(), expected.keys[k].getKeyCode()) << "key " << k;
            EXPECT_EQ (actual.getModifiers().getRawFlags(), expected.keys[k].getModifiers().getRawFlags()) << "key " << k;
        }
    }
}

// The IDs are 1 to 40 in order; all are registered, under the four categories in menu order.
TEST (AppCommands, AllFortyIdsAreRegisteredInOrder)
{
    juce::Array<juce::CommandID> oneToForty;

    for (int id = 1; id <= 40; ++id)
        oneToForty.add (id);

    EXPECT_EQ (AppCommands::getAllCommandIds(), oneToForty);
    EXPECT_EQ (AppCommands::numCommands, 40);
    EXPECT_EQ (static_cast<int> (AppCommands::getCommandTable().size()), 40);

    RegisteredCommands commands;
    EXPECT_EQ (commands.manager.getNumCommands(), 40);
    EXPECT_EQ (commands.manager.getCommandCategories(), juce::StringArray ({ "File", "Edit", "View", "Wave Editor" }));

    // The names of the enum stand for the right numbers.
    EXPECT_EQ (AppCommands::showMenu, 6);
    EXPECT_EQ (AppCommands::deleteSelection, 11);
    EXPECT_EQ (AppCommands::fadeIn, 26);
    EXPECT_EQ (AppCommands::playStop, 35);
    EXPECT_EQ (AppCommands::mixer, 40);
}

// IDs outside 1 to 40 are not ours: their info is left alone and nobody handles them.
TEST (AppCommands, UnknownIdsAreLeftAlone)
{
    for (const int id : { 0, -1, 41, 0x1001, std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (id);
        juce::ApplicationCommandInfo info (id);
        info.setInfo ("Theirs", "theirs", "Other", juce::ApplicationCommandInfo::isTicked);
        AppCommands::getAppCommandInfo (id, info);

        EXPECT_EQ (info.shortName, "Theirs");
        EXPECT_EQ (info.categoryName, "Other");
        EXPECT_EQ (info.flags, juce::ApplicationCommandInfo::isTicked);
        EXPECT_TRUE (info.defaultKeypresses.isEmpty());
        EXPECT_FALSE (AppCommands::isAppCommand (id));
        EXPECT_EQ (AppCommands::findCommand (id), nullptr);
        EXPECT_EQ (AppCommands::getHandlers (id), 0u);
        EXPECT_FALSE (AppCommands::routeCommand (id, Handler::playerPane).has_value());
        EXPECT_FALSE (AppCommands::routeCommand (id, std::nullopt).has_value());
    }
}

// Each command is carried out by exactly the objects of the table's handler column.
TEST (AppCommands, HandlersMatchTheTable)
{
    const Handler all[] { Handler::mainWindow, Handler::folderTreePane, Handler::fileListPane, Handler::playerPane };

    for (const auto& expected : expectedCommands())
    {
        SCOPED_TRACE (juce::String ("command ") + juce::String (expected.id));

        for (const auto handler : all)
        {
            const bool listed = std::find (expected.handlers.begin(), expected.handlers.end(), handler) != expected.handlers.end();
            EXPECT_EQ (AppCommands::isHandledBy (expected.id, handler), listed) << "handler " << static_cast<int> (handler);
        }
    }

    const std::vector<Handler> fallback (std::begin (AppCommands::fallbackPaneOrder), std::end (AppCommands::fallbackPaneOrder));
    EXPECT_EQ (fallback, (std::vector<Handler> { Handler::folderTreePane, Handler::fileListPane, Handler::playerPane }));
}

// A shared command goes to the focused pane when that pane carries it, else to the first pane of the fallback order.
TEST (AppCommands, RoutingFollowsFocusThenFallbackOrder)
{
    using std::nullopt;

    struct Case
    {
        int id;
        std::optional<Handler> focus;
        std::optional<Handler> expected;
    };

    const Case cases[] {
        // Copy acts where the user is working.
        { 9, Handler::fileListPane, Handler::fileListPane },
        { 9, Handler::folderTreePane, Handler::folderTreePane },
        { 9, Handler::playerPane, Handler::playerPane },
        // Without focus in a pane, the folder tree takes the shared commands.
        { 9, nullopt, Handler::folderTreePane },
        { 11, Handler::mainWindow, Handler::folderTreePane },
        // The focused pane does not carry the command: the fallback order decides.
        { 12, Handler::playerPane, Handler::folderTreePane },
        { 13, Handler::fileListPane, Handler::folderTreePane },
        { 16, Handler::folderTreePane, Handler::fileListPane },
        { 19, Handler::fileListPane, Handler::playerPane },
        { 14, Handler::fileListPane, Handler::fileListPane },
        // The main window keeps its own commands whatever has the focus.
        { 1, Handler::playerPane, Handler::mainWindow },
        { 6, nullopt, Handler::mainWindow },
        { 7, Handler::fileListPane, Handler::mainWindow },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("command ") + juce::String (c.id) + " focus "
                      + (c.focus ? juce::String (static_cast<int> (*c.focus)) : juce::String ("none")));
        EXPECT_EQ (AppCommands::routeCommand (c.id, c.focus), c.expected);
    }
}

// Without focus in any pane: the folder tree takes 8 to 15, the file list 16 to 18, the player the rest.
TEST (AppCommands, UnfocusedCommandsGoToTheirFallbackPane)
{
    for (int id = 8; id <= 40; ++id)
    {
        const auto expected = id <= 15 ? Handler::folderTreePane
                                       : id <= 18 ? Handler::fileListPane
                                                  : Handler::playerPane;
        EXPECT_EQ (AppCommands::routeCommand (id, std::nullopt), expected) << "command " << id;
    }
}

// The menu bar's names, and each menu's items and separators, in order.
TEST (AppMenus, MenusListTheirCommandsInOrder)
{
    const auto expected = expectedMenus();
    const auto& menus = AppMenus::getMenus();
    ASSERT_EQ (menus.size(), expected.size());
    EXPECT_EQ (AppMenus::getMenuBarNames(), juce::StringArray ({ "File", "Edit", "View", "Wave Editor" }));

    RegisteredCommands commands;

    for (size_t m = 0; m < expected.size(); ++m)
    {
        SCOPED_TRACE (expected[m].name);
        EXPECT_STREQ (menus[m].name, expected[m].name);
        EXPECT_EQ (std::vector<int> (menus[m].items.begin(), menus[m].items.end()), expected[m].items);

        // The popup menu holds command items with the commands' short names, enabled by the target.
        const auto popup = AppMenus::createMenu (static_cast<int> (m), commands.manager);
        EXPECT_EQ (itemsOf (popup), expected[m].items);

        for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
                continue;

            EXPECT_EQ (item.text, commands.manager.getNameOfCommand (item.itemID));
            EXPECT_EQ (item.commandManager, &commands.manager);
            EXPECT_TRUE (item.isEnabled) << item.text;
        }
    }

    // An index past the bar gives an empty menu.
    EXPECT_EQ (AppMenus::createMenu (4, commands.manager).getNumItems(), 0);
    EXPECT_EQ (AppMenus::createMenu (-1, commands.manager).getNumItems(), 0);
}

// Show Menu's popup holds the four menus as sub-menus, in order, with the same items.
TEST (AppMenus, AllMenusPopupHoldsEveryMenuAsSubMenu)
{
    RegisteredCommands commands;
    const auto expected = expectedMenus();
    const auto popup = AppMenus::createAllMenusAsPopup (commands.manager);

    size_t index = 0;

    for (juce::PopupMenu::MenuItemIterator it (popup); it.next(); ++index)
    {
        ASSERT_LT (index, expected.size());
        const auto& item = it.getItem();
        EXPECT_EQ (item.text, juce::String (expected[index].name));
        ASSERT_NE (item.subMenu, nullptr) << item.text;
        EXPECT_EQ (itemsOf (*item.subMenu), expected[index].items) << item.text;
    }

    EXPECT_EQ (index, expected.size());
}

// The macOS application menu extras: About..., a separator, Setup...
TEST (AppMenus, MacApplicationMenuItems)
{
    RegisteredCommands commands;
    EXPECT_EQ (itemsOf (AppMenus::createMacApplicationMenuItems (commands.manager)), (std::vector<int> { 3, sep, 1 }));
}

// After changes, resetting to the defaults gives exactly the table's keys, each key mapped to its one command.
TEST (AppCommands, ResetToDefaultsGivesTheTableKeys)
{
    RegisteredCommands commands;
    auto& mappings = *commands.manager.getKeyMappings();

    mappings.clearAllKeyPresses (9);
    mappings.addKeyPress (23, keyOf ('p', ModifierKeys::commandModifier));
    mappings.addKeyPress (40, keyOf (KeyPress::F5Key, ModifierKeys::noModifiers));
    mappings.resetToDefaultMappings();

    for (const auto& expected : expectedCommands())
    {
        SCOPED_TRACE (juce::String ("command ") + juce::String (expected.id));
        EXPECT_EQ (describe (mappings.getKeyPressesAssignedToCommand (expected.id)), describe (expected.keys));

        for (const auto& key : expected.keys)
            EXPECT_EQ (mappings.findCommandForKeyPress (key), expected.id) << key.getTextDescription();
    }

    // On Linux the command modifier is Ctrl: Ctrl+C copies, Ctrl+Insert too.
#if JUCE_LINUX
    EXPECT_EQ (mappings.findCommandForKeyPress (keyOf ('c', ModifierKeys::ctrlModifier)), AppCommands::copy);
    EXPECT_EQ (mappings.findCommandForKeyPress (keyOf (KeyPress::insertKey, ModifierKeys::ctrlModifier)), AppCommands::copy);
    EXPECT_EQ (mappings.findCommandForKeyPress (keyOf (KeyPress::insertKey, ModifierKeys::shiftModifier)), AppCommands::paste);
#endif
}

// A changed mapping is stored as the difference only, and restores over the defaults to the same mapping in the next run.
TEST (AppCommands, ChangedMappingsAreStoredAsDifferencesAndRestored)
{
    TemporaryFolder temp;
    const auto settingsFile = temp.getChildFile ("settings.xml");
    std::vector<std::vector<juce::String>> changedKeys;

    {
        AppGlobals globals (settingsFile);
        AllCommandsTarget target;
        globals.commandManager.registerAllCommandsForTarget (&target);
        auto& mappings = *globals.commandManager.getKeyMappings();

        // One key added to Rename, and Refresh's F5 taken away.
        mappings.addKeyPress (AppCommands::rename, keyOf ('r', ModifierKeys::commandModifier | ModifierKeys::shiftModifier));
        mappings.removeKeyPress (AppCommands::refresh, 0);
        changedKeys = allKeys (mappings);
        AppStatePersistence::storeKeyMappings (globals);

        const auto stored = globals.settings.getXmlValue (SettingsKeys::keyMappingSet);
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->getTagName(), "KEYMAPPINGS");
        EXPECT_TRUE (stored->getBoolAttribute ("basedOnDefaults", false));
        ASSERT_EQ (stored->getNumChildElements(), 2) << stored->toString();

        int added = 0, removed = 0;

        for (const auto* entry : stored->getChildIterator())
        {
            const auto id = entry->getStringAttribute ("commandId").getHexValue32();

            if (entry->hasTagName ("MAPPING"))
            {
                ++added;
                EXPECT_EQ (id, AppCommands::rename);
            }
            else if (entry->hasTagName ("UNMAPPING"))
            {
                ++removed;
                EXPECT_EQ (id, AppCommands::refresh);
            }
        }

        EXPECT_EQ (added, 1);
        EXPECT_EQ (removed, 1);
    }

    // The next run registers the commands, resets to the defaults and applies the stored differences.
    AppGlobals next (settingsFile);
    AllCommandsTarget target;
    next.commandManager.registerAllCommandsForTarget (&target);
    auto& mappings = *next.commandManager.getKeyMappings();
    mappings.resetToDefaultMappings();

    const auto stored = next.settings.getXmlValue (SettingsKeys::keyMappingSet);
    ASSERT_NE (stored, nullptr);
    ASSERT_TRUE (mappings.restoreFromXml (*stored));
    EXPECT_EQ (allKeys (mappings), changedKeys);
    EXPECT_TRUE (mappings.getKeyPressesAssignedToCommand (AppCommands::refresh).isEmpty());
    EXPECT_EQ (mappings.getKeyPressesAssignedToCommand (AppCommands::rename).size(), 2);
}

// After resetting to the defaults the stored element holds no mapping entries.
TEST (AppCommands, DefaultMappingsAreStoredWithoutEntries)
{
    TemporaryFolder temp;
    AppGlobals globals (temp.getChildFile ("settings.xml"));
    AllCommandsTarget target;
    globals.commandManager.registerAllCommandsForTarget (&target);
    auto& mappings = *globals.commandManager.getKeyMappings();

    mappings.addKeyPress (AppCommands::mixer, keyOf ('m', ModifierKeys::commandModifier));
    mappings.clearAllKeyPresses (AppCommands::playStop);
    AppStatePersistence::storeKeyMappings (globals);
    auto stored = globals.settings.getXmlValue (SettingsKeys::keyMappingSet);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getNumChildElements(), 2) << stored->toString();

    mappings.resetToDefaultMappings();
    AppStatePersistence::storeKeyMappings (globals);
    stored = globals.settings.getXmlValue (SettingsKeys::keyMappingSet);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getTagName(), "KEYMAPPINGS");
    EXPECT_TRUE (stored->getBoolAttribute ("basedOnDefaults", false));
    EXPECT_EQ (stored->getNumChildElements(), 0) << stored->toString();
}
