#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/**
    The application's commands: their fixed IDs, the static part of their
    info (names, category, flags, default key presses), which objects carry
    them out, and how a command finds the pane that gets it.

    Everything here is plain data and pure functions; no window is needed.
    The main window registers the commands with the command manager through
    getAppCommandInfo() and routes them with routeCommand().
*/
namespace AppCommands
{
    /** The command IDs. They are stored in users' key mappings, so they never change. */
    enum Ids : juce::CommandID
    {
        setup = 1,
        setupLibrary = 2,
        about = 3,
        manual = 4,
        exitApplication = 5,
        showMenu = 6,
        refresh = 7,
        cut = 8,
        copy = 9,
        paste = 10,
        deleteSelection = 11,
        rename = 12,
        createSubfolder = 13,
        copyFileSystemPath = 14,
        revealLocation = 15,
        playback = 16,
        showFilterBar = 17,
        showRenameBar = 18,
        save = 19,
        saveAs = 20,
        undo = 21,
        redo = 22,
        pick = 23,
        mute = 24,
        timePreservedTrim = 25,
        fadeIn = 26,
        fadeOut = 27,
        normalize = 28,
        zoomOutHorizontally = 29,
        zoomInHorizontally = 30,
        zoomOutVertically = 31,
        zoomInVertically = 32,
        rewind = 33,
        goToEnd = 34,
        playStop = 35,
        loop = 36,
        selectModeInactive = 37,
        selectModeClickToLoad = 38,
        selectModeClickToPlay = 39,
        mixer = 40
    };

    /** The lowest and highest command ID; every ID in between is a command. */
    inline constexpr juce::CommandID firstCommand = setup;
    inline constexpr juce::CommandID lastCommand = mixer;
    inline constexpr int numCommands = lastCommand - firstCommand + 1;

    /** The objects that carry commands out: the main window itself and its three panes. */
    enum class Handler
    {
        mainWindow,
        folderTreePane,
        fileListPane,
        playerPane
    };

    /** A set of handlers, one bit per Handler. */
    using HandlerSet = unsigned int;

    /** The bit of a handler in a HandlerSet. */
    constexpr HandlerSet handlerBit (Handler h) noexcept { return 1u << static_cast<unsigned int> (h); }

    /** The panes asked, in this order, when no pane with the keyboard focus carries a command. */
    inline constexpr Handler fallbackPaneOrder[] { Handler::folderTreePane, Handler::fileListPane, Handler::playerPane };

    /** The static description of one command. */
    struct CommandDescription
    {
        juce::CommandID id;
        const char* shortName;
        const char* description;
        const char* category;
        bool hiddenFromKeyEditor;
        std::vector<juce::KeyPress> defaultKeyPresses;
        HandlerSet handlers;
    };

    /** Every command, in ID order (IDs 1 to 40). */
    const std::vector<CommandDescription>& getCommandTable();

    /** The description of a command, or nullptr when the ID is not one of ours. */
    const CommandDescription* findCommand (juce::CommandID id);

    /** True for the IDs 1 to 40. */
    bool isAppCommand (juce::CommandID id) noexcept;

    /** All command IDs in table order, as the main window registers them. */
    juce::Array<juce::CommandID> getAllCommandIds();

    /** Fills the static part of a command's info: names and category
        (setInfo), the hiddenFromKeyEditor flag where the command has it, and
        its default key presses. An ID that is not one of ours leaves the
        info alone.
    */
    void getAppCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info);

    /** The handlers that carry a command out; empty for an unknown ID. */
    HandlerSet getHandlers (juce::CommandID id) noexcept;

    /** True when the handler carries the command out. */
    bool isHandledBy (juce::CommandID id, Handler handler) noexcept;

    /** Decides which object gets a command. The main window keeps its own
        commands. Any other command goes to the pane with the keyboard focus
        if that pane carries it, and otherwise to the first pane in
        fallbackPaneOrder that does. `focusedPane` is the pane that has the
        keyboard focus or contains the component that has it; nullopt (or
        Handler::mainWindow) when no pane has it. Gives nullopt when nobody
        carries the command.
    */
    std::optional<Handler> routeCommand (juce::CommandID id, std::optional<Handler> focusedPane) noexcept;
}
