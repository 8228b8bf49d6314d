// Renames that never replace, the paste target check, and copies and moves of
// real files and folders into a folder, within one file system and across two.

#include "library/FileOperations.h"

#include "support/TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using wavebay::test::makeFolder;
using wavebay::test::patternBytes;
using wavebay::test::TemporaryFolder;

namespace
{

    void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

        // An empty file is written as such (replaceWithData would remove it).
        if (bytes.isEmpty())
            ASSERT_TRUE (file.create().wasOk());
        else
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    juce::MemoryBlock readBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    bool nameIsTaken (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    dev_t deviceOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_dev : 0;
    }

    // Every name in the folder, hidden ones included, sorted.
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    void makeSymlink (const juce::File& link, const juce::String& pointsTo)
    {
        ASSERT_EQ (::symlink (pointsTo.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    }

    void makePipe (const juce::File& pipe)
    {
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    }

    struct stat lstatOf (const juce::File& file)
    {
        struct stat info {};
        ::lstat (file.getFullPathName().toRawUTF8(), &info);
        return info;
    }

    // A checksum of the bytes (FNV-1a), so that a listing shows changed content.
    juce::String checksum (const juce::MemoryBlock& bytes)
    {
        juce::uint64 hash = 14695981039346656037ull;

        for (size_t i = 0; i < bytes.getSize(); ++i)
            hash = (hash ^ (juce::uint8) bytes[i]) * 1099511628211ull;

        return juce::String::toHexString ((juce::int64) hash);
    }

    // One line per entry below the folder, depth first in name order, links
    // not followed: its path, its kind, and a file's size and checksum or a
    // link's text. Equal listings mean equal trees.
    juce::StringArray listing (const juce::File& folder, const juce::String& relative = {})
    {
        std::vector<std::string> names;

        if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
        {
            while (const auto* entry = ::readdir (dir))
                if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                    names.push_back (entry->d_name);

            ::closedir (dir);
        }

        std::sort (names.begin(), names.end());
        juce::StringArray lines;

        for (const auto& name : names)
        {
            const auto file = folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
            const auto path = relative + juce::String::fromUTF8 (name.c_str());
            const auto info = lstatOf (file);

            if (S_ISDIR (info.st_mode))
            {
                lines.add (path + "/");
                lines.addArray (listing (file, path + "/"));
            }
            else if (S_ISLNK (info.st_mode))
            {
                char text[4096] {};
                const auto length = ::readlink (file.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
                lines.add (path + " -> " + juce::String::fromUTF8 (text, (int) juce::jmax ((ssize_t) 0, length)));
            }
            else if (S_ISREG (info.st_mode))
            {
                lines.add (path + " " + juce::String ((juce::int64) info.st_size) + " " + checksum (readBytes (file)));
            }
            else
            {
                lines.add (path + " (special)");
            }
        }

        return lines;
    }

    // The modification time in nanoseconds, of the entry itself (not what a link leads to).
    juce::int64 modifiedNs (const juce::File& file)
    {
        const auto info = lstatOf (file);
        return (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    }

    void setModified (const juce::File& file, juce::int64 seconds)
    {
        const struct timespec times[2] { { (time_t) seconds, 0 }, { (time_t) seconds, 123456789 } };
        ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    // Sets the function transferFiles calls before each transfer for the
    // object's lifetime.
    struct ScopedBeforeTransferHook
    {
        explicit ScopedBeforeTransferHook (FileOperations::BeforeTransferHook hook)
        {
            FileOperations::setBeforeTransferHook (std::move (hook));
        }

        ~ScopedBeforeTransferHook() { FileOperations::setBeforeTransferHook (nullptr); }
    };

    // A folder on another file system than the temporary folder (/dev/shm is
    // a tmpfs where there is one), deleted with its contents when the object
    // goes; isValid() is false when there is none.
    struct OtherFileSystemFolder
    {
        OtherFileSystemFolder()
        {
            const juce::File shm ("/dev/shm");
            TemporaryFolder probe;

            if (shm.isDirectory() && deviceOf (shm) != deviceOf (probe.get()))
            {
                folder = shm.getChildFile ("wavebay-test-" + juce::Uuid().toString());

                if (! folder.createDirectory().wasOk())
                    folder = juce::File();
            }
        }

        ~OtherFileSystemFolder()
        {
            if (folder != juce::File())
                folder.deleteRecursively();
        }

        bool isValid() const { return folder != juce::File(); }

        juce::File folder;
    };

    // A recording session as a folder: nested folders, several files (one of
    // several copy blocks, one empty, one hidden), an empty folder, and links
    // inside the tree, out of it and to nowhere; fixed times on every file
    // and on one folder.
    juce::File makeSession (const juce::File& session, const juce::File& outsideFile)
    {
        writeBytes (session.getChildFile ("take 1.wav"), patternBytes (1000, 40));
        writeBytes (session.getChildFile ("long take.wav"), patternBytes ((5 << 20) / 2 + 17, 41));
        writeBytes (session.getChildFile (".notes"), patternBytes (30, 42));
        writeBytes (session.getChildFile ("Takes/2024/a.wav"), patternBytes (2000, 43));
        writeBytes (session.getChildFile ("Takes/2024/b.wav"), juce::MemoryBlock());
        EXPECT_TRUE (session.getChildFile ("Empty").createDirectory().wasOk());
        makeSymlink (session.getChildFile ("Takes/latest.wav"), "2024/a.wav");
        makeSymlink (session.getChildFile ("outside.wav"), outsideFile.getFullPathName());
        makeSymlink (session.getChildFile ("dangling.wav"), "/nonexistent/dangling.wav");

        for (const auto* name : { "take 1.wav", "long take.wav", ".notes", "Takes/2024/a.wav", "Takes/2024/b.wav" })
            setModified (session.getChildFile (name), 1600000000);

        setModified (session.getChildFile ("Takes/2024"), 1500000000);
        return session;
    }
}

// A rename to a free name goes through; one onto any existing name, even a
// link that points nowhere, fails and leaves both names as they were.
TEST (FileOperations, RenameWithoutReplacingNeverReplaces)
{
    struct Case
    {
        const char* scenario;
        std::function<void (const juce::File& from, const juce::File& to)> prepare;
        bool succeeds;
    };

    const std::vector<Case> cases {
        { "free name", [] (const juce::File&, const juce::File&) {}, true },
        { "existing file", [] (const juce::File&, const juce::File& to) { writeBytes (to, patternBytes (10, 2)); }, false },
        { "dangling link", [] (const juce::File&, const juce::File& to) { makeSymlink (to, "/nonexistent/target.wav"); }, false },
        { "existing folder", [] (const juce::File&, const juce::File& to) { ASSERT_TRUE (to.createDirectory().wasOk()); }, false },
        { "hard link of the same file", [] (const juce::File& from, const juce::File& to)
          { ASSERT_EQ (::link (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()), 0); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        TemporaryFolder temp;
        const auto from = temp.getChildFile ("take.wav");
        const auto to = temp.getChildFile ("song.wav");
        const auto content = patternBytes (5000, 1);
        writeBytes (from, content);
        c.prepare (from, to);
        const auto namesBefore = namesIn (temp.get());
        const auto targetBefore = to.existsAsFile() ? readBytes (to) : juce::MemoryBlock();

        const auto result = FileOperations::renameWithoutReplacing (from, to);

        EXPECT_EQ (result.wasOk(), c.succeeds) << result.getErrorMessage();

        if (c.succeeds)
        {
            EXPECT_FALSE (nameIsTaken (from));
            EXPECT_EQ (readBytes (to), content);
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().contains (from.getFullPathName())) << result.getErrorMessage();
            EXPECT_EQ (namesIn (temp.get()), namesBefore);
            EXPECT_EQ (readBytes (from), content);

            if (to.existsAsFile())
            {
                EXPECT_EQ (readBytes (to), targetBefore);
            }
        }
    }
}

// A missing source and a rename onto its own name fail with a readable reason.
TEST (FileOperations, RenameWithoutReplacingReportsFailures)
{
    TemporaryFolder temp;
    const auto file = temp.getChildFile ("take.wav");
    writeBytes (file, patternBytes (100, 3));

    const auto missing = FileOperations::renameWithoutReplacing (temp.getChildFile ("gone.wav"), temp.getChildFile ("new.wav"));
    EXPECT_TRUE (missing.failed());
    EXPECT_TRUE (missing.getErrorMessage().contains ("No such file")) << missing.getErrorMessage();
    EXPECT_FALSE (nameIsTaken (temp.getChildFile ("new.wav")));

    EXPECT_TRUE (FileOperations::renameWithoutReplacing (file, file).failed());
    EXPECT_TRUE (file.existsAsFile());

    // Letter case alone is a rename on this file system.
    const auto renamed = temp.getChildFile ("Take.wav");
    ASSERT_TRUE (FileOperations::renameWithoutReplacing (file, renamed).wasOk());
    EXPECT_EQ (namesIn (temp.get()), juce::StringArray { "Take.wav" });
}

// The target check's messages, in the order its rules apply.
TEST (FileOperations, CheckTargetMessages)
{
    TemporaryFolder temp;
    const auto source = temp.getChildFile ("from/take.wav");
    const auto destination = temp.getChildFile ("to");
    writeBytes (source, patternBytes (10, 4));
    ASSERT_TRUE (destination.createDirectory().wasOk());

    const juce::String invalid ("The specified file name is invalid."), exists ("A file with the same name already exists.");

    EXPECT_EQ (FileOperations::checkTarget (juce::File(), destination), invalid);
    EXPECT_EQ (FileOperations::checkTarget (source, juce::File()), invalid);
    EXPECT_EQ (FileOperations::checkTarget (source, destination), juce::String());
    EXPECT_EQ (FileOperations::checkTarget (source, source.getParentDirectory()), exists);

    // A link that points nowhere still takes the name.
    makeSymlink (destination.getChildFile ("take.wav"), "/nonexistent/take.wav");
    EXPECT_EQ (FileOperations::checkTarget (source, destination), exists);
}

// Copies arrive whole (also files of several blocks), keep their sources and
// their modification times, and leave no temporary file behind.
TEST (FileOperations, CopyKeepsSourcesAndLeavesNoTemporaryFiles)
{
    TemporaryFolder temp;
    const auto sources = temp.getChildFile ("source");
    const auto destination = temp.getChildFile ("destination");
    ASSERT_TRUE (destination.createDirectory().wasOk());

    const juce::Array<juce::File> files { sources.getChildFile ("take 1.wav"), sources.getChildFile ("empty.wav"),
                                          sources.getChildFile ("long take.wav") };
    const std::vector<juce::MemoryBlock> contents { patternBytes (1000, 5), juce::MemoryBlock(),
                                                    patternBytes ((5 << 20) / 2 + 17, 6) };

    for (int i = 0; i < files.size(); ++i)
    {
        writeBytes (files[i], contents[(size_t) i]);
        ASSERT_TRUE (files[i].setLastModificationTime (juce::Time (2021, 4, 5, 6, 7, 8)));
    }

    const auto result = FileOperations::transferFiles (files, destination, false);

    EXPECT_TRUE (result.failures.isEmpty()) << result.failures.joinIntoString ("\n");
    EXPECT_TRUE (result.moved.isEmpty());
    ASSERT_EQ (result.created.size(), files.size());

    for (int i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE (files[i].getFileName());
        EXPECT_EQ (result.created[i], destination.getChildFile (files[i].getFileName()));
        EXPECT_EQ (readBytes (files[i]), contents[(size_t) i]);
        EXPECT_EQ (readBytes (result.created[i]), contents[(size_t) i]);
        EXPECT_EQ (result.created[i].getLastModificationTime(), juce::Time (2021, 4, 5, 6, 7, 8));
    }

    EXPECT_EQ (namesIn (destination), (juce::StringArray { "empty.wav", "long take.wav", "take 1.wav" }));
}

// Moves within one file system: sources gone, targets with the same bytes.
TEST (FileOperations, MoveWithinOneFileSystem)
{
    TemporaryFolder temp;
    const auto destination = temp.getChildFile ("destination");
    ASSERT_TRUE (destination.createDirectory().wasOk());
    const juce::Array<juce::File> files { temp.getChildFile ("a.wav"), temp.getChildFile ("b.wav") };

    for (int i = 0; i < files.size(); ++i)
        writeBytes (files[i], patternBytes (3000, 10 + i));

    const auto result = FileOperations::transferFiles (files, destination, true);

    EXPECT_TRUE (result.failures.isEmpty()) << result.failures.joinIntoString ("\n");
    EXPECT_EQ (result.moved, files);
    EXPECT_EQ (result.created, (juce::Array<juce::File> { destination.getChildFile ("a.wav"), destination.getChildFile ("b.wav") }));

    for (int i = 0; i < files.size(); ++i)
    {
        EXPECT_FALSE (nameIsTaken (files[i]));
        EXPECT_EQ (readBytes (result.created[i]), patternBytes (3000, 10 + i));
    }
}

// An existing name (file or dangling link) is refused, copy or move, with the
// source intact, the existing target untouched and the exact message; the
// other files and folders of the same call still arrive.
TEST (FileOperations, RefusesExistingNames)
{
    for (const bool move : { false, true })
    {
        SCOPED_TRACE (move ? "move" : "copy");
        TemporaryFolder temp;
        const auto destination = temp.getChildFile ("destination");
        const auto taken = temp.getChildFile ("taken.wav");
        const auto dangling = temp.getChildFile ("dangling.wav");
        const auto folder = temp.getChildFile ("session");
        const auto free = temp.getChildFile ("free.wav");

        writeBytes (taken, patternBytes (2000, 20));
        writeBytes (dangling, patternBytes (2000, 21));
        writeBytes (free, patternBytes (2000, 22));
        writeBytes (folder.getChildFile ("inner.wav"), patternBytes (10, 23));
        writeBytes (destination.getChildFile ("taken.wav"), patternBytes (500, 24));
        makeSymlink (destination.getChildFile ("dangling.wav"), "/nonexistent/dangling.wav");

        const auto result = FileOperations::transferFiles ({ taken, dangling, folder, free }, destination, move);

        const juce::String verb (move ? "move" : "copy");
        EXPECT_EQ (result.failures, (juce::StringArray {
            "Could not " + verb + " \"" + taken.getFullPathName() + "\" to \"" + destination.getChildFile ("taken.wav").getFullPathName() + "\".",
            "Could not " + verb + " \"" + dangling.getFullPathName() + "\" to \"" + destination.getChildFile ("dangling.wav").getFullPathName() + "\"." }));

        EXPECT_EQ (result.created, (juce::Array<juce::File> { destination.getChildFile ("session"), destination.getChildFile ("free.wav") }));
        EXPECT_EQ (result.moved, move ? (juce::Array<juce::File> { folder, free }) : juce::Array<juce::File>());

        EXPECT_EQ (readBytes (taken), patternBytes (2000, 20));
        EXPECT_EQ (readBytes (dangling), patternBytes (2000, 21));
        EXPECT_EQ (readBytes (destination.getChildFile ("taken.wav")), patternBytes (500, 24));
        EXPECT_EQ (readBytes (destination.getChildFile ("free.wav")), patternBytes (2000, 22));
        EXPECT_EQ (readBytes (destination.getChildFile ("session/inner.wav")), patternBytes (10, 23));
        EXPECT_EQ (folder.isDirectory(), ! move);
        EXPECT_EQ (namesIn (destination), (juce::StringArray { "dangling.wav", "free.wav", "session", "taken.wav" }));
    }
}

// A move to another file system copies, checks and only then removes the
// source; onto a taken name it changes nothing and leaves no temporary file.
TEST (FileOperations, MoveAcrossFileSystems)
{
    const juce::File shm ("/dev/shm");
    TemporaryFolder temp;

    if (! shm.isDirectory() || deviceOf (shm) == deviceOf (temp.get()))
        GTEST_SKIP() << "needs /dev/shm on another file system than " << temp.get().getFullPathName();

    const auto sources = shm.getChildFile ("wavebay-test-" + juce::Uuid().toString());
    ASSERT_TRUE (sources.createDirectory().wasOk());
    const auto cleanUp = [&sources] { sources.deleteRecursively(); };
    struct Finally { std::function<void()> run; ~Finally() { run(); } } finally { cleanUp };

    const auto destination = temp.getChildFile ("destination");
    const auto moving = sources.getChildFile ("long take.wav");
    const auto blocked = sources.getChildFile ("taken.wav");
    const auto content = patternBytes ((3 << 20) + 5, 30);
    writeBytes (moving, content);
    writeBytes (blocked, patternBytes (100, 31));
    writeBytes (destination.getChildFile ("taken.wav"), patternBytes (50, 32));
    ASSERT_TRUE (moving.setLastModificationTime (juce::Time (2020, 1, 2, 3, 4, 5)));

    const auto result = FileOperations::transferFiles ({ moving, blocked }, destination, true);

    EXPECT_EQ (result.moved, juce::Array<juce::File> { moving });
    EXPECT_EQ (result.created, juce::Array<juce::File> { destination.getChildFile ("long take.wav") });
    ASSERT_EQ (result.failures.size(), 1);
    EXPECT_TRUE (result.failures[0].startsWith ("Could not move \"" + blocked.getFullPathName())) << result.failures[0];

    EXPECT_FALSE (nameIsTaken (moving));
    EXPECT_EQ (readBytes (destination.getChildFile ("long take.wav")), content);
    EXPECT_EQ (destination.getChildFile ("long take.wav").getLastModificationTime(), juce::Time (2020, 1, 2, 3, 4, 5));
    EXPECT_EQ (readBytes (blocked), patternBytes (100, 31));
    EXPECT_EQ (readBytes (destination.getChildFile ("taken.wav")), patternBytes (50, 32));
    EXPECT_EQ (namesIn (destination), (juce::StringArray { "long take.wav", "taken.wav" }));
}

// A copied folder holds the same tree: nested folders, every file with its
// bytes and times, the empty folder, and each link as a link with its own
// text (never followed out of the tree); the source stays as it was and no
// temporary file is left.
TEST (FileOperations, FolderCopyIsCompleteAndVerified)
{
    TemporaryFolder temp;
    const auto outside = temp.getChildFile ("outside.wav");
    writeBytes (outside, patternBytes (700, 44));
    const auto session = makeSession (temp.getChildFile ("Session"), outside);
    const auto destination = makeFolder (temp.getChildFile ("Destination"));
    const auto before = listing (session);

    const auto result = FileOperations::transferFiles ({ session }, destination, false);

    const auto copy = destination.getChildFile ("Session");
    EXPECT_TRUE (result.failures.isEmpty()) << result.failures.joinIntoString ("\n");
    EXPECT_TRUE (result.moved.isEmpty());
    EXPECT_EQ (result.created, juce::Array<juce::File> { copy });

    EXPECT_EQ (listing (copy), before);
    EXPECT_EQ (listing (session), before);
    EXPECT_EQ (listing (copy).joinIntoString ("\n").indexOf ("partial"), -1);
    EXPECT_EQ (namesIn (destination), juce::StringArray { "Session" });
    EXPECT_EQ (readBytes (outside), patternBytes (700, 44));
    EXPECT_TRUE (S_ISLNK (lstatOf (copy.getChildFile ("outside.wav")).st_mode));

    for (const auto* name : { "take 1.wav", "long take.wav", ".notes", "Takes/2024/a.wav", "Takes/2024/b.wav", "Takes/2024" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (modifiedNs (copy.getChildFile (name)), modifiedNs (session.getChildFile (name)));
    }
}

// A folder moved within one file system is renamed: the same tree under the
// new name, the times untouched, the source name gone.
TEST (FileOperations, MoveFolderWithinOneFileSystem)
{
    TemporaryFolder temp;
    const auto outside = temp.getChildFile ("outside.wav");
    writeBytes (outside, patternBytes (700, 45));
    const auto session = makeSession (temp.getChildFile ("Session"), outside);
    const auto destination = makeFolder (temp.getChildFile ("Destination"));
    const auto before = listing (session);
    const auto time = modifiedNs (session.getChildFile ("Takes/2024/a.wav"));

    const auto result = FileOperations::transferFiles ({ session }, destination, true);

    EXPECT_TRUE (result.failures.isEmpty()) << result.failures.joinIntoString ("\n");
    EXPECT_EQ (result.moved, juce::Array<juce::File> { session });
    EXPECT_EQ (result.created, juce::Array<juce::File> { destination.getChildFile ("Session") });
    EXPECT_FALSE (nameIsTaken (session));
    EXPECT_EQ (listing (destination.getChildFile ("Session")), before);
    EXPECT_EQ (modifiedNs (destination.getChildFile ("Session/Takes/2024/a.wav")), time);
}

// A folder moved to another file system arrives whole with its times, and only
// then is the source deleted; beside it, a folder whose name is taken there
// changes nothing on either side.
TEST (FileOperations, MoveFolderAcrossFileSystems)
{
    OtherFileSystemFolder other;
    TemporaryFolder temp;

    if (! other.isValid())
        GTEST_SKIP() << "needs /dev/shm on another file system than " << temp.get().getFullPathName();

    const auto outside = temp.getChildFile ("outside.wav");
    writeBytes (outside, patternBytes (700, 46));
    const auto session = makeSession (other.folder.getChildFile ("Session"), outside);
    const auto blocked = other.folder.getChildFile ("Blocked");
    writeBytes (blocked.getChildFile ("mine.wav"), patternBytes (100, 47));
    const auto destination = makeFolder (temp.getChildFile ("Destination"));
    writeBytes (destination.getChildFile ("Blocked/mine.wav"), patternBytes (60, 48));
    const auto sessionBefore = listing (session);
    const auto blockedBefore = listing (blocked);
    const auto destinationBlockedBefore = listing (destination.getChildFile ("Blocked"));
    const auto time = modifiedNs (session.getChildFile ("long take.wav"));

    const auto result = FileOperations::transferFiles ({ session, blocked }, destination, true);

    EXPECT_EQ (result.moved, juce::Array<juce::File> { session });
    EXPECT_EQ (result.created, juce::Array<juce::File> { destination.getChildFile ("Session") });
    EXPECT_EQ (result.failures, juce::StringArray ("Could not move \"" + blocked.getFullPathName() + "\" to \""
                                                   + destination.getChildFile ("Blocked").getFullPathName() + "\"."));

    EXPECT_FALSE (nameIsTaken (session));
    EXPECT_EQ (listing (destination.getChildFile ("Session")), sessionBefore);
    EXPECT_EQ (modifiedNs (destination.getChildFile ("Session/long take.wav")), time);
    EXPECT_EQ (listing (blocked), blockedBefore);
    EXPECT_EQ (listing (destination.getChildFile ("Blocked")), destinationBlockedBefore);
    EXPECT_EQ (namesIn (destination), (juce::StringArray { "Blocked", "Session" }));
}

// Whatever takes the target's name just before the transfer (after any check a
// pane made) stays exactly as it was, copy or move, on one file system or
// across two; the source stays whole and nothing else appears.
TEST (FileOperations, FolderTransferNeverReplacesATargetThatAppearsLate)
{
    struct Appearing
    {
        const char* what;
        std::function<void (const juce::File& target)> make;
    };

    const std::vector<Appearing> appearing {
        { "a file", [] (const juce::File& target) { writeBytes (target, patternBytes (300, 50)); } },
        { "a folder holding a file of the same name", [] (const juce::File& target)
          { writeBytes (target.getChildFile ("take.wav"), patternBytes (400, 51)); } },
        { "an empty folder", [] (const juce::File& target) { EXPECT_TRUE (target.createDirectory().wasOk()); } },
        { "a link to nowhere", [] (const juce::File& target) { makeSymlink (target, "/nonexistent/session"); } },
    };

    struct Mode
    {
        const char* name;
        bool move, acrossFileSystems;
    };

    OtherFileSystemFolder other;

    for (const auto& mode : { Mode { "copy", false, false }, Mode { "move", true, false }, Mode { "copy to another file system", false, true },
                              Mode { "move to another file system", true, true } })
    {
        if (mode.acrossFileSystems && ! other.isValid())
            continue;

        for (const auto& appear : appearing)
        {
            SCOPED_TRACE (juce::String (mode.name) + ", " + appear.what);
            TemporaryFolder temp;
            const auto sourceRoot = mode.acrossFileSystems ? other.folder.getChildFile (juce::Uuid().toString()) : temp.get();
            const auto session = sourceRoot.getChildFile ("Session");
            writeBytes (session.getChildFile ("take.wav"), patternBytes (5000, 52));
            writeBytes (session.getChildFile ("Inner/more.wav"), patternBytes (500, 53));
            const auto destination = makeFolder (temp.getChildFile ("Destination"));
            const auto target = destination.getChildFile ("Session");
            const auto sourceBefore = listing (session);
            juce::StringArray destinationBefore;

            const ScopedBeforeTransferHook hook ([&] (const juce::File& source, const juce::File& to)
            {
                EXPECT_EQ (source, session);
                EXPECT_EQ (to, target);
                appear.make (to);
                destinationBefore = listing (destination);
            });

            const auto result = FileOperations::transferFiles ({ session }, destination, mode.move);

            EXPECT_EQ (result.failures, juce::StringArray ((mode.move ? "Could not move \"" : "Could not copy \"")
                                                           + session.getFullPathName() + "\" to \"" + target.getFullPathName() + "\"."));
            EXPECT_TRUE (result.created.isEmpty());
            EXPECT_TRUE (result.moved.isEmpty());
            EXPECT_FALSE (destinationBefore.isEmpty());
            EXPECT_EQ (listing (destination), destinationBefore);
            EXPECT_EQ (listing (session), sourceBefore);

            if (mode.acrossFileSystems)
                sourceRoot.deleteRecursively();
        }
    }
}

// A folder that holds something no copy can hold (a pipe) is not copied: the
// copy takes back exactly what it made, never what was in the destination
// before, and a move to another file system leaves the source whole.
TEST (FileOperations, FailedFolderCopyTakesBackOnlyWhatItMade)
{
    OtherFileSystemFolder other;

    for (const bool acrossFileSystems : { false, true })
    {
        for (const bool move : { false, true })
        {
            // Within one file system a move is a rename, which takes the pipe along.
            if ((acrossFileSystems && ! other.isValid()) || (move && ! acrossFileSystems))
                continue;

            SCOPED_TRACE (juce::String (move ? "move" : "copy") + (acrossFileSystems ? " to another file system" : ""));
            TemporaryFolder temp;
            const auto sourceRoot = acrossFileSystems ? other.folder.getChildFile (juce::Uuid().toString()) : temp.get();
            const auto session = sourceRoot.getChildFile ("Session");
            writeBytes (session.getChildFile ("a.wav"), patternBytes (3000, 60));
            writeBytes (session.getChildFile ("Inner/b.wav"), patternBytes (3000, 61));
            makeSymlink (session.getChildFile ("Inner/link.wav"), "b.wav");
            makePipe (session.getChildFile ("Inner/zz pipe"));
            writeBytes (session.getChildFile ("zz last.wav"), patternBytes (10, 62));
            const auto destination = makeFolder (temp.getChildFile ("Destination"));
            writeBytes (destination.getChildFile ("Keep/mine.wav"), patternBytes (80, 63));
            const auto sourceBefore = listing (session);
            const auto destinationBefore = listing (destination);

            const auto result = FileOperations::transferFiles ({ session }, destination, move);

            EXPECT_EQ (result.failures, juce::StringArray ((move ? "Could not move \"" : "Could not copy \"") + session.getFullPathName()
                                                           + "\" to \"" + destination.getChildFile ("Session").getFullPathName() + "\"."));
            EXPECT_TRUE (result.created.isEmpty());
            EXPECT_TRUE (result.moved.isEmpty());
            EXPECT_EQ (listing (destination), destinationBefore);
            EXPECT_EQ (listing (session), sourceBefore);

            if (acrossFileSystems)
                sourceRoot.deleteRecursively();
        }
    }
}

// A folder into itself or into one of its own subfolders, also reached through
// a link, is refused by the check and by the transfer, with the same message;
// nothing changes on disk.
TEST (FileOperations, RefusesAFolderIntoItself)
{
    TemporaryFolder temp;
    const auto session = temp.getChildFile ("Session");
    writeBytes (session.getChildFile ("Inner/Deeper/take.wav"), patternBytes (100, 70));
    makeSymlink (temp.getChildFile ("shortcut"), session.getChildFile ("Inner").getFullPathName());
    makeSymlink (temp.getChildFile ("itself"), session.getFullPathName());
    const auto before = listing (temp.get());

    const juce::String itself ("Copying a folder to itself is not allowed.");
    const juce::String descendant ("Copying a folder to it's descendant folder is not allowed");

    struct Case
    {
        juce::File destination;
        juce::String message;
    };

    for (const auto& c : { Case { session, itself }, Case { session.getChildFile ("Inner"), descendant },
                           Case { session.getChildFile ("Inner/Deeper"), descendant },
                           Case { temp.getChildFile ("shortcut"), descendant },
                           Case { temp.getChildFile ("itself"), itself } })
    {
        SCOPED_TRACE (c.destination.getFullPathName());
        EXPECT_EQ (FileOperations::checkTarget (session, c.destination), c.message);

        for (const bool move : { false, true })
        {
            const auto result = FileOperations::transferFiles ({ session }, c.destination, move);
            EXPECT_EQ (result.failures, juce::StringArray (c.message));
            EXPECT_TRUE (result.created.isEmpty());
            EXPECT_TRUE (result.moved.isEmpty());
            EXPECT_EQ (listing (temp.get()), before);
        }
    }
}

// A move to another file system deletes only what it copied: an entry of the
// source that cannot be deleted stays with its folders, the copy is complete,
// and the move is reported as incomplete.
TEST (FileOperations, MoveAcrossFileSystemsReportsASourceLeftBehind)
{
    OtherFileSystemFolder other;
    TemporaryFolder temp;

    if (! other.isValid())
        GTEST_SKIP() << "needs /dev/shm on another file system than " << temp.get().getFullPathName();

    const auto session = temp.getChildFile ("Session");
    writeBytes (session.getChildFile ("a.wav"), patternBytes (2000, 80));
    writeBytes (session.getChildFile ("Locked/keep.wav"), patternBytes (2000, 81));
    writeBytes (session.getChildFile ("Open/b.wav"), patternBytes (2000, 82));
    const auto locked = session.getChildFile ("Locked/keep.wav");
    const auto before = listing (session);

    // The file cannot be deleted: immutable for the superuser, in a read-only
    // folder for anyone else.
    const auto isRoot = ::geteuid() == 0;
    auto lockedFlags = 0;

    const auto setImmutable = [&] (bool immutable)
    {
        const auto fd = ::open (locked.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        auto done = false;

        if (fd >= 0 && ::ioctl (fd, FS_IOC_GETFLAGS, &lockedFlags) == 0)
        {
            auto flags = immutable ? (lockedFlags | FS_IMMUTABLE_FL) : (lockedFlags & ~FS_IMMUTABLE_FL);
            done = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }

        if (fd >= 0)
            ::close (fd);

        return done;
    };

    if (isRoot ? ! setImmutable (true) : ! session.getChildFile ("Locked").setReadOnly (true))
        GTEST_SKIP() << "cannot make a file undeletable here";

    struct Finally { std::function<void()> run; ~Finally() { run(); } } unlock { [&]
    {
        if (isRoot)
        {
            setImmutable (false);
        }
        else
        {
            session.getChildFile ("Locked").setReadOnly (false);
            other.folder.getChildFile ("Session/Locked").setReadOnly (false);
        }
    } };

    const auto result = FileOperations::transferFiles ({ session }, other.folder, true);

    const auto target = other.folder.getChildFile ("Session");
    EXPECT_EQ (result.created, juce::Array<juce::File> { target });
    EXPECT_TRUE (result.moved.isEmpty());
    EXPECT_EQ (result.failures, juce::StringArray ("Could not move \"" + session.getFullPathName() + "\" to \"" + target.getFullPathName()
                                                   + "\" completely: the copy is complete, but some of the original could not be deleted."));
    EXPECT_EQ (listing (target), before);
    EXPECT_EQ (listing (session), (juce::StringArray { "Locked/", "Locked/keep.wav 2000 " + checksum (patternBytes (2000, 81)) }));
}
