// Paste and drop of real files and folders, with the folder tree's rules and
// the file list's: the checks and their messages, the announcements, the
// clipboard after a cut, and nothing ever replaced.

#include "library/FileOperations.h"
#include "library/FileTransfer.h"

#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <vector>

using wavebay::test::makeFolder;
using wavebay::test::TemporaryFolder;

namespace
{
    // ASSERT_TRUE in a void helper returns only from this helper, so a failed setup shows up as a
    // failure while the test goes on. Creating the parent first lets callers write nested paths
    // such as "Inner/more.wav" in one call.
    void writeText (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // lstat does not follow links, so a link whose target is missing still counts as taking the
    // name.
    bool nameIsTaken (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    // Every path below the folder with its content (a file's text, a link's
    // target, "/" for a folder), links not followed: equal snapshots mean
    // nothing changed.
    juce::StringArray snapshot (const juce::File& folder)
    {
        // Paths are relative to the folder, so a copy's snapshot equals the original's when only
        // the location differs.
        juce::StringArray lines;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto& file = entry.getFile();
            const auto path = file.getRelativePathFrom (folder);

            // The link test comes before the folder test, so a link to a folder is recorded with
            // its target and not as a folder.
            if (file.isSymbolicLink())
                lines.add (path + " -> " + file.getNativeLinkedTarget());
            else if (file.isDirectory())
                lines.add (path + "/");
            else
                lines.add (path + ": " + file.loadFileAsString());
        }

        // Sorting case-sensitively removes any dependence on the order the iterator visits entries
        // in.
        lines.sort (false);
        return lines;
    }

    // Sets the function transferFiles calls before each transfer for the
    // object's lifetime.
    struct ScopedBeforeTransferHook
    {
        // The hook is held by FileOperations for every later transfer, not by this object.
        explicit ScopedBeforeTransferHook (FileOperations::BeforeTransferHook hook)
        {
            FileOperations::setBeforeTransferHook (std::move (hook));
        }

        // Clearing on destruction matters because hooks capture locals by reference; a hook left
        // behind would touch dead objects in the next case or test.
        ~ScopedBeforeTransferHook() { FileOperations::setBeforeTransferHook (nullptr); }
    };

    // Keeps every announcement, one line each.
    struct AnnouncementLog final : public AppNotificationCenter::NotificationListener
    {
        void notificationFilesDidCreate (const juce::Array<juce::File>& files) override { add ("created", files); }
        void notificationFilesDidDelete (const juce::Array<juce::File>& files) override { add ("deleted", files); }
        // Only the fact of a rename is kept; the tests here expect none.
        void notificationFilesDidRename (const juce::Array<FileRenamePair>&) override { lines.add ("renamed"); }
        void notificationFilesDidChange (const juce::Array<juce::File>& files) override { add ("changed", files); }

        // One line per announcement, for example "created /t/Dropped/Session,
        // /t/Dropped/loose.wav", so a test can compare the whole list in order.
        void add (const juce::String& what, const juce::Array<juce::File>& files)
        {
            juce::StringArray paths;

            for (const auto& file : files)
                paths.add (file.getFullPathName());

            lines.add (what + " " + paths.joinIntoString (", "));
        }

        juce::StringArray lines;
    };

    class FileTransferFixture : public testing::Test
    {
    protected:
        // The log is removed in the destructor body, while both it and the centre are still alive,
        // so the centre never keeps a listener that has gone.
        FileTransferFixture()  { notificationCenter.addListener (&log); }
        ~FileTransferFixture() override { notificationCenter.removeListener (&log); }

        FileTransfer makeTransfer (FileTransfer::Rules rules)
        {
            // A folder counts as a library folder only if a test has added it to libraryFolders;
            // the lambda captures this, so a transfer must not outlive the fixture.
            return FileTransfer (clipboard, notificationCenter, rules,
                                 [this] (const juce::File& folder) { return libraryFolders.contains (folder); });
        }

        void putOnClipboard (const juce::Array<juce::File>& files, bool cut)
        {
            // Clearing first makes sure a cut marker from an earlier call cannot turn a later copy
            // into a move.
            clipboard.clear();
            clipboard.setItem (AppClipboard::fileList, new CbFileList (files));

            if (cut)
                clipboard.setItem (AppClipboard::cutMoveMarker, new CbCutMoveMarker (true));
        }

        bool clipboardHoldsFiles() const
        {
            // A finished folder-tree cut takes the file list off, so its presence tells whether a
            // cut is still pending.
            return clipboard.getItemAs<CbFileList> (AppClipboard::fileList) != nullptr;
        }

        TemporaryFolder temp;
        AppClipboard clipboard;
        AppNotificationCenter notificationCenter;
        AnnouncementLog log;
        juce::Array<juce::File> libraryFolders;
    };

    juce::String quoted (const juce::File& file)
    {
        // Warnings quote full paths this way, so expected messages are built with it.
        return "\"" + file.getFullPathName() + "\"";
    }
}

// The folder tree pastes a copied folder and a cut one: the tree arrives, the
// cut one leaves, both are announced, and the cut goes off the clipboard.
TEST_F (FileTransferFixture, FolderTreePastesCopiedAndCutFolders)
{
    const auto session = temp.getChildFile ("Library/Session");
    writeText (session.getChildFile ("take.wav"), "take");
    writeText (session.getChildFile ("Inner/more.wav"), "more");
    const auto copies = makeFolder (temp.getChildFile ("Library/Copies"));
    const auto moved = makeFolder (temp.getChildFile ("Library/Moved"));
    const auto before = snapshot (session);
    // The same transfer object serves the copy, the cut and the drop below.
    auto transfer = makeTransfer (FileTransfer::Rules::folderTree);

    putOnClipboard ({ session }, false);
    auto outcome = transfer.paste (copies);
    EXPECT_EQ (outcome.warning, juce::String());
    // A successful paste into an existing folder needs no rescan.
    EXPECT_FALSE (outcome.rescanTree);
    EXPECT_EQ (snapshot (copies.getChildFile ("Session")), before);
    EXPECT_EQ (snapshot (session), before);
    EXPECT_TRUE (clipboardHoldsFiles());
    // A copied folder is announced once, by its new top folder, not file by file.
    EXPECT_EQ (log.lines, juce::StringArray ("created " + copies.getChildFile ("Session").getFullPathName()));

    log.lines.clear();
    putOnClipboard ({ session }, true);
    outcome = transfer.paste (moved);
    EXPECT_EQ (outcome.warning, juce::String());
    EXPECT_EQ (snapshot (moved.getChildFile ("Session")), before);
    EXPECT_FALSE (session.exists());
    EXPECT_FALSE (clipboardHoldsFiles());
    // The order matters because lines are compared in order: the cut source is announced deleted
    // before its copy is announced created.
    EXPECT_EQ (log.lines, (juce::StringArray { "deleted " + session.getFullPathName(),
                                               "created " + moved.getChildFile ("Session").getFullPathName() }));

    // Dropped folders and files are copied; the originals stay.
    log.lines.clear();
    const auto loose = temp.getChildFile ("Outside/loose.wav");
    writeText (loose, "loose");
    const auto dropped = makeFolder (temp.getChildFile ("Library/Dropped"));
    // Both dropped items go into a single "created" announcement, joined in the order they were
    // dropped.
    outcome = transfer.drop ({ moved.getChildFile ("Session").getFullPathName(), loose.getFullPathName() }, dropped);
    EXPECT_EQ (outcome.warning, juce::String());
    EXPECT_EQ (snapshot (dropped.getChildFile ("Session")), before);
    EXPECT_EQ (dropped.getChildFile ("loose.wav").loadFileAsString(), "loose");
    EXPECT_TRUE (loose.existsAsFile());
    EXPECT_EQ (log.lines, juce::StringArray ("created " + dropped.getChildFile ("Session").getFullPathName() + ", "
                                             + dropped.getChildFile ("loose.wav").getFullPathName()));
}

// Whatever takes the target's name after the checks, just before the transfer,
// stays byte for byte as it was, for either pane, paste or drop, copy or cut;
// the source stays whole, nothing is announced, and the user is told in the
// pane's words. The folder tree takes a tried cut off the clipboard, the file
// list keeps a cut of which nothing moved.
TEST_F (FileTransferFixture, NeverReplacesATargetThatAppearsDuringTheTransfer)
{
    // One way for something to take the target's name between the checks and the transfer.
    struct Appearing
    {
        const char* what;
        std::function<void (const juce::File& target)> make;
    };

    const std::vector<Appearing> appearing {
        { "a file", [] (const juce::File& target) { writeText (target, "precious"); } },
        { "a folder holding a file of the same name", [] (const juce::File& target)
          { writeText (target.getChildFile ("take.wav"), "precious"); } },
        { "an empty folder", [] (const juce::File& target) { ASSERT_TRUE (target.createDirectory().wasOk()); } },
        { "a link to nowhere", [] (const juce::File& target) { ASSERT_TRUE (juce::File ("/nonexistent/x").createSymbolicLink (target, false)); } },
    };

    // A cut is a paste with the cut marker on the clipboard; a drop never uses the clipboard.
    enum class Way { paste, cut, drop };

    struct Case
    {
        const char* name;
        FileTransfer::Rules rules;
        Way way;
        bool folder;
    };

    // Folder cases occur only for the folder tree, because the file list refuses folders before
    // any transfer (see RefusesAndReportsBadInput).
    const std::vector<Case> cases {
        { "folder tree, pasted folder", FileTransfer::Rules::folderTree, Way::paste, true },
        { "folder tree, cut folder", FileTransfer::Rules::folderTree, Way::cut, true },
        { "folder tree, dropped folder", FileTransfer::Rules::folderTree, Way::drop, true },
        { "folder tree, pasted file", FileTransfer::Rules::folderTree, Way::paste, false },
        { "file list, pasted file", FileTransfer::Rules::fileList, Way::paste, false },
        { "file list, cut file", FileTransfer::Rules::fileList, Way::cut, false },
        { "file list, dropped file", FileTransfer::Rules::fileList, Way::drop, false },
    };

    for (const auto& c : cases)
    {
        for (const auto& appear : appearing)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + appear.what);
            // A fresh folder for each combination, so nothing one case leaves behind meets the
            // next.
            TemporaryFolder folder;
            const auto source = folder.getChildFile ("From");
            const auto item = c.folder ? folder.getChildFile ("From/Session") : folder.getChildFile ("From/take.wav");

            if (c.folder)
                writeText (item.getChildFile ("take.wav"), "new take");
            else
                writeText (item, "new take");

            const auto destination = makeFolder (folder.getChildFile ("To"));
            // The name the item would take in the destination, which the file list's message
            // names.
            const auto target = destination.getChildFile (item.getFileName());
            const auto sourceBefore = snapshot (source);
            juce::StringArray destinationBefore;
            log.lines.clear();

            // The hook receives the source and the target path; it makes the intruder appear there
            // and records the destination with the intruder in it, so the later comparison shows
            // the intruder was not replaced.
            const ScopedBeforeTransferHook hook ([&] (const juce::File&, const juce::File& to)
            {
                appear.make (to);
                destinationBefore = snapshot (destination);
            });

            auto transfer = makeTransfer (c.rules);
            FileTransfer::Outcome outcome;

            if (c.way == Way::drop)
            {
                outcome = transfer.drop ({ item.getFullPathName() }, destination);
            }
            else
            {
                putOnClipboard ({ item }, c.way == Way::cut);
                outcome = transfer.paste (destination);
            }

            const juce::String verb (c.way == Way::cut ? "move" : "copy");
            // The folder tree names the destination folder, the file list the full target, for
            // example "Could not copy "/t/From/take.wav" to "/t/To/take.wav"." for a list paste.
            const auto named = c.rules == FileTransfer::Rules::folderTree ? destination : target;
            EXPECT_EQ (outcome.warning, "Could not " + verb + " " + quoted (item) + " to " + quoted (named) + ".");
            EXPECT_FALSE (outcome.rescanTree);
            // An empty record would mean the hook never ran, and the comparison below would then
            // prove nothing.
            EXPECT_FALSE (destinationBefore.isEmpty());
            EXPECT_EQ (snapshot (destination), destinationBefore);
            EXPECT_EQ (snapshot (source), sourceBefore);
            EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("; ");

            // After a failed cut, the folder tree has taken the files off the clipboard and the
            // file list still holds them; a drop leaves the clipboard empty, so it is not checked.
            if (c.way == Way::cut)
            {
                EXPECT_EQ (clipboardHoldsFiles(), c.rules == FileTransfer::Rules::fileList);
            }
            else if (c.way == Way::paste)
            {
                EXPECT_TRUE (clipboardHoldsFiles());
            }
        }
    }
}

// Input that cannot be carried out is refused (or reported) with the pane's
// message, before anything is done when a check finds it: the first problem
// refuses the whole paste or drop. Nothing on disk changes.
TEST_F (FileTransferFixture, RefusesAndReportsBadInput)
{
    const auto library = temp.getChildFile ("Library");
    const auto session = library.getChildFile ("Session");
    writeText (session.getChildFile ("Inner/take.wav"), "take");
    const auto loose = library.getChildFile ("loose.wav");
    writeText (loose, "loose");
    const auto other = makeFolder (temp.getChildFile ("Other"));
    writeText (other.getChildFile ("loose.wav"), "other loose");
    const auto gone = temp.getChildFile ("Gone");
    const auto vanished = library.getChildFile ("vanished.wav");
    const auto vanishedFolder = library.getChildFile ("Vanished");
    // Registering the library makes it the repository root for the "library folder cut" case.
    libraryFolders.add (library);

    using Rules = FileTransfer::Rules;

    struct Case
    {
        const char* name;
        Rules rules;
        // droppedPaths is used only when pasted is empty.
        juce::Array<juce::File> pasted;   // empty: a drop of droppedPaths
        bool cut;
        juce::StringArray droppedPaths;
        juce::File destination;
        juce::String warning;
        bool rescanTree;
        // Whether the clipboard still holds a file list afterwards; drops expect false because the
        // loop clears the clipboard and a drop never fills it.
        bool clipboardAfter;
    };

    // A destination that has vanished also asks for a tree rescan, since the tree still shows it.
    const auto noLongerExists = "The folder " + quoted (gone) + " no longer exists.";
    // In "a name that is taken" only loose.wav collides, yet Session does not move either; in "a
    // dropped address" the invalid second entry refuses the valid first. A copied library folder
    // is the single case expected to succeed.
    const std::vector<Case> cases {
        { "tree: paste into a folder that vanished", Rules::folderTree, { loose }, false, {}, gone, noLongerExists, true, true },
        { "tree: drop into a folder that vanished", Rules::folderTree, {}, false, { loose.getFullPathName() }, gone, noLongerExists, true, false },
        { "list: paste into a folder that vanished", Rules::fileList, { loose }, true, {}, gone, noLongerExists, true, true },
        { "tree: a cut folder that vanished", Rules::folderTree, { vanishedFolder }, true, {}, other,
          "Could not move " + quoted (vanishedFolder) + " to " + quoted (other) + ".", false, false },
        { "tree: a cut file that vanished", Rules::folderTree, { vanished }, true, {}, other,
          "Could not move " + quoted (vanished) + " to " + quoted (other) + ".", false, false },
        { "list: a cut file that vanished", Rules::fileList, { vanished }, true, {}, other,
          "Could not move " + quoted (vanished) + " to " + quoted (other.getChildFile ("vanished.wav")) + ".", false, true },
        { "tree: a folder into itself", Rules::folderTree, { session }, false, {}, session,
          "Copying a folder to itself is not allowed.", false, true },
        { "tree: a folder into its subfolder", Rules::folderTree, { session }, true, {}, session.getChildFile ("Inner"),
          "Copying a folder to it's descendant folder is not allowed", false, true },
        { "tree: a library folder cut", Rules::folderTree, { library }, true, {}, other,
          "Deleting the repository root is not allowed.", false, true },
        { "tree: a library folder copied", Rules::folderTree, { library }, false, {}, other, {}, false, true },
        { "list: a folder", Rules::fileList, { session }, false, {}, other, "Copying folders here is not allowed.", false, true },
        { "list: a dropped folder", Rules::fileList, {}, false, { session.getFullPathName() }, other,
          "Copying folders here is not allowed.", false, false },
        { "tree: a name that is taken", Rules::folderTree, { session, loose }, true, {}, other,
          "A file with the same name already exists.", false, true },
        { "list: a name that is taken", Rules::fileList, { loose }, false, {}, other, "A file with the same name already exists.", false, true },
        { "tree: a dropped address", Rules::folderTree, {}, false, { session.getFullPathName(), "https://example.com/take.wav" }, other,
          "The specified file name is invalid.", false, false },
        { "list: a dropped relative path", Rules::fileList, {}, false, { "take.wav" }, other, "The specified file name is invalid.", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The whole temporary folder is recorded per case, so any stray change anywhere fails the
        // comparison below.
        const auto before = snapshot (temp.get());
        log.lines.clear();
        // The clipboard and log start empty for each case, so only what this case does can show up
        // afterwards.
        clipboard.clear();

        auto transfer = makeTransfer (c.rules);
        FileTransfer::Outcome outcome;

        if (c.pasted.isEmpty())
        {
            outcome = transfer.drop (c.droppedPaths, c.destination);
        }
        else
        {
            putOnClipboard (c.pasted, c.cut);
            outcome = transfer.paste (c.destination);
        }

        EXPECT_EQ (outcome.warning, c.warning);
        EXPECT_EQ (outcome.rescanTree, c.rescanTree);
        EXPECT_EQ (clipboardHoldsFiles(), c.clipboardAfter);

        // A copied library folder is an ordinary copy.
        if (c.warning.isEmpty())
        {
            EXPECT_EQ (snapshot (other.getChildFile ("Library")), snapshot (library));
            // Removing the copy keeps Other as the later cases expect it, including the "name that
            // is taken" ones.
            ASSERT_TRUE (other.getChildFile ("Library").deleteRecursively());
            EXPECT_EQ (log.lines, juce::StringArray ("created " + other.getChildFile ("Library").getFullPathName()));
            continue;
        }

        EXPECT_EQ (snapshot (temp.get()), before);
        EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("; ");
    }
}

// Without a file list on the clipboard, or without a destination, nothing
// happens and nothing is said.
TEST_F (FileTransferFixture, DoesNothingWithoutFilesOrDestination)
{
    const auto loose = temp.getChildFile ("loose.wav");
    writeText (loose, "loose");
    const auto destination = makeFolder (temp.getChildFile ("To"));
    const auto before = snapshot (temp.get());

    for (const auto rules : { FileTransfer::Rules::folderTree, FileTransfer::Rules::fileList })
    {
        auto transfer = makeTransfer (rules);
        clipboard.clear();
        // With an empty clipboard a paste says nothing, even into a real destination.
        EXPECT_EQ (transfer.paste (destination).warning, juce::String());

        putOnClipboard ({ loose }, true);
        // A pending cut with no destination stays on the clipboard untouched.
        const auto outcome = transfer.paste (juce::File());
        EXPECT_EQ (outcome.warning, juce::String());
        EXPECT_FALSE (outcome.rescanTree);
        EXPECT_TRUE (clipboardHoldsFiles());
        EXPECT_EQ (transfer.drop ({ loose.getFullPathName() }, juce::File()).warning, juce::String());
    }

    EXPECT_EQ (snapshot (temp.get()), before);
    EXPECT_TRUE (log.lines.isEmpty());
    // lstat also catches a dangling link or other entry that a snapshot comparison would already
    // show, confirming nothing landed under the name.
    EXPECT_FALSE (nameIsTaken (destination.getChildFile ("loose.wav")));
}
