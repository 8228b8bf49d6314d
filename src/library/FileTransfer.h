#pragma once

#include "app/AppClipboard.h"
#include "app/AppNotificationCenter.h"

#include <functional>

/**
    Paste and drop of files and folders into a folder, for the folder tree and
    the file list alike: takes what the program's clipboard holds (or what was
    dropped), checks the destination and every source against it, copies or
    moves through FileOperations (which never replaces anything), announces
    what was created and what moved away, and empties the clipboard after a
    cut. It returns what the pane must tell the user; the pane keeps only the
    wait cursor, the message boxes and the tree's rescans. Message thread only.
*/
class FileTransfer final
{
public:
    /** Where the files go, and so what is allowed and how it ends. */
    enum class Rules
    {
        /** The folder tree: files and folders; a library folder is never
            moved; a cut is taken off the clipboard once its paste has been
            tried, whatever arrived; a source of which nothing arrived is
            named with the destination folder.
        */
        folderTree,

        /** The file list: files only ("Copying folders here is not allowed.");
            a cut stays on the clipboard until something of it has moved; a
            source of which nothing arrived is named with its target.
        */
        fileList
    };

    /** What the pane must do after a paste or drop. */
    struct Outcome
    {
        /** What to tell the user in a warning box, or an empty string. */
        juce::String warning;

        /** The destination folder vanished: the folder tree must scan the disk again. */
        bool rescanTree = false;
    };

    /** isLibraryFolder tells the folders that a move must leave where they are
        (the folder tree's library folders); may be null.
    */
    FileTransfer (AppClipboard& clipboard, AppNotificationCenter& notificationCenter, Rules rules,
                  std::function<bool (const juce::File& folder)> isLibraryFolder = nullptr);

    /** Copies the files and folders on the clipboard into the destination, or
        moves them when they were cut. Nothing happens without a file list on
        the clipboard or without a destination.
    */
    Outcome paste (const juce::File& destination);

    /** Copies dropped files and folders (absolute paths; anything else is
        refused as an invalid name) into the destination; the originals stay.
        Nothing happens without a destination.
    */
    Outcome drop (const juce::StringArray& paths, const juce::File& destination);

private:
    Outcome transfer (const juce::Array<juce::File>& sources, const juce::File& destination, bool move);

    /** Why the source may not go into the destination, or an empty string. */
    juce::String check (const juce::File& source, const juce::File& destination, bool move) const;

    AppClipboard& clipboard;
    AppNotificationCenter& notificationCenter;
    const Rules rules;
    const std::function<bool (const juce::File& folder)> isLibraryFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileTransfer)
};
