/*
 * Tests the multi-mono WAV reader and writer, which treat a set of mono WAV files as one recording
 * with one channel per file. writeFile makes each member with the program's WAV writer, and setIn
 * names the members take_TR1.wav, take_TR2.wav and so on inside a temporary folder. The tests
 * check four things: that a set reads as one recording, that bad sets are refused, that a written
 * set is read back file by file and as a whole, and what a failed creation leaves on disk.
 */
#include "formats/MultiMonoWavAudioFormatReader.h"
#include "formats/MultiMonoWavAudioFormatWriter.h"
#include "formats/WavAudioFormat.h"

#include "support/TestSupport.h"

#include <sys/stat.h>

using wavebay::test::TemporaryFolder;

namespace
{
    // Writes a mono or stereo file whose sample i is (i + 1 + 1000 * channel) in 16 bits.
    void writeFile (const juce::File& file, int numChannels, int numFrames)
    {
        juce::mod::WavAudioFormat format;
        // JUCE file output streams add to the end of an existing file, so deleting it first makes
        // a rewritten member replace the old one rather than extend it.
        file.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 48000.0,
                                                                                 (unsigned int) numChannels, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        std::vector<std::vector<int>> data ((size_t) numChannels, std::vector<int> ((size_t) numFrames));
        std::vector<const int*> pointers;

        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numFrames; ++i)
                data[(size_t) c][(size_t) i] = (i + 1 + 1000 * c) << 16;

            pointers.push_back (data[(size_t) c].data());
        }

        // The channel list ends with a null entry, which the write call expects.
        pointers.push_back (nullptr);
        ASSERT_TRUE (writer->write (pointers.data(), numFrames));
    }

    juce::Array<juce::File> setIn (const juce::File& folder, int count)
    {
        juce::Array<juce::File> files;

        for (int i = 1; i <= count; ++i)
            files.add (folder.getChildFile ("take_TR" + juce::String (i) + ".wav"));

        return files;
    }
}

// A shorter second file reads as silence past its end; fewer destination channels read only the first files.
TEST (MultiMonoWav, ReadsASetAsOneRecording)
{
    TemporaryFolder temp;
    const auto files = setIn (temp.get(), 2);
    writeFile (files[0], 1, 1000);
    writeFile (files[1], 1, 900);

    const auto reader = MultiMonoWavAudioFormatReader::create (files);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    // The set is as long as its longest member, so the 900-frame file does not shorten it.
    EXPECT_EQ (reader->lengthInSamples, 1000);
    EXPECT_EQ (reader->getFormatName(), "MultiMonoWav");

    std::vector<int> left (1000, 7), right (1000, 7);
    int* both[] { left.data(), right.data() };
    ASSERT_TRUE (reader->readSamples (both, 2, 0, 0, 1000));
    // Frame 999 holds 999 + 1 = 1000 in the top 16 bits.
    EXPECT_EQ (left[999], 1000 << 16);
    EXPECT_EQ (right[899], 900 << 16);

    // The destination was filled with 7, so zeros here show that frames past the second file's end
    // were actually written as silence.
    for (size_t i = 900; i < 1000; ++i)
        EXPECT_EQ (right[i], 0) << i;

    std::vector<int> only (10, 7);
    int* one[] { only.data() };
    // With a single destination channel, only the first file is read.
    ASSERT_TRUE (reader->readSamples (one, 1, 0, 0, 10));
    EXPECT_EQ (only[0], 1 << 16);
}

// Sets that cannot be opened give no reader.
TEST (MultiMonoWav, RefusesBadSets)
{
    TemporaryFolder temp;
    const auto files = setIn (temp.get(), 3);
    writeFile (files[0], 1, 100);
    writeFile (files[1], 2, 100); // stereo member
    writeFile (files[2], 1, 100);
    EXPECT_EQ (MultiMonoWavAudioFormatReader::create (files), nullptr);

    // Once the member is mono again the set opens, which shows the channel count was the only
    // reason for the refusal.
    writeFile (files[1], 1, 100);
    EXPECT_NE (MultiMonoWavAudioFormatReader::create (files), nullptr);

    files[2].replaceWithText ("not audio");
    EXPECT_EQ (MultiMonoWavAudioFormatReader::create (files), nullptr);

    files[2].deleteFile();
    EXPECT_EQ (MultiMonoWavAudioFormatReader::create (files), nullptr);
}

// Four channels of 24 bits become four mono 24-bit files with the same metadata chunks.
TEST (MultiMonoWav, WritesASetOfMonoFiles)
{
    TemporaryFolder temp;
    const auto files = setIn (temp.get(), 4);
    // This existing file is far longer than 500 frames. The length check below fails if its old
    // bytes survive.
    files[1].replaceWithText (juce::String::repeatedString ("old content ", 10000)); // truncated on creation

    juce::StringPairArray metadata;
    metadata.set ("bwav description", "four channel take");
    metadata.set ("bwav time reference", "123456789");

    {
        // The writer lives inside this block, so destroying it at the closing brace finishes every
        // file before they are reopened.
        auto writer = MultiMonoWavAudioFormatWriter::create (files, 24, metadata, 48000.0);
        ASSERT_NE (writer, nullptr);
        EXPECT_EQ (writer->getNumChannels(), 4);
        EXPECT_FALSE (writer->isFloatingPoint());

        std::vector<std::vector<int>> data (4, std::vector<int> (500));
        for (size_t c = 0; c < 4; ++c)
            for (size_t i = 0; i < 500; ++i)
                data[c][i] = (int) ((i + 100 * c) << 8);

        const int* pointers[] { data[0].data(), data[1].data(), data[2].data(), data[3].data(), nullptr };
        ASSERT_TRUE (writer->write (pointers, 500));
        ASSERT_TRUE (writer->flush());
    }

    juce::mod::WavAudioFormat format;

    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE (files[c].getFileName());
        std::unique_ptr<juce::AudioFormatReader> mono (format.createReaderFor (files[c].createInputStream().release(), true));
        ASSERT_NE (mono, nullptr);
        EXPECT_EQ (mono->numChannels, 1u);
        EXPECT_EQ (mono->bitsPerSample, 24u);
        EXPECT_EQ (mono->lengthInSamples, 500);
        EXPECT_EQ (mono->metadataValues.getValue ("bwav description", {}), "four channel take");
        EXPECT_EQ (mono->metadataValues.getValue ("bwav time reference", {}), "123456789");

        int sample = 0;
        int* dest[] { &sample };
        // This reads one frame, starting at frame 7.
        ASSERT_TRUE (mono->readSamples (dest, 1, 0, 7, 1));
        EXPECT_EQ (sample, (7 + 100 * c) << 8);
    }

    // The four mono files open again as one four-channel set.
    const auto reader = MultiMonoWavAudioFormatReader::create (files);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 4u);
}

// A set whose third file cannot be created: no writer; the first two remain as empty, valid WAV files.
TEST (MultiMonoWav, WriterFailsWhenAFileCannotBeCreated)
{
    TemporaryFolder temp;
    auto files = setIn (temp.get(), 3);
    // The parent folder does not exist, so the third file cannot be created.
    files.set (2, temp.getChildFile ("no such folder/take_TR3.wav"));

    EXPECT_EQ (MultiMonoWavAudioFormatWriter::create (files, 16, {}, 48000.0), nullptr);

    juce::mod::WavAudioFormat format;

    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioFormatReader> mono (format.createReaderFor (files[i].createInputStream().release(), true));
        ASSERT_NE (mono, nullptr) << files[i].getFullPathName();
        // The members created before the failure are left as WAV files with headers but no frames.
        EXPECT_EQ (mono->lengthInSamples, 0);
    }
}
