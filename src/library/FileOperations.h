#pragma once

#include <juce_core/juce_core.h>

/**
    File operations of the file list that never lose data: a rename or move
    never replaces an existing file, and a move to another file system deletes
    the source only after its copy is complete and verified. Any thread.
*/
namespace FileOperations
{
    /** True when a new file or folder name holds one of the nine characters no
        name may hold (" < > | : * ? \\ /), or is "." or "..".
    */
    bool hasInvalidNameCharacters (const juce::String& name);

    /** Renames or moves a file within one file system, failing (and changing
        nothing) when the new name exists, even as a dangling link.
    */
    juce::Result renameWithoutReplacing (const juce::File& from, const juce::File& to);

    /** The check before pasting or dropping a file into a folder: an error
        message, or an empty string when the file may go there.
    */
    juce::String checkTarget (const juce::File& source, const juce::File& destination);

    /** What transferFiles did. */
    struct TransferResult
    {
        juce::Array<juce::File> moved;      ///< sources that are gone because they moved
        juce::Array<juce::File> created;    ///< targets that now exist
        juce::StringArray failures;         ///< one message per file that did not arrive
    };

    /** Copies or moves each file into the destination under its own name. A
        failed file leaves its source as it was and no partial target behind.
    */
    TransferResult transferFiles (const juce::Array<juce::File>& files, const juce::File& destination, bool move);
}
