#pragma once

#include "library/FolderNode.h"

#include <juce_events/juce_events.h>

#include <memory>

/**
    The library: the user's ordered list of library folders, each with the
    complete tree of its visible subfolders, and the folder operations that the
    folder tree carries out on them.

    Every change to the list or the trees ends in an asynchronous change
    broadcast. Message thread only; nothing throws, failures return false.
*/
class LibraryRepository : public juce::ChangeBroadcaster
{
public:
    ~LibraryRepository() override = default;

    /** The library folders in the user's order, each with its tree. */
    virtual const juce::OwnedArray<FolderNode>& getLibraryFolders() const = 0;

    /** Empties the library and broadcasts a change. */
    virtual void clearLibraryFolders() = 0;

    /** Scans every library folder again from the disk and broadcasts a change.
        A library folder that no longer exists stays, without children.
    */
    virtual void rescan() = 0;

    /** True when the folder may be added: it is not a library folder, and it
        neither lies inside one nor holds one. Otherwise false, with the reason
        written to errorMessage when that is not null. Does not look at the disk.
    */
    virtual bool canAddLibraryFolder (const juce::File& folder, juce::String* errorMessage) const = 0;

    /** Scans the folder and appends it to the library when canAddLibraryFolder
        allows it (the same errorMessage is passed on), then broadcasts a change.
    */
    virtual bool addLibraryFolder (const juce::File& folder, juce::String* errorMessage) = 0;

    /** Removes the library folder equal to folder with its tree and broadcasts
        a change; false when folder is not a library folder (subfolders never are).
    */
    virtual bool removeLibraryFolder (const juce::File& folder) = 0;

    /** Moves the library folder at fromIndex to toIndex and broadcasts a change,
        also when both are equal; false, with nothing done, when either index is
        out of range.
    */
    virtual bool moveLibraryFolder (int fromIndex, int toIndex) = 0;

    /** True when folder is one of the library folders (not a subfolder). */
    virtual bool containsLibraryFolder (const juce::File& folder) const = 0;

    /** The position of folder among the library folders, or -1. */
    virtual int indexOfLibraryFolder (const juce::File& folder) const = 0;

    /** Creates the subfolder name in parent, a folder of the tree, and
        announces it; by the time this returns true the tree holds it.
    */
    virtual bool createFolder (const juce::File& parent, const juce::String& name) = 0;

    /** Renames a folder of the tree to newFolder, in the same parent directory
        and not yet existing, and announces it.
    */
    virtual bool renameFolder (const juce::File& folder, const juce::File& newFolder) = 0;

    /** Moves a folder of the tree to the desktop's trash, or deletes it with
        its contents, and announces it.
    */
    virtual bool deleteFolder (const juce::File& folder, bool moveToTrash) = 0;

    /** Replaces the library by the folders of a "FolderTreeList" element (one
        "Path" element per folder); entries that cannot be added are dropped.
        Null gives an empty library. Broadcasts a change; always true.
    */
    virtual bool restoreFromXml (const juce::XmlElement* xml) = 0;

    /** The library as a "FolderTreeList" element, one "Path" per library folder
        in order. Never null.
    */
    virtual std::unique_ptr<juce::XmlElement> createXml() const = 0;
};
