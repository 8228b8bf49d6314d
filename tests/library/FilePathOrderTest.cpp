// The order of the file list's entries: sorting the short keys of a listing
// gives the order of its whole paths, also for folder paths that end in
// digits or spaces and for names full of digits, spaces, dots and letter
// case; the merge sort keeps equal keys in order and gives up when asked.

#include "library/FilePathOrder.h"

#include "support/TestSupport.h"

#include <algorithm>

namespace
{
    // The order of the whole paths, by the same merge sort.
    std::vector<int> orderOfPaths (const std::vector<juce::String>& paths)
    {
        std::vector<int> order;
        EXPECT_TRUE (sortPathKeys (paths, order, nullptr));
        return order;
    }

    juce::String randomName (juce::Random& random)
    {
        static const juce::juce_wchar pieces[] { 'a', 'A', 'b', 'B', 'z', '0', '1', '2', '9', ' ', ' ', '.', '_', '-', 0xe9, 0xc9, '\t' };
        juce::String name;
        const auto length = 1 + random.nextInt (9);

        for (int i = 0; i < length; ++i)
        {
            // Runs of digits, some with leading zeros.
            if (random.nextInt (4) == 0)
                name << juce::String (random.nextInt (3) == 0 ? "0" : "") << juce::String (random.nextInt (120));
            else
                name << juce::String::charToString (pieces[random.nextInt ((int) std::size (pieces))]);
        }

        return name;
    }
}

// The keys of a listing sort as its whole paths do.
TEST (FilePathOrder, KeysSortAsWholePaths)
{
    juce::Random random (1234);

    for (const auto* folderPath : { "/tmp/Day 1", "/tmp/take 007", "/tmp/ends in space ", "/tmp/x.2", "/tmp/A", "/", "/tmp/caf\xc3\xa9 10" })
    {
        const juce::File folder (juce::String::fromUTF8 (folderPath));
        SCOPED_TRACE (folder.getFullPathName());

        for (int round = 0; round < 20; ++round)
        {
            std::vector<juce::String> paths;

            for (int i = 0; i < 60; ++i)
            {
                // Files of the folder, and of folders below it.
                auto relative = randomName (random);

                if (random.nextInt (4) == 0)
                    relative = randomName (random) + "/" + relative;

                paths.push_back (juce::File::addTrailingSeparator (folder.getFullPathName()) + relative);
            }

            // A few that differ only in case or digits, and one twice.
            paths.push_back (folder.getChildFile ("Take 2.wav").getFullPathName());
            paths.push_back (folder.getChildFile ("take 2.wav").getFullPathName());
            paths.push_back (folder.getChildFile ("take 02.wav").getFullPathName());
            paths.push_back (folder.getChildFile ("take 10.wav").getFullPathName());
            paths.push_back (folder.getChildFile ("take 10.wav").getFullPathName());

            const auto keys = pathSortKeys (paths, folder);
            ASSERT_EQ (keys.size(), paths.size());

            // Below the root, each key is what follows the folder's path.
            for (size_t i = 0; i < keys.size(); ++i)
            {
                ASSERT_TRUE (keys[i].startsWithChar ('/')) << keys[i];
                ASSERT_TRUE (paths[i].endsWith (keys[i])) << keys[i];

                if (folder.getFullPathName() != "/")
                {
                    ASSERT_EQ (keys[i].length(), paths[i].length() - folder.getFullPathName().length()) << keys[i];
                }
            }

            std::vector<int> byKeys;
            ASSERT_TRUE (sortPathKeys (keys, byKeys, nullptr));
            ASSERT_EQ (byKeys, orderOfPaths (paths));

            // Neighbours in order: each before the next, or the same text after the same text.
            for (size_t i = 1; i < byKeys.size(); ++i)
            {
                const auto& a = paths[(size_t) byKeys[i - 1]];
                const auto& b = paths[(size_t) byKeys[i]];
                const auto order = comparePaths (a, b);
                ASSERT_TRUE (order < 0 || (a == b && byKeys[i - 1] < byKeys[i])) << a << " | " << b;
            }
        }
    }
}

// A path outside the folder leaves every key the whole path.
TEST (FilePathOrder, PathsOutsideTheFolderKeepTheirWholePath)
{
    const std::vector<juce::String> paths { "/tmp/a/x.wav", "/tmp/ab/y.wav" };
    EXPECT_EQ (pathSortKeys (paths, juce::File ("/tmp/a")), paths);
    EXPECT_EQ (pathSortKeys (paths, juce::File()), paths);
    EXPECT_EQ (pathSortKeys ({ "/tmp/a/x.wav", "/tmp/a/y/z.wav" }, juce::File ("/tmp/a")),
               (std::vector<juce::String> { "/x.wav", "/y/z.wav" }));
}

// Natural order, case after it, and equal paths in their given order.
TEST (FilePathOrder, SortsNaturallyThenByCase)
{
    const std::vector<juce::String> keys { "/take 10.wav", "/take 2.wav", "/Take 2.wav", "/b.wav", "/take 2.wav", "/A.wav" };
    std::vector<int> order;
    ASSERT_TRUE (sortPathKeys (keys, order, nullptr));
    EXPECT_EQ (order, (std::vector<int> { 5, 3, 2, 1, 4, 0 }));

    EXPECT_LT (comparePaths ("/take 9.wav", "/take 10.wav"), 0);
    EXPECT_GT (comparePaths ("/take.wav", "/Take.wav"), 0);
    EXPECT_EQ (comparePaths ("/take.wav", "/take.wav"), 0);

    std::vector<int> none;
    EXPECT_TRUE (sortPathKeys ({}, none, nullptr));
    EXPECT_TRUE (none.empty());
}

// Asked to stop, the sort gives up within a few thousand comparisons.
TEST (FilePathOrder, GivesUpWhenAsked)
{
    std::vector<juce::String> keys;

    for (int i = 0; i < 20000; ++i)
        keys.push_back ("/take " + juce::String ((i * 7919) % 20000) + ".wav");

    int questions = 0;
    std::vector<int> order;
    EXPECT_FALSE (sortPathKeys (keys, order, [&questions] { return ++questions == 3; }));
    EXPECT_EQ (questions, 3);

    questions = 0;
    ASSERT_TRUE (sortPathKeys (keys, order, [&questions] { ++questions; return false; }));
    EXPECT_GT (questions, 10);
    EXPECT_EQ (keys[(size_t) order.front()], "/take 0.wav");
    EXPECT_EQ (keys[(size_t) order.back()], "/take 19999.wav");
}
