#pragma once

#include <juce_core/juce_core.h>

/**
    One folder of the library's tree: a library folder (no parent) or one of
    the visible subfolders below it, at any depth.

    The repository builds and owns the nodes; the folder tree and the setup
    window's library page only read them. A rescan replaces every node, so
    pointers to nodes are good until the repository's next change broadcast.
*/
struct FolderNode
{
    /** The node above this one; null for a library folder. Not owned. */
    FolderNode* parent = nullptr;

    /** The folder's absolute path. */
    juce::File folder;

    /** One node per visible subdirectory, sorted by file name in natural,
        case-insensitive order; equal names keep the order they were found in.
    */
    juce::OwnedArray<FolderNode> children;
};
