/*
 * Builds the table of the forty commands and the lookups on it: findCommand indexes the table by
 * ID offset, and getAppCommandInfo, getHandlers, isHandledBy and routeCommand all go through
 * findCommand. The table is built once, on first use, in a function-local static, and its entries
 * must stay in ID order with no gaps because lookups index into it instead of searching. Each
 * entry's handlers field is a bitmask of Handler bits, which routeCommand tests in a fixed order:
 * main window first, then the focused pane, then the fallback panes.
 */
#include "app/AppCommands.h"

namespace
{
    using AppCommands::CommandDescription;
    using AppCommands::Handler;
    using AppCommands::HandlerSet;
    using juce::KeyPress;
    using juce::ModifierKeys;

    // One-bit handler sets for building each entry's mask: folderTree is bit 1 (value 2), fileList
    // value 4, player value 8, so folderTree | fileList is 6.
    constexpr HandlerSet mainWindow = AppCommands::handlerBit (Handler::mainWindow);
    constexpr HandlerSet folderTree = AppCommands::handlerBit (Handler::folderTreePane);
    constexpr HandlerSet fileList = AppCommands::handlerBit (Handler::fileListPane);
    constexpr HandlerSet player = AppCommands::handlerBit (Handler::playerPane);

    // Plain int modifier flags; key() wraps them in ModifierKeys when building a default key
    // press.
    constexpr int none = ModifierKeys::noModifiers;
    constexpr int command = ModifierKeys::commandModifier;
    constexpr int alt = ModifierKeys::altModifier;
    constexpr int ctrl = ModifierKeys::ctrlModifier;
    constexpr int shift = ModifierKeys::shiftModifier;

    // The text character is left at zero; getAppCommandInfo later reads only the key code and
    // modifiers back out.
    KeyPress key (int keyCode, int modifiers)
    {
        return KeyPress (keyCode, ModifierKeys (modifiers), 0);
    }

    // JUCE's special key codes are defined in its platform code, so the table
    // is built on first use rather than during static initialisation.
    std::vector<CommandDescription> buildCommandTable()
    {
        constexpr auto file = "File";
        constexpr auto edit = "Edit";
        constexpr auto view = "View";
        constexpr auto waveEditor = "Wave Editor";
        // The clipboard commands (Cut, Copy, Paste, Delete) are carried by all three panes, mask 2
        // | 4 | 8 = 14, and never by the main window.
        constexpr auto panesWithClipboard = folderTree | fileList | player;

        // Each entry's ID must equal its position plus firstCommand, since findCommand reads
        // element id - firstCommand; fields follow CommandDescription order: id, short name,
        // description, category, hidden flag, default keys, handlers.
        return {
            { 1, "Setup...", "setup", file, false, {}, mainWindow },
            { 2, "Setup Library...", "setup library", file, true, {}, mainWindow },
            { 3, "About...", "about the application", file, false, {}, mainWindow },
            { 4, "Manual...", "manual", file, false, {}, mainWindow },
            { 5, "Exit", "exit the application", file, false, { key (KeyPress::F4Key, alt) }, mainWindow },
            { 6, "Show Menu", "show menu", file, true, {}, mainWindow },
            { 7, "Refresh", "refresh", edit, false, { key (KeyPress::F5Key, none) }, mainWindow },
            { 8, "Cut", "cut", edit, false, { key ('x', command) }, panesWithClipboard },
            { 9, "Copy", "copy", edit, false, { key ('c', command), key (KeyPress::insertKey, command) }, panesWithClipboard },
            { 10, "Paste", "paste", edit, false, { key ('v', command), key (KeyPress::insertKey, shift) }, panesWithClipboard },
            { 11, "Delete", "delete", edit, false, { key (KeyPress::deleteKey, none), key (KeyPress::backspaceKey, none) }, panesWithClipboard },
            { 12, "Rename", "rename the selected item", edit, false, { key (KeyPress::F2Key, none) }, folderTree | fileList },
            { 13, "Create new subfolder", "create a new subfolder", edit, false, {}, folderTree },
            { 14, "Copy file system path", "copy the filesystem path of the selected item", edit, false, {}, folderTree | fileList },
            { 15, "Reveal the location", "reveal the location of the selected item", edit, false, {}, folderTree | fileList },
            { 16, "Playback", "send selected item to audio player", edit, false, {}, fileList },
            { 17, "Show filter bar", "show the filter bar", view, false, {}, fileList },
            { 18, "Show rename bar", "show the rename bar", view, false, {}, fileList },
            { 19, "Save", "save", waveEditor, false, { key ('s', command) }, player },
            { 20, "Save as", "save as", waveEditor, false, {}, player },
            { 21, "Undo", "undo", waveEditor, false, { key ('z', command) }, player },
            { 22, "Redo", "redo", waveEditor, false, { key ('y', command) }, player },
            { 23, "Pick", "pick", waveEditor, false, {}, player },
            { 24, "Mute", "mute", waveEditor, false, {}, player },
            { 25, "Time preserved trim", "time preserved trim", waveEditor, false, {}, player },
            { 26, "Fadein", "fade in", waveEditor, false, {}, player },
            { 27, "Fadeout", "fade out", waveEditor, false, {}, player },
            { 28, "Normalize", "normalize", waveEditor, false, {}, player },
            { 29, "Zoom out horizontally", "zoom out horizontally", waveEditor, false, { key ('@', command) }, player },
            { 30, "Zoom in horizontally", "zoom in horizontally", waveEditor, false, { key ('[', command) }, player },
            { 31, "Zoom out vertically", "zoom out vertically", waveEditor, false, { key (KeyPress::downKey, ctrl) }, player },
            { 32, "Zoom in vertically", "zoom in vertically", waveEditor, false, { key (KeyPress::upKey, ctrl) }, player },
            { 33, "Rewind", "rewind", waveEditor, false, { key ('w', none) }, player },
            { 34, "Go to end", "go to end", waveEditor, false, {}, player },
            { 35, "Play/Stop", "play/stop", waveEditor, false, { key (KeyPress::spaceKey, none) }, player },
            { 36, "Loop", "loop", waveEditor, false, {}, player },
            { 37, "Select Mode: Inactive", "select mode: inactive", waveEditor, false, {}, player },
            { 38, "Select Mode: Click to load", "select mode: click to load", waveEditor, false, {}, player },
            { 39, "Select Mode: Click to play", "select mode: click to play", waveEditor, false, {}, player },
            { 40, "Mixer", "mixer", waveEditor, false, {}, player },
        };
    }
}

const std::vector<CommandDescription>& AppCommands::getCommandTable()
{
    // A function-local static, so the table is built exactly once on first call, with
    // initialisation made thread-safe by the language, and only after JUCE's key codes exist.
    static const auto table = buildCommandTable();
    // One entry per ID from firstCommand to lastCommand, which is 40 here.
    jassert (table.size() == static_cast<size_t> (numCommands));
    return table;
}

bool AppCommands::isAppCommand (juce::CommandID id) noexcept
{
    // Every ID in the closed range 1 to 40 counts as a command, which relies on the table having
    // no gaps.
    return id >= firstCommand && id <= lastCommand;
}

const CommandDescription* AppCommands::findCommand (juce::CommandID id)
{
    // Out-of-range IDs, including zero and negatives, are rejected before they could index the
    // vector.
    if (! isAppCommand (id))
        return nullptr;

    // Direct index: ID 9 (copy) reads element 8; the assertion checks that the entry there carries
    // the same ID.
    const auto& entry = getCommandTable()[static_cast<size_t> (id - firstCommand)];
    jassert (entry.id == id);
    return &entry;
}

juce::Array<juce::CommandID> AppCommands::getAllCommandIds()
{
    juce::Array<juce::CommandID> ids;

    for (const auto& entry : getCommandTable())
        ids.add (entry.id);

    return ids;
}

void AppCommands::getAppCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* entry = findCommand (id);

    if (entry == nullptr)
        return;

    // The only flags passed are hiddenFromKeyEditor or none; Setup Library and Show Menu are the
    // hidden entries.
    info.setInfo (entry->shortName, entry->description, entry->category,
                  entry->hiddenFromKeyEditor ? juce::ApplicationCommandInfo::hiddenFromKeyEditor : 0);

    // Each listed key becomes its own default keypress, so Copy gets both command+C and
    // command+Insert.
    for (const auto& keyPress : entry->defaultKeyPresses)
        info.addDefaultKeypress (keyPress.getKeyCode(), keyPress.getModifiers());
}

AppCommands::HandlerSet AppCommands::getHandlers (juce::CommandID id) noexcept
{
    // Only the table's lookup could allocate, once, on first use.
    const auto* entry = findCommand (id);
    // An unknown ID gives the empty set, so isHandledBy is false for every handler and
    // routeCommand finds nobody.
    return entry != nullptr ? entry->handlers : 0u;
}

bool AppCommands::isHandledBy (juce::CommandID id, Handler handler) noexcept
{
    return (getHandlers (id) & handlerBit (handler)) != 0;
}

std::optional<AppCommands::Handler> AppCommands::routeCommand (juce::CommandID id, std::optional<Handler> focusedPane) noexcept
{
    // Main-window commands go to the window whatever has focus; in the table none of them is also
    // carried by a pane.
    if (isHandledBy (id, Handler::mainWindow))
        return Handler::mainWindow;

    // A focusedPane of mainWindow counts as no focus, so it cannot pull a pane command to the
    // window.
    if (focusedPane.has_value() && *focusedPane != Handler::mainWindow && isHandledBy (id, *focusedPane))
        return focusedPane;

    // Without a focused carrier the first pane in order wins: Paste with no pane focused goes to
    // the folder tree, while Save, carried only by the player, always reaches it.
    for (const auto pane : fallbackPaneOrder)
        if (isHandledBy (id, pane))
            return pane;

    // Every table entry has at least one handler, so only an unknown ID gets here.
    return std::nullopt;
}
