// Renames that never replace, the paste target check, and copies and moves of
// real files into a folder, within one file system and across two.

#include "FileOperations.h"

#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using wavebay::test::TemporaryFolder;

namespace
{
    // Bytes that differ from block to block, so that a misplaced block shows.
    juce::MemoryBlock patternBytes (size_t size, int seed)
    {
        juce::MemoryBlock bytes (size);
        juce::Random random (seed);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) random.nextInt (256);

        return bytes;
    }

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

// An existing name (file or dangling link) and a folder are refused, copy or
// move, with the source intact, the existing target untouched and the exact
// message; the other files of the same call still arrive.
TEST (FileOperations, RefusesExistingNamesAndFolders)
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
            "Could not " + verb + " \"" + dangling.getFullPathName() + "\" to \"" + destination.getChildFile ("dangling.wav").getFullPathName() + "\".",
            "Could not " + verb + " \"" + folder.getFullPathName() + "\" to \"" + destination.getChildFile ("session").getFullPathName() + "\"." }));

        EXPECT_EQ (result.created, juce::Array<juce::File> { destination.getChildFile ("free.wav") });
        EXPECT_EQ (result.moved, move ? juce::Array<juce::File> { free } : juce::Array<juce::File>());

        EXPECT_EQ (readBytes (taken), patternBytes (2000, 20));
        EXPECT_EQ (readBytes (dangling), patternBytes (2000, 21));
        EXPECT_EQ (readBytes (folder.getChildFile ("inner.wav")), patternBytes (10, 23));
        EXPECT_EQ (readBytes (destination.getChildFile ("taken.wav")), patternBytes (500, 24));
        EXPECT_EQ (readBytes (destination.getChildFile ("free.wav")), patternBytes (2000, 22));
        EXPECT_EQ (namesIn (destination), (juce::StringArray { "dangling.wav", "free.wav", "taken.wav" }));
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
