#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    File and folder operations that never lose data: a rename, copy or move
    never replaces an existing file or folder, every copy is verified, and a
    move to another file system deletes the source only after its copy is
    complete and verified. Any thread.
*/
namespace FileOperations
{
    /** True when a new file or folder name holds one of the nine characters no
        name may hold (" < > | : * ? \\ /), or is "." or "..".
    */
    bool hasInvalidNameCharacters (const juce::String& name);

    /** Renames or moves a file or folder within one file system, failing (and
        changing nothing) when the new name exists, even as a dangling link.
    */
    juce::Result renameWithoutReplacing (const juce::File& from, const juce::File& to);

    /** The check before pasting or dropping a file or folder into a folder: an
        error message, or an empty string when it may go there. In the order the
        rules apply: an empty name, a folder into itself, a folder into one of
        its own subfolders (also through a link), and a name that is taken in
        the destination (also by a link that points nowhere).
    */
    juce::String checkTarget (const juce::File& source, const juce::File& destination);

    /** What transferFiles did. */
    struct TransferResult
    {
        juce::Array<juce::File> moved;      ///< sources that are gone because they moved
        juce::Array<juce::File> created;    ///< targets that now exist
        juce::StringArray failures;         ///< one message per file or folder that did not arrive, or did not leave
    };

    /** Copies or moves each file or folder into the destination under its own
        name, never replacing anything that exists there.

        A file is copied through a temporary file that gets the target's name
        only once it is complete and checked; its times travel with it.

        A folder is copied by creating the target folder (which fails when the
        name is taken in any way) and copying its contents the same way: files
        as above, symbolic links as links (never followed), subfolders with
        their times and permissions. Any other kind of entry (a device, a pipe,
        a socket) fails the copy. The copied tree is then compared with the
        source: the same entries, every file of the same size. A failed folder
        copy removes exactly what it created, never anything that was there
        before, and its source stays as it was.

        A move within one file system is a rename that cannot replace. A move to
        another file system is a verified copy as above, after which the source
        is deleted, only the entries that were copied and have not changed since;
        a source that could only partly be deleted is reported (its copy stays).

        A folder given with its own destination or one of its subfolders as
        destination is refused with the checkTarget message.
    */
    TransferResult transferFiles (const juce::Array<juce::File>& files, const juce::File& destination, bool move);

    /** Called by transferFiles for each file or folder it was given, after its
        checks and just before it is transferred, with the source and the target.
    */
    using BeforeTransferHook = std::function<void (const juce::File& source, const juce::File& target)>;

    /** A test hook: installs a function that transferFiles calls for every file
        or folder just before transferring it (see BeforeTransferHook), in
        every thread of the process, so that a test can change the disk at the
        very last moment. nullptr removes it. The program itself never sets one.
    */
    void setBeforeTransferHook (BeforeTransferHook hook);
}
