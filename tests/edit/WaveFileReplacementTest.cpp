// Replacing files without destroying what they replace: new hidden files
// beside the targets, put in place together or not at all.

#include "edit/WaveFileReplacement.h"

#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using wavebay::test::TemporaryFolder;
    using TargetCheck = WaveFileReplacement::TargetCheck;

    // The names in a folder that start with a dot.
    juce::StringArray hiddenNamesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getFileName().startsWithChar ('.'))
                names.add (entry.getFile().getFileName());

        names.sort (false);
        return names;
    }

    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        return info.st_mode & 07777;
    }

    // New files written but never put in place go with the object; the
    // targets stay as they were.
    TEST (WaveFileReplacement, GoingWithoutReplacingKeepsTheTargets)
    {
        TemporaryFolder folder;
        const auto target = folder.getChildFile ("take.wav");
        ASSERT_TRUE (target.replaceWithText ("old"));

        {
            WaveFileReplacement replacement;
            ASSERT_EQ (replacement.addTarget (target), TargetCheck::ok);
            ASSERT_TRUE (replacement.createNewFiles());
            const auto written = replacement.getNewFile (0);
            EXPECT_EQ (written.getParentDirectory(), folder.get());
            EXPECT_TRUE (written.getFileName().startsWith (".take.wav.saving-")) << written.getFileName();
            EXPECT_EQ (written.getSize(), 0);
            ASSERT_TRUE (written.replaceWithText ("new"));
            EXPECT_TRUE (replacement.syncNewFile (0));
        }

        EXPECT_EQ (target.loadFileAsString(), "old");
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty());
    }

    // A set is put in place together: the replaced member keeps its mode, the
    // new one is created, and the old member's second name goes with the object.
    TEST (WaveFileReplacement, PutsASetInPlaceKeepingPermissions)
    {
        TemporaryFolder folder;
        const auto first = folder.getChildFile ("take_1.wav"), second = folder.getChildFile ("take_2.wav");
        ASSERT_TRUE (first.replaceWithText ("old"));
        ASSERT_EQ (::chmod (first.getFullPathName().toRawUTF8(), 0640), 0);

        {
            WaveFileReplacement replacement;
            ASSERT_EQ (replacement.addTarget (first), TargetCheck::ok);
            ASSERT_EQ (replacement.addTarget (second), TargetCheck::ok);
            ASSERT_TRUE (replacement.createNewFiles());
            ASSERT_EQ (replacement.getNewFiles().size(), 2);

            for (int i = 0; i < 2; ++i)
            {
                ASSERT_TRUE (replacement.getNewFile (i).replaceWithText ("new " + juce::String (i + 1)));
                EXPECT_TRUE (replacement.syncNewFile (i));
            }

            EXPECT_TRUE (replacement.keepPermissions());
            EXPECT_TRUE (replacement.replaceTargets());

            // Until the object goes, the old member keeps its second name.
            const auto hidden = hiddenNamesIn (folder.get());
            ASSERT_EQ (hidden.size(), 1);
            EXPECT_TRUE (hidden[0].startsWith (".take_1.wav.previous-")) << hidden[0];
            EXPECT_EQ (folder.getChildFile (hidden[0]).loadFileAsString(), "old");
        }

        EXPECT_EQ (first.loadFileAsString(), "new 1");
        EXPECT_EQ (second.loadFileAsString(), "new 2");
        EXPECT_EQ (modeOf (first), 0640u);
        EXPECT_TRUE (hiddenNamesIn (folder.get()).isEmpty()) << hiddenNamesIn (folder.get()).joinIntoString (" ");
    }

    // What cannot be a target is refused; a link's file is replaced and the
    // link stays; leftovers of a killed save go, other hidden files stay.
    TEST (WaveFileReplacement, TargetsLinksAndLeftovers)
    {
        TemporaryFolder folder;
        const auto real = folder.getChildFile ("real.wav");
        const auto link = folder.getChildFile ("link.wav");
        ASSERT_TRUE (real.replaceWithText ("old"));
        ASSERT_TRUE (real.createSymbolicLink (link, true));

        {
            WaveFileReplacement refused;
            EXPECT_EQ (refused.addTarget ({}), TargetCheck::invalid);
            EXPECT_EQ (refused.addTarget (folder.get()), TargetCheck::notAFile);
            EXPECT_EQ (refused.addTarget (real), TargetCheck::ok);
            EXPECT_EQ (refused.addTarget (link), TargetCheck::invalid);
            EXPECT_EQ (refused.getNumTargets(), 1);
        }

        const auto leftover = folder.getChildFile (".real.wav.saving-0123abcd");
        const auto backup = folder.getChildFile (".real.wav.previous-0123abcd");
        ASSERT_TRUE (leftover.replaceWithText ("killed"));
        ASSERT_TRUE (backup.replaceWithText ("kept"));

        WaveFileReplacement replacement;
        ASSERT_EQ (replacement.addTarget (link), TargetCheck::ok);
        EXPECT_EQ (replacement.getTarget (0), real);
        ASSERT_TRUE (replacement.createNewFiles());
        EXPECT_FALSE (leftover.exists());
        EXPECT_TRUE (backup.exists());
        ASSERT_TRUE (replacement.getNewFile (0).replaceWithText ("new"));
        EXPECT_TRUE (replacement.replaceTargets());

        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (link.loadFileAsString(), "new");
        EXPECT_EQ (real.loadFileAsString(), "new");
        EXPECT_EQ (hiddenNamesIn (folder.get()), juce::StringArray { backup.getFileName() });
    }
}
