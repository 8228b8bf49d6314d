#pragma once

#include <juce_core/juce_core.h>

/**
    Moves a file or folder to the desktop's trash the freedesktop.org way (what
    GIO's g_file_trash does), so that file managers can restore it, with its
    original path, from their trash view.

    Returns an error, and leaves the item where it was, when it cannot be
    trashed (no trash for its file system, no permission, it does not exist).
    Never deletes instead. Any thread.
*/
juce::Result moveFileToTrash (const juce::File& fileOrFolder);
