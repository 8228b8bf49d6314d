#include "library/FileTrash.h"

#include <gio/gio.h>

juce::Result moveFileToTrash (const juce::File& fileOrFolder)
{
    const auto path = fileOrFolder.getFullPathName();

    if (path.isEmpty())
        return juce::Result::fail ("Cannot move to the trash: no file was given.");

    // GIO writes the .trashinfo entry (original path and deletion date) that
    // file managers need to restore the item; it never deletes instead.
    GFile* gioFile = g_file_new_for_path (path.toRawUTF8());
    GError* error = nullptr;
    const auto trashed = g_file_trash (gioFile, nullptr, &error) != FALSE;
    g_object_unref (gioFile);

    if (trashed)
    {
        if (error != nullptr)
            g_error_free (error);

        return juce::Result::ok();
    }

    const auto reason = error != nullptr && error->message != nullptr ? juce::String::fromUTF8 (error->message)
                                                                       : juce::String ("unknown error");

    if (error != nullptr)
        g_error_free (error);

    return juce::Result::fail ("Cannot move \"" + path + "\" to the trash: " + reason);
}
