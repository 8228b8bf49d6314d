#include "formats/MultiMonoNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    const juce::File folder { "/recordings/day 1" };

    juce::Array<juce::File> filesIn (const juce::File& parent, const juce::StringArray& names)
    {
        juce::Array<juce::File> files;

        for (const auto& name : names)
            files.add (parent.getChildFile (name));

        return files;
    }

    // Plain strings, so that a failed comparison prints them.
    std::vector<std::string> fullPaths (const juce::Array<juce::File>& files)
    {
        std::vector<std::string> paths;

        for (const auto& file : files)
            paths.push_back (file.getFullPathName().toStdString());

        return paths;
    }
}

// Which names are set members, and the prefix and digits they give.
TEST (MultiMonoNames, MatchesMemberNamesAsAWhole)
{
    struct Case
    {
        const char* name;
        bool matches;
        const char* prefix;
        const char* digits;
    };

    const std::vector<Case> cases {
        { "take_1.wav", true, "take_", "1" },
        { "take_2.wav", true, "take_", "2" },
        { "take_10.wav", true, "take_", "10" },
        { "take_01.wav", true, "take_", "01" },               // leading zero kept as written
        { "take_TR1.wav", true, "take_TR", "1" },
        { "a_b_TR12.wav", true, "a_b_TR", "12" },             // the base is greedy
        { "x_TR_3.wav", true, "x_TR_", "3" },                 // "TR" inside the base, no marker
        { "_1.wav", false, "", "" },                          // the base needs a character before "_"
        { "__1.wav", true, "__", "1" },
        { "My Take_5.wav", true, "My Take_", "5" },
        { "Été—Åse_7.wav", true, "Été—Åse_", "7" },           // characters beyond ASCII
        { "take_tr1.wav", false, "", "" },                    // the marker is upper case only
        { "Take_1.WAV", false, "", "" },                      // upper-case extension
        { "take_1.Wav", false, "", "" },
        { "take_123.wav", false, "", "" },                    // three digits
        { "take1.wav", false, "", "" },                       // no "_" before the digits
        { "take_.wav", false, "", "" },                       // no digits
        { "take_TR.wav", false, "", "" },
        { "take_1.wav.bak", false, "", "" },                  // the name must end in ".wav"
        { "take_1.wave", false, "", "" },
        { "take_1a.wav", false, "", "" },
        { "take_1b.wav", false, "", "" },
        { "take_1 .wav", false, "", "" },
        { "take_1.aif", false, "", "" },
        { "take_١.wav", false, "", "" },                      // only ASCII digits count
        { "", false, "", "" },
        { ".wav", false, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String prefix ("unchanged"), digits ("unchanged");

        const auto name = juce::String::fromUTF8 (c.name);
        EXPECT_EQ (matchMultiMonoName (name, &prefix, &digits), c.matches);
        EXPECT_EQ (prefix, c.matches ? juce::String::fromUTF8 (c.prefix) : juce::String ("unchanged"));
        EXPECT_EQ (digits, c.matches ? juce::String::fromUTF8 (c.digits) : juce::String ("unchanged"));

        // Null out-parameters are allowed.
        EXPECT_EQ (matchMultiMonoName (name, nullptr, nullptr), c.matches);
    }
}

// Names as long as any file system allows are matched; longer text is no file name.
TEST (MultiMonoNames, MatchesLongNames)
{
    const auto base = juce::String::repeatedString ("a_", 500);
    juce::String prefix, digits;
    EXPECT_TRUE (matchMultiMonoName (base + "TR42.wav", &prefix, &digits));
    EXPECT_EQ (prefix, base + "TR");
    EXPECT_EQ (digits, "42");
    EXPECT_FALSE (matchMultiMonoName (base + "TR423.wav", nullptr, nullptr));

    // Far too long for a file name: refused at once, and the stack survives.
    EXPECT_FALSE (matchMultiMonoName (juce::String::repeatedString ("a_", 100000) + "1.wav", &prefix, &digits));
    EXPECT_EQ (prefix, base + "TR");
}

// Set names are the prefix followed by ".wav".
TEST (MultiMonoNames, SetName)
{
    EXPECT_EQ (multiMonoSetName ("take_"), "take_.wav");
    EXPECT_EQ (multiMonoSetName ("take_TR"), "take_TR.wav");
}

// The prefix keeps an ending of "_" or "_TR" and gets "_" otherwise.
TEST (MultiMonoNames, EnsuresThePrefixEnding)
{
    const std::vector<std::pair<const char*, const char*>> cases {
        { "song_TR", "song_TR" },
        { "song_tr", "song_tr_" },
        { "song", "song_" },
        { "song_", "song_" },
        { "songTR", "songTR_" },
        { "_TR", "_TR" },
        { "", "_" },
    };

    for (const auto& [prefix, expected] : cases)
        EXPECT_EQ (ensureMultiMonoPrefixEnding (prefix), expected) << prefix;
}

// Only the last extension goes; a leading dot leaves nothing; no dot keeps all.
TEST (MultiMonoNames, StripsTheLastExtension)
{
    const std::vector<std::pair<const char*, const char*>> cases {
        { "take_TR.wav", "take_TR" },
        { "take_.wav", "take_" },
        { "archive.tar.gz", "archive.tar" },
        { "no extension", "no extension" },
        { ".wav", "" },
        { ".hidden.wav", ".hidden" },
        { "ends with dot.", "ends with dot" },
        { "", "" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (stripLastExtension (name), expected) << name;
}

// Renaming a set renames each member and keeps its own digits and extension.
TEST (MultiMonoNames, RenamesSetMembers)
{
    struct Case
    {
        const char* member;
        const char* userPrefix;
        const char* target;
        const char* replacement;
        const char* expected;  // "" for an invalid file
    };

    const std::vector<Case> cases {
        { "take_TR1.wav", "", "take", "song", "song_TR1.wav" },           // replace within the prefix
        { "take_TR2.wav", "", "take", "song", "song_TR2.wav" },
        { "take_1.wav", "", "take_", "song", "song_1.wav" },              // the in-place edit: whole prefix replaced
        { "take_TR12.wav", "", "take_TR", "song", "song_12.wav" },
        { "take_01.wav", "", "take_", "song", "song_01.wav" },            // leading zero kept
        { "take_3.wav", "day1 ", "", "", "day1 take_3.wav" },             // user prefix only
        { "take_3.wav", "", "", "new ", "new take_3.wav" },               // empty target: replacement at the start
        { "take_take_3.wav", "", "take", "song", "song_take_3.wav" },     // first occurrence only
        { "take_3.wav", "", "Take", "song", "take_3.wav" },               // case-sensitive: no match, unchanged
        { "take_3.wav", "", "take_", "", "_3.wav" },                      // replaced by nothing leaves "_" added
        { "take_3.wav", "", "take_", "~song", "~song_3.wav" },            // "~" stays part of the name
        { "take.wav", "", "take", "song", "" },                           // not a member: caller renames it alone
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.member);
        const auto renamed = renamedMultiMonoMember (folder.getChildFile (c.member), c.userPrefix, c.target, c.replacement);

        if (juce::String (c.expected).isEmpty())
        {
            EXPECT_EQ (renamed.getFullPathName(), "");
        }
        else
        {
            EXPECT_EQ (renamed.getParentDirectory(), folder);
            EXPECT_EQ (renamed.getFileName(), c.expected);
        }
    }
}

// Save-as names come from the chosen name and the sources' track digits.
TEST (MultiMonoNames, SaveAsNames)
{
    struct Case
    {
        const char* description;
        const char* chosen;
        juce::StringArray sources;
        juce::StringArray expected;
    };

    const std::vector<Case> cases {
        { "a plain name takes each member's digits",
          "mix.wav", { "take_1.wav", "take_2.wav" }, { "mix_1.wav", "mix_2.wav" } },
        { "three members",
          "mix.wav", { "take_1.wav", "take_2.wav", "take_10.wav" }, { "mix_1.wav", "mix_2.wav", "mix_10.wav" } },
        { "a member name chosen gives its prefix; its own digits do not count",
          "mix_TR5.wav", { "take_1.wav", "take_2.wav" }, { "mix_TR1.wav", "mix_TR2.wav" } },
        { "the sources' marker is not carried over",
          "mix.wav", { "take_TR1.wav", "take_TR2.wav" }, { "mix_1.wav", "mix_2.wav" } },
        { "digits as written",
          "mix.wav", { "take_01.wav", "take_02.wav" }, { "mix_01.wav", "mix_02.wav" } },
        { "a chosen name ending in \"_\" gets no second one",
          "mix_.wav", { "take_1.wav", "take_2.wav" }, { "mix_1.wav", "mix_2.wav" } },
        { "another extension chosen is replaced by \".wav\"",
          "mix.aiff", { "take_1.wav", "take_2.wav" }, { "mix_1.wav", "mix_2.wav" } },
        { "collection stops at the first source that does not match",
          "mix.wav", { "take_1.wav", "other.wav", "take_3.wav" }, { "mix_1.wav", "mix_.wav", "mix_.wav" } },
        { "one source file saves to the chosen file itself",
          "my mix.wav", { "take_1.wav" }, { "my mix.wav" } },
        { "one source file, chosen as a member name, too",
          "mix_TR5.wav", { "take_1.wav" }, { "mix_TR5.wav" } },
    };

    const juce::File sourceFolder ("/recordings/day 1");
    const juce::File targetFolder (juce::String::fromUTF8 ("/exports/Été"));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto files = multiMonoSaveAsFiles (targetFolder.getChildFile (c.chosen), filesIn (sourceFolder, c.sources));
        EXPECT_EQ (fullPaths (files), fullPaths (filesIn (targetFolder, c.expected)));
    }
}
