// Programs started for the user, and the reaping of every child process.

#include "app/ChildProcesses.h"
#include "library/FileReveal.h"

#include "support/TestSupport.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace
{
    using wavebay::test::ScopedEnvironmentVariable;
    using wavebay::test::TemporaryFolder;

    // The children of this process that have ended and not been reaped.
    std::vector<int> zombieChildren()
    {
        std::vector<int> zombies;

        auto* processes = opendir ("/proc");

        if (processes == nullptr)
            return zombies;

        while (auto* entry = readdir (processes))
        {
            const auto pid = std::atoi (entry->d_name);

            if (pid <= 0)
                continue;

            std::ifstream statFile ("/proc/" + std::to_string (pid) + "/stat");
            std::string line;
            std::getline (statFile, line);
            const auto fields = juce::StringArray::fromTokens (juce::String (line).fromLastOccurrenceOf (")", false, false).trim(), " ", {});

            if (fields.size() >= 2 && fields[0] == "Z" && fields[1].getIntValue() == (int) getpid())
                zombies.push_back (pid);
        }

        closedir (processes);
        return zombies;
    }

    bool noZombieLeft (int timeoutMs = 3000)
    {
        return wavebay::test::pumpUntil ([] { return zombieChildren().empty(); }, timeoutMs);
    }

    // A shell script of this name in the folder, executable.
    juce::File writeScript (const juce::File& folder, const juce::String& name, const juce::String& body)
    {
        const auto script = folder.getChildFile (name);
        EXPECT_TRUE (script.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n"));
        EXPECT_TRUE (script.setExecutePermission (true));
        return script;
    }
}

// A program that is not there, or no program at all, is not started, and says why.
TEST (ChildProcesses, SaysWhyAProgramCannotStart)
{
    TemporaryFolder emptyBin;
    ScopedEnvironmentVariable path ("PATH", emptyBin.get().getFullPathName());

    const auto missing = ChildProcesses::start ({ "sh", "-c", "exit 0" });
    EXPECT_TRUE (missing.failed());
    EXPECT_TRUE (missing.getErrorMessage().startsWith ("cannot start sh: ")) << missing.getErrorMessage();
    EXPECT_TRUE (ChildProcesses::start ({}).failed());
    EXPECT_EQ (ChildProcesses::getNumWatched(), 0);
}

// Each program is reaped when it ends; an unsuccessful end soon after the start
// is reported with the exit code, or minus the signal.
TEST (ChildProcesses, ReportsFailuresAndReapsEveryProgram)
{
    const struct
    {
        const char* script;
        std::optional<int> reported;
    } cases[] {
        { "exit 0", std::nullopt },
        { "exit 4", 4 },
        { "sleep 0.3; exit 5", 5 },
        { "kill -TERM $$", -15 },
    };

    std::vector<std::optional<int>> reported (std::size (cases));

    for (size_t i = 0; i < std::size (cases); ++i)
        ASSERT_TRUE (ChildProcesses::start ({ "/bin/sh", "-c", cases[i].script }, [&reported, i] (int status) { reported[i] = status; }).wasOk());

    EXPECT_EQ (ChildProcesses::getNumWatched(), (int) std::size (cases));
    EXPECT_TRUE (wavebay::test::pumpUntil ([] { return ChildProcesses::getNumWatched() == 0; }, 5000));

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (reported[i], cases[i].reported) << cases[i].script;

    EXPECT_TRUE (noZombieLeft());
}

// Opening a file for the user takes xdg-open, else the first browser there is;
// when none is installed, or the one started fails, the reason is given.
TEST (ChildProcesses, OpensWithTheDesktopOrSaysWhyNot)
{
    TemporaryFolder temp;
    const auto document = temp.getChildFile ("manual.md");
    ASSERT_TRUE (document.replaceWithText ("# Manual\n"));
    const auto record = temp.getChildFile ("opened.txt");
    const auto recordArguments = "printf '%s %s' \"${0##*/}\" \"$1\" > '" + record.getFullPathName() + "'";

    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, juce::String>> programs;   // the fake programs on the PATH
        juce::String opened;                                           // what the record shows; empty: nothing ran
        juce::String reason;                                           // the start of the reason given; empty: none
    } cases[] {
        { "xdg-open", { { "xdg-open", recordArguments }, { "firefox", "exit 9" } }, "xdg-open", {} },
        { "a browser when xdg-open is missing", { { "firefox", recordArguments } }, "firefox", {} },
        { "nothing installed", {}, {}, "Cannot open " + document.getFullPathName().quoted() + ": no program to open it with is installed" },
        { "xdg-open finds no opener", { { "xdg-open", "exit 3" } }, {},
          "Cannot open " + document.getFullPathName().quoted() + ": xdg-open found no program to open it with (exit code 3)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder bin;

        for (const auto& [name, body] : c.programs)
            writeScript (bin.get(), name, body);

        ScopedEnvironmentVariable path ("PATH", bin.get().getFullPathName());
        record.deleteFile();
        juce::StringArray reasons;

        ChildProcesses::openWithDesktop (document.getFullPathName(), [&reasons] (const juce::String& reason) { reasons.add (reason); });
        EXPECT_TRUE (wavebay::test::pumpUntil ([] { return ChildProcesses::getNumWatched() == 0; }, 5000));
        wavebay::test::pumpFor (100);

        if (c.opened.isEmpty())
            EXPECT_FALSE (record.exists());
        else
            EXPECT_EQ (record.loadFileAsString(), c.opened + " " + document.getFullPathName());

        if (c.reason.isEmpty())
        {
            EXPECT_TRUE (reasons.isEmpty()) << reasons.joinIntoString ("\n");
        }
        else
        {
            ASSERT_EQ (reasons.size(), 1);
            EXPECT_TRUE (reasons[0].startsWith (c.reason)) << reasons[0];
        }
    }

    EXPECT_TRUE (noZombieLeft());
}

// A child that somebody else started and then forgot, as JUCE's file chooser
// forgets its helper, is reaped once it has been over for a while.
TEST (ChildProcesses, ReapsChildrenOthersForgot)
{
    ChildProcesses::watchForgottenChildren();

    {
        juce::ChildProcess forgotten;
        ASSERT_TRUE (forgotten.start (juce::StringArray { "/bin/sh", "-c", "exit 0" }));
    }

    EXPECT_TRUE (wavebay::test::pumpUntil ([] { return ! zombieChildren().empty(); }, 2000));
    wavebay::test::pumpFor (1000);
    EXPECT_FALSE (zombieChildren().empty()) << "reaped before its starter had time to ask";
    EXPECT_TRUE (noZombieLeft (ChildProcesses::forgottenChildGraceMs + 5000));
}

// Opening a folder with xdg-open when no file manager answers leaves no child behind.
TEST (ChildProcesses, OpeningAFolderLeavesNoChildBehind)
{
    TemporaryFolder temp;
    TemporaryFolder bin;
    const auto record = temp.getChildFile ("opened.txt");
    writeScript (bin.get(), "xdg-open", "printf '%s' \"$1\" > '" + record.getFullPathName() + "'");
    ScopedEnvironmentVariable path ("PATH", bin.get().getFullPathName());

    ASSERT_TRUE (openFolderWithXdgOpen (temp.get()).wasOk());
    EXPECT_TRUE (wavebay::test::pumpUntil ([&record] { return record.loadFileAsString() == record.getParentDirectory().getFullPathName(); }, 5000));
    EXPECT_TRUE (noZombieLeft());
}
