#pragma once

#include <juce_core/juce_core.h>

/**
    The files that a listing of the folder takes in: what

        juce::RangedDirectoryIterator (folder, recursive, "*",
                                       File::findFiles | File::ignoreHiddenFiles,
                                       File::FollowSymlinks::yes)

    finds, in the order it finds them, only faster: the iterator asks the file
    system for every entry's type, size, times and write permission, while
    this asks only about links and entries of unknown type, whose targets
    decide whether they are folders.

    As with the iterator: names made only of dots are skipped, and so is every
    name that starts with a dot, and what is below it; anything that is not a
    folder is a file (a link that leads nowhere, a pipe), while what the
    iterator takes for a folder (a folder, a link to one, a block device or a
    socket) is looked into when recursing and never listed. Links to folders
    are followed without a guard against cycles, to the file system's limits.
    Any thread.
*/
juce::Array<juce::File> findFilesToList (const juce::File& folder, bool recursive);
