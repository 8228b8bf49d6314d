#include "library/FileTransfer.h"

#include "library/FileOperations.h"

FileTransfer::FileTransfer (AppClipboard& appClipboard, AppNotificationCenter& appNotificationCenter, Rules transferRules,
                            std::function<bool (const juce::File& folder)> libraryFolderTest)
    : clipboard (appClipboard),
      notificationCenter (appNotificationCenter),
      rules (transferRules),
      isLibraryFolder (std::move (libraryFolderTest))
{
}

FileTransfer::Outcome FileTransfer::paste (const juce::File& destination)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto list = clipboard.getItemAs<CbFileList> (AppClipboard::fileList);

    if (list == nullptr || destination == juce::File())
        return {};

    const auto marker = clipboard.getItemAs<CbCutMoveMarker> (AppClipboard::cutMoveMarker);
    const auto move = marker != nullptr && marker->isCut;

    // A copy of the list: announcements below may change the clipboard.
    const auto sources = list->files;
    return transfer (sources, destination, move);
}

FileTransfer::Outcome FileTransfer::drop (const juce::StringArray& paths, const juce::File& destination)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (destination == juce::File())
        return {};

    juce::Array<juce::File> sources;

    for (const auto& path : paths)
        sources.add (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());

    // A drop always copies; the originals stay where they are.
    return transfer (sources, destination, false);
}

juce::String FileTransfer::check (const juce::File& source, const juce::File& destination, bool move) const
{
    const auto isFolder = source.isDirectory();

    if (isFolder && rules == Rules::fileList)
        return "Copying folders here is not allowed.";

    if (const auto problem = FileOperations::checkTarget (source, destination); problem.isNotEmpty())
        return problem;

    if (move && isFolder && isLibraryFolder != nullptr && isLibraryFolder (source))
        return "Deleting the repository root is not allowed.";

    return {};
}

FileTransfer::Outcome FileTransfer::transfer (const juce::Array<juce::File>& sources, const juce::File& destination, bool move)
{
    // Gone since the pane showed it: say so, and let the tree catch up with the disk.
    if (! destination.isDirectory())
        return { "The folder \"" + destination.getFullPathName() + "\" no longer exists.", true };

    // The first problem refuses the whole paste or drop, before anything is done.
    for (const auto& source : sources)
        if (const auto problem = check (source, destination, move); problem.isNotEmpty())
            return { problem, false };

    juce::Array<juce::File> moved, created;
    juce::StringArray failures;

    for (const auto& source : sources)
    {
        const auto result = FileOperations::transferFiles ({ source }, destination, move);
        moved.addArray (result.moved);
        created.addArray (result.created);

        // Of a source of which nothing arrived, the folder tree names the
        // destination folder; every other report is taken as it is.
        if (rules == Rules::folderTree && result.created.isEmpty() && ! result.failures.isEmpty())
            failures.add ((move ? "Could not move \"" : "Could not copy \"") + source.getFullPathName()
                          + "\" to \"" + destination.getFullPathName() + "\".");
        else
            failures.addArray (result.failures);
    }

    if (move)
    {
        // A cut is pasted once. The file list keeps a cut of which nothing
        // moved, to be tried again.
        if (rules == Rules::folderTree || ! moved.isEmpty())
            clipboard.clear();

        if (! moved.isEmpty())
            notificationCenter.notifyFilesDidDelete (moved);
    }

    if (! created.isEmpty())
        notificationCenter.notifyFilesDidCreate (created);

    // A copy the user believes made, but that is not there, must never pass unnoticed.
    return { failures.joinIntoString ("\n"), false };
}
