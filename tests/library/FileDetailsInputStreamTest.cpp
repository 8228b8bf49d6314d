// The stream that details are read through, against JUCE's FileInputStream
// on the same real files: the same bytes for any sequence of seeks and reads,
// the same length and end, and no opening of anything but a regular file.

#include "library/FileDetailsInputStream.h"

#include "support/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using wavebay::test::patternBytes;
using wavebay::test::TemporaryFolder;


// Random seeks and reads of every size, within and across the buffer and
// past the end, give what FileInputStream gives.
TEST (FileDetailsInputStream, ReadsWhatFileInputStreamReads)
{
    TemporaryFolder temp;
    constexpr int bufferSize = FileDetailsInputStream::bufferSize;

    for (const auto size : { 0, 1, 7, bufferSize - 1, bufferSize, bufferSize + 1, 3 * bufferSize + 123, 200000 })
    {
        SCOPED_TRACE ("file of " + juce::String (size) + " bytes");
        const auto file = temp.getChildFile ("data " + juce::String (size));
        const auto bytes = patternBytes ((size_t) size, size);
        ASSERT_TRUE (size == 0 ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));

        FileDetailsInputStream ours (file);
        juce::FileInputStream theirs (file);
        ASSERT_TRUE (ours.openedOk());
        ASSERT_TRUE (theirs.openedOk());
        EXPECT_EQ (ours.getTotalLength(), (juce::int64) size);
        EXPECT_EQ (ours.isExhausted(), theirs.isExhausted());

        juce::Random random (size + 1);
        juce::HeapBlock<char> a (4 * bufferSize + 10), b (4 * bufferSize + 10);

        for (int step = 0; step < 400; ++step)
        {
            if (random.nextInt (3) == 0)
            {
                // Anywhere, also past the end.
                const auto position = (juce::int64) random.nextInt (size + 2 * bufferSize + 1);
                EXPECT_EQ (ours.setPosition (position), theirs.setPosition (position));
            }

            // Mostly small, as a header is read; sometimes larger than the buffer.
            const auto wanted = random.nextInt (4) == 0 ? random.nextInt (4 * bufferSize + 10) : random.nextInt (16);
            const auto gotOurs = ours.read (a.get(), wanted);
            const auto gotTheirs = theirs.read (b.get(), wanted);
            ASSERT_EQ (gotOurs, gotTheirs) << "step " << step;
            ASSERT_EQ (std::memcmp (a.get(), b.get(), (size_t) gotOurs), 0) << "step " << step;
            ASSERT_EQ (ours.getPosition(), theirs.getPosition()) << "step " << step;
            ASSERT_EQ (ours.isExhausted(), theirs.isExhausted()) << "step " << step;
        }

        // The helpers on top of read.
        ASSERT_TRUE (ours.setPosition (0) && theirs.setPosition (0));
        EXPECT_EQ (ours.readInt(), theirs.readInt());
        EXPECT_EQ (ours.readInt64(), theirs.readInt64());
        EXPECT_EQ (ours.getPosition(), theirs.getPosition());
    }
}

// A position before the start is refused and changes nothing.
TEST (FileDetailsInputStream, RefusesPositionsBeforeTheStart)
{
    TemporaryFolder temp;
    const auto file = temp.getChildFile ("data");
    const auto bytes = patternBytes (100, 1);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    FileDetailsInputStream stream (file);
    ASSERT_TRUE (stream.setPosition (10));
    EXPECT_FALSE (stream.setPosition (-1));
    EXPECT_EQ (stream.getPosition(), 10);

    char byte = 0;
    EXPECT_EQ (stream.read (&byte, 1), 1);
    EXPECT_EQ (byte, static_cast<const char*> (bytes.getData())[10]);
}

// Only a regular file (or a link to one) opens: not a folder, a pipe (at
// once, without waiting for a writer), a link that leads nowhere or nothing.
TEST (FileDetailsInputStream, OpensOnlyRegularFiles)
{
    TemporaryFolder temp;
    const auto file = temp.getChildFile ("take.wav");
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    ASSERT_EQ (::symlink ("take.wav", temp.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere.wav", temp.getChildFile ("dangling.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (temp.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (temp.getChildFile ("folder.wav").createDirectory().wasOk());

    EXPECT_TRUE (FileDetailsInputStream (file).openedOk());
    EXPECT_TRUE (FileDetailsInputStream (temp.getChildFile ("link.wav")).openedOk());
    EXPECT_EQ (FileDetailsInputStream (temp.getChildFile ("link.wav")).getTotalLength(), 4);

    // Were the pipe opened as it is, this would wait for a writer for ever.
    EXPECT_FALSE (FileDetailsInputStream (temp.getChildFile ("pipe.wav")).openedOk());

    for (const auto* name : { "dangling.wav", "folder.wav", "missing.wav" })
    {
        FileDetailsInputStream stream (temp.getChildFile (name));
        EXPECT_FALSE (stream.openedOk()) << name;
        EXPECT_EQ (stream.getTotalLength(), 0) << name;

        char byte = 0;
        EXPECT_EQ (stream.read (&byte, 1), 0) << name;
        EXPECT_FALSE (stream.setPosition (0)) << name;
    }

    EXPECT_FALSE (FileDetailsInputStream (juce::File()).openedOk());
}
