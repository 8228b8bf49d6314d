// A rewritten WAV file keeps every chunk it does not edit: in its place, byte
// for byte, with only the values that changed rewritten. Files are built here
// byte by byte, and the results are taken apart by this file's own parser.

#include "formats/MultiMonoWavAudioFormatReader.h"
#include "formats/MultiMonoWavAudioFormatWriter.h"
#include "formats/WavAudioFormat.h"
#include "formats/WavChunks.h"
#include "formats/WavMetadata.h"

#include "support/TestSupport.h"

#include "RiffChunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using juce::uint32;
    namespace Chunks = juce::mod::WavChunks;

    using wavebay::test::RawChunk;
    using wavebay::test::chunksOf;
    using wavebay::test::keptChunksOf;
    using wavebay::test::describe;
    using wavebay::test::idsOf;

    RawChunk chunk (std::string id, std::string bytes)
    {
        const auto size = (uint32) bytes.size();
        return { std::move (id), std::move (bytes), size, true };
    }

    std::string u32 (uint32 v)
    {
        return { (char) (v & 0xff), (char) ((v >> 8) & 0xff), (char) ((v >> 16) & 0xff), (char) (v >> 24) };
    }

    std::string u16 (uint32 v)
    {
        return { (char) (v & 0xff), (char) ((v >> 8) & 0xff) };
    }

    RawChunk formatChunk (int channels = 1)
    {
        return chunk ("fmt ", u16 (1) + u16 ((uint32) channels) + u32 (48000) + u32 (48000u * 2u * (uint32) channels)
                                  + u16 (2u * (uint32) channels) + u16 (16));
    }

    RawChunk dataChunk (int frames, int channels = 1)
    {
        std::string samples;

        for (int i = 0; i < frames * channels; ++i)
            samples += u16 ((uint32) (i * 37 + 5) & 0xffff);

        return chunk ("data", samples);
    }

    juce::MemoryBlock fileOf (const std::vector<RawChunk>& chunks)
    {
        std::string body = "WAVE";

        for (const auto& c : chunks)
        {
            body += c.id + u32 (c.sizeField) + c.bytes;

            if (c.padded && (c.bytes.size() & 1) != 0)
                body += '\0';
        }

        const auto file = "RIFF" + u32 ((uint32) body.size()) + body;
        return { file.data(), file.size() };
    }

    std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::MemoryBlock& bytes)
    {
        juce::mod::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
    }

    // Reads the file and writes it again through the program's writer, with its
    // metadata changed by the function, from the frame given.
    juce::MemoryBlock rewrite (const juce::MemoryBlock& original,
                               const std::function<void (juce::StringPairArray&)>& change = {}, int fromFrame = 0)
    {
        auto reader = readerFor (original);

        if (reader == nullptr)
        {
            ADD_FAILURE() << "the original is not readable";
            return {};
        }

        auto metadata = reader->metadataValues;

        if (change)
            change (metadata);

        juce::MemoryBlock result;
        juce::mod::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (result, false),
                                                                              reader->sampleRate, reader->numChannels,
                                                                              (int) reader->bitsPerSample, metadata, 0));

        if (writer == nullptr)
        {
            ADD_FAILURE() << "no writer";
            return {};
        }

        EXPECT_TRUE (writer->writeFromAudioReader (*reader, fromFrame, reader->lengthInSamples - fromFrame));
        writer.reset();
        return result;
    }

    const RawChunk* find (const std::vector<RawChunk>& chunks, const std::string& id)
    {
        for (const auto& c : chunks)
            if (c.id == id)
                return &c;

        return nullptr;
    }

    std::string bextContent (const std::string& description, juce::uint64 timeReference, const std::string& history, size_t size)
    {
        std::string bext (std::max (size, (size_t) 602 + history.size()), '\0');
        bext.replace (0, description.size(), description);
        bext.replace (256, 9, "Recorder1");
        bext.replace (338, 4, u32 ((uint32) (timeReference & 0xffffffffu)));
        bext.replace (342, 4, u32 ((uint32) (timeReference >> 32)));
        bext.replace (346, 2, u16 (1));
        bext[500] = 'R';    // something in the reserved bytes
        bext.replace (602, history.size(), history);
        return bext;
    }

    std::string ixmlText (juce::uint64 timeReference, const std::string& trackName, juce::uint64 sinceMidnight, int timestampRate = 48000)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n <PROJECT>Cliffs</PROJECT>\n <TRACK_LIST><TRACK><NAME>"
             + trackName + "</NAME></TRACK></TRACK_LIST>\n <SPEED><TIMESTAMP_SAMPLE_RATE>" + std::to_string (timestampRate)
             + "</TIMESTAMP_SAMPLE_RATE><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>" + std::to_string (sinceMidnight >> 32)
             + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO> " + std::to_string (sinceMidnight & 0xffffffffu)
             + " </TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED>\n <BEXT><BWF_TIME_REFERENCE_LOW>" + std::to_string (timeReference & 0xffffffffu)
             + "</BWF_TIME_REFERENCE_LOW><BWF_TIME_REFERENCE_HIGH>" + std::to_string (timeReference >> 32)
             + "</BWF_TIME_REFERENCE_HIGH></BEXT>\n</BWFXML>\n";
    }

    juce::uint64 elementValue (const std::string& text, const std::string& name)
    {
        const auto open = text.find ("<" + name + ">");

        if (open == std::string::npos)
            return ~(juce::uint64) 0;

        return std::stoull (text.substr (open + name.size() + 2));
    }

    juce::uint64 splitValue (const std::string& text, const std::string& low, const std::string& high)
    {
        return (elementValue (text, high) << 32) | elementValue (text, low);
    }

    std::string withDigitsBlanked (std::string text)
    {
        for (auto& c : text)
            if (c >= '0' && c <= '9')
                c = '#';

        std::string squeezed;

        for (auto c : text)
            if (c != '#' || squeezed.empty() || squeezed.back() != '#')
                squeezed += c;

        return squeezed;
    }
}

//==============================================================================
// Unknown chunks anywhere, odd and empty ones, padding and a chunk running past
// the end: each kept chunk comes back in its place with its bytes.
TEST (WavChunks, UnknownChunksComeBackInTheirPlaces)
{
    struct Case
    {
        const char* description;
        std::vector<RawChunk> file;
        std::vector<RawChunk> expected;   // kept chunks of the rewrite, fmt and data as marks
    };

    const RawChunk fmtMark { "fmt ", {}, 0, true }, dataMark { "data", {}, 0, true };
    const auto fake = chunk ("Fake", "ab"), odd = chunk ("odd ", "xyz"), empty = chunk ("none", "");
    auto oddUnpadded = chunk ("tail", "12345");
    oddUnpadded.padded = false;
    auto pastTheEnd = chunk ("long", "only these bytes");
    pastTheEnd.sizeField = 4000;

    const std::vector<Case> cases {
        { "before fmt, between fmt and data, after data",
          { chunk ("JUNK", std::string (28, '\0')), chunk ("umid", "0123456789abcdefghijklmn"), formatChunk(), fake, dataChunk (10), odd },
          { chunk ("umid", "0123456789abcdefghijklmn"), fmtMark, fake, dataMark, odd } },
        { "padding dropped, empty and odd chunks kept",
          { formatChunk(), chunk ("PAD ", std::string (100, '\0')), empty, chunk ("FLLR", "zz"), dataChunk (10), odd, chunk ("junk", "j") },
          { fmtMark, empty, dataMark, odd } },
        { "an odd last chunk without its pad byte",
          { formatChunk(), dataChunk (7), oddUnpadded },
          { fmtMark, dataMark, chunk ("tail", "12345") } },
        { "a last chunk claiming more than the file holds keeps what is there",
          { formatChunk(), dataChunk (7), fake, pastTheEnd },
          { fmtMark, dataMark, fake, chunk ("long", "only these bytes") } },
        { "data before fmt: chunks before data stay before it",
          { chunk ("head", "hh"), formatChunk(), dataChunk (7), chunk ("foot", "ff") },
          { chunk ("head", "hh"), fmtMark, dataMark, chunk ("foot", "ff") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto original = fileOf (c.file);
        const auto result = rewrite (original);
        const auto kept = keptChunksOf (result);
        EXPECT_EQ (describe (kept), describe (c.expected));
        EXPECT_TRUE (kept == c.expected);

        // Still a file every reader can walk: the RIFF size is the file's.
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (result.getData(), 4)), (uint32) result.getSize() - 8);

        const auto reread = readerFor (result);
        ASSERT_NE (reread, nullptr);
        EXPECT_EQ (reread->lengthInSamples, readerFor (original)->lengthInSamples);

        // A second rewrite changes nothing.
        EXPECT_EQ (rewrite (result), result);
    }
}

// Ten thousand tiny chunks all come back, in order.
TEST (WavChunks, ManyTinyChunks)
{
    std::vector<RawChunk> file { formatChunk(), dataChunk (4) };

    for (int i = 0; i < 10000; ++i)
        file.push_back (chunk ("t" + std::to_string (100 + i % 900), i % 3 == 0 ? std::string() : std::string (1, (char) ('a' + i % 26))));

    const auto result = rewrite (fileOf (file));
    const auto kept = keptChunksOf (result);
    ASSERT_EQ (kept.size(), file.size());

    for (size_t i = 2; i < file.size(); ++i)
        ASSERT_TRUE (kept[i] == file[i]) << "chunk " << i;
}

// With chunks before "fmt ", the header keeps room for the ds64 chunk and the
// larger format chunk, so a growing recording can still turn into RF64 in place.
TEST (WavChunks, ChunksBeforeTheFormatKeepTheRoomForRf64)
{
    for (const int channels : { 1, 6 })
    {
        SCOPED_TRACE (channels);
        const auto result = rewrite (fileOf ({ chunk ("umid", std::string (24, 'u')), formatChunk (channels), dataChunk (5, channels) }));
        const auto all = chunksOf (result);
        ASSERT_GE (all.size(), 3u);
        EXPECT_EQ (all[0].id, "JUNK");
        EXPECT_EQ (all[0].bytes.size(), 28u);   // the ds64 chunk's size
        EXPECT_EQ (all[1].id, "umid");

        // From the format chunk's room to the data: 48 bytes, whichever format chunk it is.
        const auto umidEnd = 12 + 36 + 8 + 24;
        const auto* d = static_cast<const char*> (result.getData());
        const auto formatAt = std::string (d + umidEnd, 4) == "JUNK" ? umidEnd + 24 : umidEnd;
        EXPECT_EQ (std::string (d + formatAt, 4), "fmt ");
        EXPECT_EQ (std::string (d + umidEnd + 48, 4), "data");
        EXPECT_EQ (formatAt == umidEnd, channels == 6) << "the extensible format chunk fills the room itself";
    }
}

//==============================================================================
// Metadata chunks whose values did not change come back byte for byte, with
// what this program does not interpret in them; a changed value rewrites its
// chunk only, in its place.
TEST (WavChunks, UnchangedMetadataChunksAreKeptByteForByte)
{
    const auto bext = chunk ("bext", bextContent ("Scene 4 take 2", 86400000, "A=PCM,F=48000,W=24,M=mono\r\nA=PCM,F=48000\r\n", 802));
    const auto info = chunk ("LIST", "INFO" + std::string ("ICMT") + u32 (6) + "quiet" + '\0' + "IXYZ" + u32 (4) + "odd" + '\0');
    const auto smpl = chunk ("smpl", u32 (0) + u32 (0) + u32 (20833) + u32 (62) + std::string (20, '\0') + u32 (0) + "4xtr");
    const auto inst = chunk ("inst", std::string ("\x3c\x00\x00\x00\x7f\x01\x7f", 7));
    const auto ixml = chunk ("iXML", ixmlText (86400000, "Boom", 86400000));
    const std::vector<RawChunk> file { bext, formatChunk(), smpl, dataChunk (100), info, inst, ixml };

    const auto original = fileOf (file);
    const auto unchanged = keptChunksOf (rewrite (original));
    EXPECT_TRUE (unchanged == keptChunksOf (original)) << describe (unchanged);

    // A new comment: only the INFO list changes, in its place after the data,
    // and keeps the entry this program does not know.
    const auto commented = keptChunksOf (rewrite (original, [] (auto& m) { m.set ("ICMT", "wind noise"); }));
    ASSERT_EQ (commented.size(), file.size());
    EXPECT_EQ (commented[4].bytes, "INFO" + std::string ("ICMT") + u32 (12) + "wind noise" + std::string (2, '\0')
                                   + "IXYZ" + u32 (4) + "odd" + '\0');

    for (size_t i : { 0u, 2u, 5u, 6u })
        EXPECT_TRUE (commented[i] == keptChunksOf (original)[i]) << commented[i].id;

    // A new description: the bext keeps its size, its coding history, its
    // version and its reserved bytes; only the description field changes.
    const auto described = keptChunksOf (rewrite (original, [] (auto& m) { m.set ("bwav description", "Scene 5"); }));
    ASSERT_EQ (described[0].id, "bext");
    EXPECT_EQ (described[0].bytes.size(), 802u);
    auto expected = bext.bytes;
    expected.replace (0, 256, std::string ("Scene 5") + std::string (249, '\0'));
    EXPECT_EQ (described[0].bytes, expected);

    // A new coding history replaces the history only.
    const auto historied = keptChunksOf (rewrite (original, [] (auto& m) { m.set ("bwav coding history", "A=PCM\r\n"); }));
    EXPECT_EQ (historied[0].bytes.substr (0, 602), bext.bytes.substr (0, 602));
    EXPECT_EQ (historied[0].bytes.substr (602, 8), std::string ("A=PCM\r\n") + '\0');
}

// Nothing the recording did not have: no sampler, instrument, cue, list or acid
// chunk appears, whatever the file had.
TEST (WavChunks, NoChunkIsInvented)
{
    const std::vector<std::vector<RawChunk>> files {
        { formatChunk(), dataChunk (10) },
        { chunk ("bext", bextContent ("d", 5, "", 602)), formatChunk(), dataChunk (10) },
        { formatChunk(), dataChunk (10), chunk ("inst", std::string ("\x3c\x00\x00\x00\x7f\x01\x7f", 7)) },
        { formatChunk(), dataChunk (10), chunk ("iXML", ixmlText (5, "Mix", 5)) },
    };

    for (const auto& file : files)
    {
        const auto original = fileOf (file);
        SCOPED_TRACE (describe (keptChunksOf (original)));
        EXPECT_EQ (describe (keptChunksOf (rewrite (original))), describe (keptChunksOf (original)));
    }
}

// The frame count of a fact chunk follows the frames written.
TEST (WavChunks, FactChunkCountsTheFramesWritten)
{
    const auto result = chunksOf (rewrite (fileOf ({ formatChunk(), chunk ("fact", u32 (100)), dataChunk (100) }), {}, 30));
    const auto* fact = find (result, "fact");
    ASSERT_NE (fact, nullptr);
    EXPECT_EQ (fact->bytes, u32 (70));
}

// The peaks of a PEAK chunk describe the samples written: each channel's
// largest magnitude and its first frame; version and time stamp stay.
TEST (WavChunks, PeakChunkDescribesTheSamplesWritten)
{
    const auto peak = chunk ("PEAK", u32 (1) + u32 (12345) + std::string (16, '\x7f'));
    const auto original = fileOf ({ formatChunk (2), chunk ("fact", u32 (100)), peak, dataChunk (100, 2) });
    const auto result = chunksOf (rewrite (original, {}, 30));
    const auto* written = find (result, "PEAK");
    ASSERT_NE (written, nullptr);
    ASSERT_EQ (written->bytes.size(), 24u);
    EXPECT_EQ (written->bytes.substr (0, 8), peak.bytes.substr (0, 8));

    // Sample k (interleaved) of dataChunk is (k * 37 + 5) & 0xffff as a signed 16-bit value.
    auto reader = readerFor (fileOf ({ formatChunk (2), dataChunk (100, 2) }));
    juce::AudioBuffer<float> samples (2, 70);
    reader->read (&samples, 0, 70, 30, true, true);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto range = samples.findMinMax (channel, 0, 70);
        const auto largest = std::max (-range.getStart(), range.getEnd());
        int firstFrame = 0;

        while (std::abs (samples.getSample (channel, firstFrame)) != largest)
            ++firstFrame;

        float value;
        std::memcpy (&value, written->bytes.data() + 8 + 8 * channel, 4);
        EXPECT_EQ (value, largest);
        EXPECT_EQ (written->bytes.substr (12 + 8 * (size_t) channel, 4), u32 ((uint32) firstFrame));
    }
}

//==============================================================================
// A time reference moved by a head trim moves the iXML time stamps by the
// same frames; nothing else in the iXML changes, and it is left alone when it
// is not UTF-8 XML.
TEST (WavChunks, IxmlTimeStampsFollowTheTimeReference)
{
    struct Case
    {
        const char* description;
        std::string ixml;
        juce::int64 moved;
        juce::int64 expectedTimeReferenceMove, expectedSinceMidnightMove;   // -1: left alone
    };

    const juce::uint64 nearCarry = 0xffffff00u;
    const std::vector<Case> cases {
        { "a plain move", ixmlText (172800000, "Boom", 172800000), 4800, 4800, 4800 },
        { "the low half carries into the high half", ixmlText (nearCarry, "Boom", nearCarry), 1000, 1000, 1000 },
        { "a time stamp at 48048 Hz moves by its own frames", ixmlText (1000, "Boom", 1000, 48048), 48000, 48000, 48048 },
        { "trailing zero bytes stay", ixmlText (100, "Boom", 100) + std::string (7, '\0'), 50, 50, 50 },
        { "not XML", "<BWFXML><BEXT><BWF_TIME_REFERENCE_LOW>100</BWF_TIME_REFERENCE_LOW></BEXT>", 50, -1, -1 },
        { "not UTF-8", ixmlText (100, "B\xf6\xf6m", 100), 50, -1, -1 },
        { "text after the zero padding", ixmlText (100, "Boom", 100) + std::string ("\0x", 2), 50, -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto bext = chunk ("bext", bextContent ("take", 1000000, "", 602));
        const auto ixml = chunk ("iXML", c.ixml);
        const auto original = fileOf ({ bext, formatChunk(), dataChunk (100), ixml });
        const auto result = rewrite (original, [&] (auto& m)
                                     {
                                         m.set ("bwav time reference", juce::String (1000000 + c.moved));
                                     });
        const auto kept = keptChunksOf (result);
        ASSERT_EQ (idsOf (kept), idsOf (keptChunksOf (original)));
        const auto& moved = kept.back().bytes;

        if (c.expectedTimeReferenceMove < 0)
        {
            EXPECT_EQ (moved, c.ixml);
            continue;
        }

        EXPECT_EQ (splitValue (moved, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH"),
                   splitValue (c.ixml, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH") + (juce::uint64) c.expectedTimeReferenceMove);
        EXPECT_EQ (splitValue (moved, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI"),
                   splitValue (c.ixml, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI") + (juce::uint64) c.expectedSinceMidnightMove);
        EXPECT_EQ (withDigitsBlanked (moved), withDigitsBlanked (c.ixml));

        // The bext moved too, and moving back restores every byte.
        EXPECT_EQ (readerFor (result)->metadataValues["bwav time reference"], juce::String (1000000 + c.moved));
        const auto back = rewrite (result, [] (auto& m) { m.set ("bwav time reference", "1000000"); });
        EXPECT_TRUE (keptChunksOf (back) == keptChunksOf (original));
    }
}

//==============================================================================
// Each file of a multi-mono set keeps its own chunks and values; the set's
// edits reach every file, a moved time reference by the same frames each.
TEST (WavChunks, MultiMonoMembersKeepTheirOwnChunks)
{
    const wavebay::test::TemporaryFolder folder;
    const char* const names[] { "Boom", "Lav", "Plant" };
    juce::Array<juce::File> files;

    for (int i = 0; i < 3; ++i)
    {
        std::vector<RawChunk> member { chunk ("bext", bextContent ("sTRK" + std::to_string (i + 1) + "=" + names[i], 5000000 + (juce::uint64) i, "", 602)),
                                       formatChunk(), dataChunk (200), chunk ("iXML", ixmlText (5000000 + (juce::uint64) i, names[i], 5000000)) };

        if (i == 1)
            member.push_back (chunk ("lav1", "only the second file"));

        files.add (folder.getChildFile ("take_TR" + juce::String (i + 1) + ".wav"));
        const auto bytes = fileOf (member);
        ASSERT_TRUE (files.getLast().replaceWithData (bytes.getData(), bytes.getSize()));
    }

    juce::Array<juce::File> targets;

    for (int i = 0; i < 3; ++i)
        targets.add (folder.getChildFile ("edit_TR" + juce::String (i + 1) + ".wav"));

    const auto writeSet = [&] (const std::function<void (juce::StringPairArray&)>& change)
    {
        auto reader = MultiMonoWavAudioFormatReader::create (files);
        ASSERT_NE (reader, nullptr);
        auto metadata = reader->metadataValues;
        change (metadata);
        auto writer = MultiMonoWavAudioFormatWriter::create (targets, 16, metadata, reader->sampleRate);
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioReader (*reader, 100, reader->lengthInSamples - 100));
    };

    const auto keptOf = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return keptChunksOf (bytes);
    };

    // Unchanged values: every file as it was.
    writeSet ([] (auto&) {});

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (keptOf (targets[i]) == keptOf (files[i])) << describe (keptOf (targets[i]));

    // A head trim of 100 frames and a new originator reference for the set.
    writeSet ([] (auto& m)
              {
                  m.set ("bwav time reference", juce::String (5000000 + 100));
                  m.set ("bwav originator ref", "CARD-7");
              });

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (names[i]);
        std::unique_ptr<juce::AudioFormatReader> member (juce::mod::WavAudioFormat().createReaderFor (targets[i].createInputStream().release(), true));
        ASSERT_NE (member, nullptr);
        const auto& values = member->metadataValues;
        EXPECT_EQ (values["bwav description"], juce::String ("sTRK") + juce::String (i + 1) + "=" + names[i]);
        EXPECT_EQ (values["bwav originator ref"], "CARD-7");
        EXPECT_EQ (values["bwav time reference"], juce::String (5000000 + i + 100));
        EXPECT_TRUE (values["iXML"].contains (juce::String ("<NAME>") + names[i] + "</NAME>"));
        EXPECT_EQ (values["iXML"].contains ("<BWF_TIME_REFERENCE_LOW>" + juce::String (5000000 + i + 100) + "<"), true);
        EXPECT_EQ (find (keptOf (targets[i]), "lav1") != nullptr, i == 1);
    }
}
