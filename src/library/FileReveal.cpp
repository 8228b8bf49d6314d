#include "library/FileReveal.h"

#include "library/FileUris.h"

#include <gio/gio.h>

#include <vector>

namespace
{
    // Takes the message out of a GError and frees it.
    juce::String takeErrorMessage (GError* error)
    {
        if (error == nullptr)
            return "unknown error";

        auto message = error->message != nullptr ? juce::String::fromUTF8 (error->message) : juce::String ("unknown error");
        g_error_free (error);
        return message;
    }

    // Asks whoever owns org.freedesktop.FileManager1 on the session bus to show the items selected.
    juce::Result showItemsThroughFileManager (const juce::StringArray& uris, int timeoutMs)
    {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);

        if (bus == nullptr)
            return juce::Result::fail ("no session bus: " + takeErrorMessage (error));

        // GIO shares this connection process-wide and by default ends the whole
        // process when the bus goes away; losing the file manager is no reason to quit.
        g_dbus_connection_set_exit_on_close (bus, FALSE);

        std::vector<const char*> uriPointers;

        for (const auto& uri : uris)
            uriPointers.push_back (uri.toRawUTF8());

        GVariant* uriArray = g_variant_new_strv (uriPointers.data(), (gssize) uriPointers.size());

        // No startup notification id: the file manager then raises its window as it sees fit.
        GVariant* reply = g_dbus_connection_call_sync (bus,
                                                       "org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1",
                                                       "ShowItems",
                                                       g_variant_new ("(@ass)", uriArray, ""),
                                                       nullptr,
                                                       G_DBUS_CALL_FLAGS_NONE,
                                                       timeoutMs,
                                                       nullptr,
                                                       &error);
        g_object_unref (bus);

        if (reply == nullptr)
            return juce::Result::fail (takeErrorMessage (error));

        g_variant_unref (reply);
        return juce::Result::ok();
    }
}

RevealOutcome revealInFileManagerVia (const juce::File& fileOrFolder, const FolderOpener& openParentFolder, int timeoutMs)
{
    RevealOutcome outcome;
    const auto path = fileOrFolder.getFullPathName();

    if (path.isEmpty() || ! fileOrFolder.exists())
    {
        outcome.result = juce::Result::fail ("Cannot show \"" + path + "\": it does not exist.");
        return outcome;
    }

    const auto shown = showItemsThroughFileManager (fileUrisFor ({ fileOrFolder }), timeoutMs);

    if (shown.wasOk())
    {
        outcome.route = RevealRoute::fileManager;
        return outcome;
    }

    outcome.fileManagerError = shown.getErrorMessage();

    const auto folder = fileOrFolder.getParentDirectory();
    const auto opened = openParentFolder != nullptr ? openParentFolder (folder)
                                                    : juce::Result::fail ("no way to open a folder was given");

    if (opened.wasOk())
    {
        outcome.route = RevealRoute::parentFolderOpened;
        return outcome;
    }

    outcome.result = juce::Result::fail ("Cannot show \"" + path + "\": no file manager answered ("
                                         + outcome.fileManagerError + "), and its folder could not be opened ("
                                         + opened.getErrorMessage() + ").");
    return outcome;
}

juce::Result revealInFileManager (const juce::File& fileOrFolder)
{
    return revealInFileManagerVia (fileOrFolder, openFolderWithXdgOpen).result;
}

juce::Result openFolderWithXdgOpen (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (path.isEmpty())
        return juce::Result::fail ("no folder was given");

    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib detaches the child through an
    // intermediate process, so no zombie is left behind; a missing program is
    // reported here rather than silently in the child.
    gchar* argv[] = { const_cast<gchar*> ("xdg-open"), const_cast<gchar*> (path.toRawUTF8()), nullptr };
    GError* error = nullptr;

    if (g_spawn_async (nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error) == FALSE)
        return juce::Result::fail ("cannot start xdg-open: " + takeErrorMessage (error));

    return juce::Result::ok();
}
