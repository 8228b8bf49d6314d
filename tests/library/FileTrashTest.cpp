// Moving real files and folders to the trash through GIO, into a trash that
// lives in a temporary home folder, never the real user's.

#include "library/FileTrash.h"

#include "support/TestSupport.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

// GLib's own answer to where the home folder and the user's data folder are.
// The test program links GLib through the library but does not see its headers.
extern "C" const char* g_get_home_dir();
extern "C" const char* g_get_user_data_dir();

namespace
{

    // The bytes of a percent-encoded text, decoded; an invalid escape is kept as it is.
    juce::String percentDecoded (const juce::String& encoded)
    {
        juce::MemoryOutputStream bytes;
        const auto* text = encoded.toRawUTF8();
        const auto length = std::strlen (text);

        for (size_t i = 0; i < length; ++i)
        {
            const auto high = i + 2 < length ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i + 1]) : -1;
            const auto low = i + 2 < length ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i + 2]) : -1;

            if (text[i] == '%' && high >= 0 && low >= 0)
            {
                bytes.writeByte ((char) (high * 16 + low));
                i += 2;
            }
            else
            {
                bytes.writeByte (text[i]);
            }
        }

        return bytes.toUTF8();
    }

    // True when every character is ASCII that a URI path may hold as it is,
    // and every '%' starts an escape of two hex digits.
    bool isPercentEncodedPath (const juce::String& encoded)
    {
        const auto* text = encoded.toRawUTF8();
        const auto length = std::strlen (text);

        for (size_t i = 0; i < length; ++i)
        {
            const auto c = (unsigned char) text[i];

            if (c == '%')
            {
                if (i + 2 >= length || juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i + 1]) < 0
                    || juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i + 2]) < 0)
                    return false;

                i += 2;
            }
            else if (c <= ' ' || c >= 0x7f || c == '#' || c == '?')
            {
                return false;
            }
        }

        return true;
    }

    // The "Key=value" lines of a .trashinfo file, after its "[Trash Info]" line.
    juce::StringPairArray readTrashInfo (const juce::File& infoFile)
    {
        juce::StringPairArray values (false);
        const auto lines = juce::StringArray::fromLines (infoFile.loadFileAsString());

        if (lines.isEmpty() || lines[0] != "[Trash Info]")
            return values;

        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].containsChar ('='))
                values.set (lines[i].upToFirstOccurrenceOf ("=", false, false),
                            lines[i].fromFirstOccurrenceOf ("=", false, false));

        return values;
    }

    // Takes from the calling thread root's right to ignore file permissions.
    bool giveUpPermissionOverride()
    {
        __user_cap_header_struct header {};
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};

        if (syscall (SYS_capget, &header, data) != 0)
            return false;

        for (const auto capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            data[capability / 32].effective &= ~(1u << (capability % 32));

        return syscall (SYS_capset, &header, data) == 0;
    }

    // Runs the call in a child process and returns its result, or nothing when
    // the child could not be set up. As root, the child first gives up root's
    // right to ignore file permissions, so that a read-only folder is read-only
    // for it as for any user. The child ends without a leak check: GLib 2.74's
    // g_file_trash leaks two small strings when its final rename fails.
    std::optional<juce::Result> runInChildProcess (const std::function<juce::Result()>& call)
    {
        int fds[2];

        if (pipe (fds) != 0)
            return {};

        const auto child = fork();

        if (child < 0)
        {
            close (fds[0]);
            close (fds[1]);
            return {};
        }

        if (child == 0)
        {
            close (fds[0]);
            std::string report = "unset";

            if (geteuid() != 0 || giveUpPermissionOverride())
            {
                const auto result = call();
                report = result.wasOk() ? std::string ("ok") : "failed " + result.getErrorMessage().toStdString();
            }

            for (size_t written = 0; written < report.size();)
            {
                const auto n = write (fds[1], report.data() + written, report.size() - written);

                if (n <= 0)
                    break;

                written += (size_t) n;
            }

            _exit (0);
        }

        close (fds[1]);
        std::string report;
        char buffer[4096];

        for (;;)
        {
            const auto n = read (fds[0], buffer, sizeof (buffer));

            if (n <= 0)
                break;

            report.append (buffer, (size_t) n);
        }

        close (fds[0]);
        int status = 0;
        waitpid (child, &status, 0);

        if (report == "ok")
            return juce::Result::ok();

        if (report.rfind ("failed ", 0) == 0)
            return juce::Result::fail (juce::String::fromUTF8 (report.c_str() + 7));

        return {};
    }
}

//==============================================================================
// Every test here points HOME and XDG_DATA_HOME at a temporary home before GIO
// is first used in the process (GLib reads them once), and skips when GIO
// already settled on other folders, so that the real trash is never touched.
class FileTrash : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<wavebay::test::TemporaryHome>();
    }

    static void TearDownTestSuite()
    {
        home.reset();
    }

    void SetUp() override
    {
        if (juce::File (juce::String::fromUTF8 (g_get_home_dir())) != home->get()
            || juce::File (juce::String::fromUTF8 (g_get_user_data_dir())) != dataHome())
            GTEST_SKIP() << "GIO was used earlier in this process and settled on the home folder "
                         << g_get_home_dir() << ", so these tests would use the real trash; "
                         << "run them in a process of their own (as CTest does)";

        // Each test starts with an empty trash.
        trash().deleteRecursively();
    }

    static juce::File dataHome() { return home->dataHome(); }
    static juce::File trash() { return dataHome().getChildFile ("Trash"); }
    static juce::File trashedFile (const juce::String& name) { return trash().getChildFile ("files").getChildFile (name); }
    static juce::File trashInfo (const juce::String& name) { return trash().getChildFile ("info").getChildFile (name + ".trashinfo"); }

    static int numTrashed() { return trash().getChildFile ("files").getNumberOfChildFiles (juce::File::findFilesAndDirectories); }

    // Checks the .trashinfo entry of an item trashed from the given path.
    static void expectTrashInfo (const juce::File& infoFile, const juce::File& original, juce::int64 trashedAfterMs)
    {
        ASSERT_TRUE (infoFile.existsAsFile()) << infoFile.getFullPathName();
        const auto values = readTrashInfo (infoFile);

        EXPECT_TRUE (isPercentEncodedPath (values["Path"])) << values["Path"];
        EXPECT_EQ (percentDecoded (values["Path"]), original.getFullPathName());

        // Local time, to the second, in the form 2024-01-31T12:34:56.
        const auto date = values["DeletionDate"];
        ASSERT_EQ (date.length(), 19) << date;
        const juce::Time deleted (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                  date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                  date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue(), 0, true);
        EXPECT_GE (deleted.toMilliseconds(), trashedAfterMs - 2000) << date;
        EXPECT_LE (deleted.toMilliseconds(), juce::Time::currentTimeMillis() + 2000) << date;
    }

    wavebay::test::TemporaryFolder folder;

private:
    static inline std::unique_ptr<wavebay::test::TemporaryHome> home;
};

// A file and a folder with contents go into the trash whole, each with an entry
// that names where it came from and when.
TEST_F (FileTrash, MovesFileAndFolderWithTrashInfo)
{
    const auto file = folder.getChildFile ("take 1.wav");
    ASSERT_TRUE (file.replaceWithText ("the recording"));

    const auto subfolder = folder.getChildFile ("session");
    ASSERT_TRUE (subfolder.getChildFile ("inner/take 2.wav").create().wasOk());
    ASSERT_TRUE (subfolder.getChildFile ("inner/take 2.wav").replaceWithText ("second recording"));
    ASSERT_TRUE (subfolder.getChildFile ("notes.txt").replaceWithText ("notes"));

    const auto before = juce::Time::currentTimeMillis();

    const auto fileResult = moveFileToTrash (file);
    ASSERT_TRUE (fileResult.wasOk()) << fileResult.getErrorMessage();
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (trashedFile ("take 1.wav").loadFileAsString(), "the recording");
    expectTrashInfo (trashInfo ("take 1.wav"), file, before);

    const auto folderResult = moveFileToTrash (subfolder);
    ASSERT_TRUE (folderResult.wasOk()) << folderResult.getErrorMessage();
    EXPECT_FALSE (subfolder.exists());
    EXPECT_EQ (trashedFile ("session").getChildFile ("inner/take 2.wav").loadFileAsString(), "second recording");
    EXPECT_EQ (trashedFile ("session").getChildFile ("notes.txt").loadFileAsString(), "notes");
    expectTrashInfo (trashInfo ("session"), subfolder, before);

    EXPECT_EQ (numTrashed(), 2);
}

// Names that must be escaped in the entry's path come back as they were.
TEST_F (FileTrash, EscapesUnusualNamesInTrashInfo)
{
    const char* const names[] = {
        "with spaces.wav",                        // spaces
        "take #3.wav",                            // a URI fragment mark
        "100% done.wav",                          // a literal percent sign
        "already%20escaped.wav",                  // something that looks like an escape
        "Caf\xc3\xa9 na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac.wav", // non-ASCII (UTF-8)
    };

    const auto before = juce::Time::currentTimeMillis();

    for (const auto* rawName : names)
    {
        const auto name = juce::String::fromUTF8 (rawName);
        SCOPED_TRACE (name);

        const auto parent = folder.getChildFile ("odd [folder] " + name + ".d");
        const auto file = parent.getChildFile (name);
        ASSERT_TRUE (file.create().wasOk());
        ASSERT_TRUE (file.replaceWithText (name));

        const auto result = moveFileToTrash (file);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (trashedFile (name).loadFileAsString(), name);
        expectTrashInfo (trashInfo (name), file, before);
    }
}

// Two items of the same name are both kept, each with its own entry.
TEST_F (FileTrash, KeepsBothItemsOfTheSameName)
{
    const auto file = folder.getChildFile ("take.wav");

    for (const auto* content : { "first take", "second take" })
    {
        ASSERT_TRUE (file.replaceWithText (content));
        const auto result = moveFileToTrash (file);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_FALSE (file.exists());
    }

    const auto trashed = trash().getChildFile ("files").findChildFiles (juce::File::findFiles, false);
    ASSERT_EQ (trashed.size(), 2);

    juce::StringArray contents;

    for (const auto& item : trashed)
    {
        contents.add (item.loadFileAsString());
        expectTrashInfo (trashInfo (item.getFileName()), file, 0);
    }

    contents.sort (false);
    EXPECT_EQ (contents, juce::StringArray ({ "first take", "second take" }));
}

// Nothing to trash: an error that says what was asked for, and the trash stays empty.
TEST_F (FileTrash, MissingItemFailsAndSaysSo)
{
    const juce::File cases[] = {
        folder.getChildFile ("never existed.wav"),      // a missing file
        folder.getChildFile ("gone/never existed.wav"), // in a missing folder
    };

    for (const auto& missing : cases)
    {
        SCOPED_TRACE (missing.getFullPathName());
        const auto result = moveFileToTrash (missing);

        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (missing.getFullPathName())) << result.getErrorMessage();
        EXPECT_EQ (numTrashed(), 0);
    }

    EXPECT_TRUE (moveFileToTrash (juce::File()).failed()); // no path at all
}

// A file in a read-only folder cannot be moved: an error, and the file stays.
TEST_F (FileTrash, FileInReadOnlyFolderFailsAndStays)
{
    const auto readOnlyFolder = folder.getChildFile ("locked");
    const auto file = readOnlyFolder.getChildFile ("keep.wav");
    ASSERT_TRUE (file.create().wasOk());
    ASSERT_TRUE (file.replaceWithText ("irreplaceable"));
    ASSERT_EQ (chmod (readOnlyFolder.getFullPathName().toRawUTF8(), 0555), 0);

    const auto result = runInChildProcess ([&] { return moveFileToTrash (file); });
    chmod (readOnlyFolder.getFullPathName().toRawUTF8(), 0755);

    if (! result.has_value())
        GTEST_SKIP() << "could not run the call in a child process"
                     << (geteuid() == 0 ? " that gives up root's right to write into read-only folders" : "");

    ASSERT_TRUE (result->failed());
    EXPECT_TRUE (result->getErrorMessage().contains (file.getFullPathName())) << result->getErrorMessage();
    EXPECT_EQ (file.loadFileAsString(), "irreplaceable");
    EXPECT_EQ (numTrashed(), 0);
    EXPECT_FALSE (trashInfo ("keep.wav").exists());
}
