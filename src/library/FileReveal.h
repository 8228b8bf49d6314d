#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    Shows a file or folder selected in the user's file manager.

    Asks the file manager over the session D-Bus
    (org.freedesktop.FileManager1.ShowItems, which Nautilus, Dolphin, Nemo,
    Caja, Thunar and others answer) with the item's percent-encoded file URI.
    When no file manager answers (no session bus, nobody owns the name, an
    error, or no answer within a few seconds), opens the item's parent folder
    with xdg-open instead; the item is then not selected.

    Returns ok when the file manager was asked or xdg-open was started, and an
    error saying why when neither worked or the item does not exist. Blocks the
    calling thread for at most the D-Bus call's short timeout. Any thread.
*/
juce::Result revealInFileManager (const juce::File& fileOrFolder);

/** Which way a reveal went. */
enum class RevealRoute
{
    fileManager,        ///< a file manager answered ShowItems: the item is shown selected
    parentFolderOpened, ///< no file manager answered; the parent folder was opened instead
    failed              ///< the item does not exist, or neither way worked
};

/** What a reveal did, and why. */
struct RevealOutcome
{
    RevealRoute route = RevealRoute::failed;

    /** Ok for fileManager and parentFolderOpened; the reason otherwise. */
    juce::Result result = juce::Result::ok();

    /** Why the file manager was not used (the D-Bus error); empty when it was. */
    juce::String fileManagerError;
};

/** Opens a folder for the user; returns an error when that could not be started. */
using FolderOpener = std::function<juce::Result (const juce::File& folder)>;

/** How long the D-Bus call to the file manager may take before the parent folder is opened instead. */
constexpr int revealFileManagerTimeoutMs = 3000;

/**
    What revealInFileManager does, with the way the parent folder is opened
    and the D-Bus timeout as parameters, and a report of which way it went.
    revealInFileManager is this with openFolderWithXdgOpen. Any thread.
*/
RevealOutcome revealInFileManagerVia (const juce::File& fileOrFolder,
                                      const FolderOpener& openParentFolder,
                                      int timeoutMs = revealFileManagerTimeoutMs);

/**
    Starts "xdg-open <folder>", found on PATH and run without a shell (so no
    character of the folder's name is interpreted), detached: it is reaped
    without anyone waiting for it. Returns an error when it could not be
    started, e.g. when xdg-open is not installed. Does not wait for the
    folder to appear. Any thread.
*/
juce::Result openFolderWithXdgOpen (const juce::File& folder);
