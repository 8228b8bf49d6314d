// What the file list finds in a folder, against what JUCE's directory
// iterator finds with the same options: the same files in the same order,
// in a real folder with hidden files and folders, links to files and folders,
// a link that leads nowhere, a pipe, a socket, names made of dots and names
// that are no valid UTF-8.

#include "library/FolderScan.h"

#include "support/TestSupport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using wavebay::test::TemporaryFolder;

namespace
{
    void touch (const juce::File& file)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("x"));
    }

    void link (const juce::String& pointsTo, const juce::File& link)
    {
        ASSERT_EQ (::symlink (pointsTo.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    }

    // A file whose name is the raw bytes given, which need not be UTF-8.
    void touchRawName (const juce::File& folder, const char* rawName)
    {
        const auto path = std::string (folder.getFullPathName().toRawUTF8()) + "/" + rawName;
        auto* file = std::fopen (path.c_str(), "w");
        ASSERT_NE (file, nullptr);
        std::fclose (file);
    }

    // A bound Unix socket, left on disk; false where none can be made.
    bool makeSocket (const juce::File& file)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = file.getFullPathName().toStdString();

        if (path.size() >= sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, path.c_str(), path.size());
        const auto fd = ::socket (AF_UNIX, SOCK_STREAM, 0);

        if (fd < 0)
            return false;

        const auto bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
        ::close (fd);
        return bound;
    }

    juce::StringArray pathsOf (const juce::Array<juce::File>& files)
    {
        juce::StringArray paths;

        for (const auto& file : files)
            paths.add (file.getFullPathName());

        return paths;
    }

    juce::StringArray foundByJuce (const juce::File& folder, bool recursive)
    {
        juce::StringArray paths;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*",
                                                                juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                                juce::File::FollowSymlinks::yes))
            paths.add (entry.getFile().getFullPathName());

        return paths;
    }

    void makeTree (const juce::File& folder)
    {
        for (const auto* name : { "a.wav", "B.WAV", "take 2.wav", "take 10.wav", "notes.txt", "no extension", "ends with dot.",
                                  "caf\xc3\xa9.wav", ".hidden.wav", "..two dots first.wav", "sub/inner.wav", "sub/deeper/deep.wav",
                                  "sub/.hidden folder/not found.wav", ".hidden folder/not found either.wav", "sub/.inner hidden.wav",
                                  "folder.wav/inside.wav" })
            touch (folder.getChildFile (name));

        link ("a.wav", folder.getChildFile ("link to a.wav"));
        link ("sub", folder.getChildFile ("link to sub"));
        link ("nowhere.wav", folder.getChildFile ("dangling.wav"));
        link (".hidden folder", folder.getChildFile ("link to hidden folder"));
        ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
        ASSERT_TRUE (folder.getChildFile ("empty folder").createDirectory().wasOk());

        // Names that are no valid UTF-8: the second is an overlong "." that
        // the iterator reads as a name of dots only.
        touchRawName (folder, "bad \xff byte.wav");
        touchRawName (folder, "\xc0\xae");
    }
}

// Without recursion: the folder's own files, as the iterator finds them.
TEST (FolderScan, FindsWhatTheIteratorFinds)
{
    TemporaryFolder temp;
    const auto folder = temp.getChildFile ("Day 1");
    makeTree (folder);

    if (! makeSocket (folder.getChildFile ("socket.wav")))
        std::cout << "[ note     ] no Unix socket could be made here: sockets were not tried" << std::endl;

    const auto expected = foundByJuce (folder, false);
    EXPECT_EQ (pathsOf (findFilesToList (folder, false)), expected);

    // The tree holds what the comparison is about.
    EXPECT_TRUE (expected.contains (folder.getChildFile ("link to a.wav").getFullPathName()));
    EXPECT_TRUE (expected.contains (folder.getChildFile ("dangling.wav").getFullPathName()));
    EXPECT_TRUE (expected.contains (folder.getChildFile ("pipe.wav").getFullPathName()));
    EXPECT_FALSE (expected.contains (folder.getChildFile (".hidden.wav").getFullPathName()));
    EXPECT_FALSE (expected.contains (folder.getChildFile ("link to sub").getFullPathName()));
    EXPECT_FALSE (expected.contains (folder.getChildFile ("socket.wav").getFullPathName()));
}

// With recursion: into folders and links to folders, never below a hidden one.
TEST (FolderScan, FindsWhatTheIteratorFindsBelow)
{
    TemporaryFolder temp;
    const auto folder = temp.getChildFile ("Day 1");
    makeTree (folder);

    const auto expected = foundByJuce (folder, true);
    EXPECT_EQ (pathsOf (findFilesToList (folder, true)), expected);

    EXPECT_TRUE (expected.contains (folder.getChildFile ("sub/deeper/deep.wav").getFullPathName()));
    EXPECT_TRUE (expected.contains (folder.getChildFile ("link to sub/inner.wav").getFullPathName()));
    EXPECT_TRUE (expected.contains (folder.getChildFile ("folder.wav/inside.wav").getFullPathName()));
    EXPECT_FALSE (expected.contains (folder.getChildFile ("sub/.hidden folder/not found.wav").getFullPathName()));
    EXPECT_TRUE (expected.contains (folder.getChildFile ("link to hidden folder/not found either.wav").getFullPathName()))
        << "a link with a visible name to a hidden folder is looked into";
}

// Many files, and folders that cannot be read or are not there.
TEST (FolderScan, ManyFilesAndFoldersThatCannotBeRead)
{
    TemporaryFolder temp;
    const auto folder = temp.getChildFile ("many");

    for (int i = 0; i < 700; ++i)
        touch (folder.getChildFile ("f" + juce::String (i) + ".wav"));

    touch (folder.getChildFile ("locked/inside.wav"));
    ASSERT_EQ (::chmod (folder.getChildFile ("locked").getFullPathName().toRawUTF8(), 0), 0);

    EXPECT_EQ (pathsOf (findFilesToList (folder, true)), foundByJuce (folder, true));
    EXPECT_EQ (findFilesToList (folder, false).size(), 700);
    EXPECT_TRUE (findFilesToList (temp.getChildFile ("missing"), true).isEmpty());
    EXPECT_TRUE (findFilesToList (folder.getChildFile ("f1.wav"), true).isEmpty());

    ASSERT_EQ (::chmod (folder.getChildFile ("locked").getFullPathName().toRawUTF8(), 0755), 0);
}
