// Birth time, modification time and size of real files in a temporary folder,
// as the file system (statx) reports them.

#include "library/FileTimes.h"

#include "support/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
    // Whether the file system of the temporary folder keeps birth times.
    bool temporaryFolderKeepsBirthTimes (const juce::File& folder)
    {
        const auto probe = folder.getChildFile ("birth-time-probe");
        probe.replaceWithText ("probe");
        return readFileTimes (probe).creationTime != 0;
    }
}

#define WAVEBAY_SKIP_WITHOUT_BIRTH_TIMES(folder)                                              \
    if (! temporaryFolderKeepsBirthTimes (folder))                                            \
        GTEST_SKIP() << "the file system of " << (folder).getFullPathName()                  \
                     << " reports no birth time (statx without STATX_BTIME), so there is " \
                        "nothing to compare"

// A new file's birth time is the moment it was made, and its size is what was written.
TEST (FileTimes, NewFileHasBirthTimeOfNowAndItsSize)
{
    const wavebay::test::TemporaryFolder folder;
    WAVEBAY_SKIP_WITHOUT_BIRTH_TIMES (folder.get());

    const auto before = juce::Time::currentTimeMillis();
    const auto file = folder.getChildFile ("new.wav");
    juce::MemoryBlock bytes (12345, true);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto after = juce::Time::currentTimeMillis();

    const auto times = readFileTimes (file);

    // File systems stamp with a coarse clock, so allow a little either way.
    EXPECT_GE (times.creationTime, before - 2000);
    EXPECT_LE (times.creationTime, after + 2000);
    EXPECT_GE (times.modificationTime, times.creationTime);
    EXPECT_EQ (times.size, 12345);
}

// Writing to a file later moves its modification time but keeps its birth time.
TEST (FileTimes, RewritingKeepsBirthTimeAndMovesModificationTime)
{
    const wavebay::test::TemporaryFolder folder;
    WAVEBAY_SKIP_WITHOUT_BIRTH_TIMES (folder.get());

    const auto file = folder.getChildFile ("take.wav");
    ASSERT_TRUE (file.replaceWithText ("first"));
    const auto first = readFileTimes (file);

    std::this_thread::sleep_for (std::chrono::milliseconds (1200));
    ASSERT_TRUE (file.appendText (" and more"));
    const auto second = readFileTimes (file);

    EXPECT_EQ (second.creationTime, first.creationTime);
    EXPECT_GE (second.modificationTime - first.modificationTime, 1000);
    EXPECT_EQ (second.size, (juce::int64) std::strlen ("first and more"));
}

// The modification time is read to the millisecond, before and after 1970 too.
TEST (FileTimes, ModificationTimeHasMillisecondPrecision)
{
    struct Case
    {
        time_t seconds;
        long nanoseconds;
        juce::int64 expectedMs;
    };

    const Case cases[] = {
        { 1700000000, 123456789, 1700000000123 }, // 123 ms, the rest of the nanoseconds dropped
        { 1700000000, 999999999, 1700000000999 }, // rounds down, never up into the next second
        { 0, 1000000, 1 },                        // just after the epoch
        { -1, 500000000, -500 },                  // half a second before the epoch
    };

    const wavebay::test::TemporaryFolder folder;
    const auto file = folder.getChildFile ("stamped.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.seconds) + " s + " + juce::String (c.nanoseconds) + " ns");

        const struct timespec stamps[2] = { { c.seconds, c.nanoseconds }, { c.seconds, c.nanoseconds } };
        ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), stamps, 0), 0);

        EXPECT_EQ (readFileTimes (file).modificationTime, c.expectedMs);
    }
}

// Paths that cannot be queried give zeros, never garbage.
TEST (FileTimes, UnreadablePathsGiveZeros)
{
    const wavebay::test::TemporaryFolder folder;

    const juce::File cases[] = {
        juce::File(),                                            // no path at all
        folder.getChildFile ("missing.wav"),                     // a missing file
        folder.getChildFile ("missing-folder/missing.wav"),      // a missing folder
    };

    for (const auto& file : cases)
    {
        SCOPED_TRACE (file.getFullPathName().toStdString());
        const auto times = readFileTimes (file);

        EXPECT_EQ (times.creationTime, 0);
        EXPECT_EQ (times.modificationTime, 0);
        EXPECT_EQ (times.size, 0);
        EXPECT_FALSE (times.regularFile);
    }
}

// Whether the path is a regular file, following links: the question that
// decides whether a listed file is opened at all.
TEST (FileTimes, TellsRegularFilesFromTheRest)
{
    const wavebay::test::TemporaryFolder folder;
    const auto file = folder.getChildFile ("take.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_EQ (::symlink ("take.wav", folder.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("gone.wav", folder.getChildFile ("dangling.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (folder.getChildFile ("folder.wav").createDirectory().wasOk());

    EXPECT_TRUE (readFileTimes (file).regularFile);
    EXPECT_TRUE (readFileTimes (folder.getChildFile ("link.wav")).regularFile);
    EXPECT_EQ (readFileTimes (folder.getChildFile ("link.wav")).size, 1);

    for (const auto* name : { "dangling.wav", "pipe.wav", "folder.wav" })
        EXPECT_FALSE (readFileTimes (folder.getChildFile (name)).regularFile) << name;
}
