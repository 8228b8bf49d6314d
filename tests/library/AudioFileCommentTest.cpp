// The comment of WAV, FLAC, Ogg Vorbis and AIFF files: files made by ffmpeg,
// sox and the program's own WAV writer, the shared corpus, hand-made files with
// unusual but valid layouts, and hand-made broken files that must give no
// comment without reading out of bounds.

#include "library/AudioFileComment.h"

#include "formats/AppAudioFormats.h"
#include "formats/WavAudioFormat.h"
#include "formats/WavMetadata.h"

#include "support/TestSupport.h"

#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace
{
    //==============================================================================
    // File bytes, built up field by field.
    struct Bytes
    {
        // The file's bytes in write order; every builder below appends to the end and returns the
        // object, so one expression can lay out a whole header.
        std::vector<juce::uint8> data;

        // Copies up to the first NUL and writes no terminator, so field lengths elsewhere must
        // also come from strlen.
        Bytes& text (const char* t) { data.insert (data.end(), t, t + std::strlen (t)); return *this; }
        // Keeps only the low eight bits, so 0x84 stays 0x84 while 0x100 would become 0.
        Bytes& byte (int b) { data.push_back ((juce::uint8) b); return *this; }
        Bytes& zeros (size_t n) { data.insert (data.end(), n, 0); return *this; }
        Bytes& bytes (const Bytes& other) { data.insert (data.end(), other.data.begin(), other.data.end()); return *this; }
        // Most significant byte first, as AIFF and FLAC store numbers: 0x1234 gives 0x12, 0x34.
        // Bits above sixteen are dropped.
        Bytes& be16 (juce::uint32 v) { return byte ((int) (v >> 8) & 0xff).byte ((int) v & 0xff); }
        // A 24-bit big-endian length, the width of a FLAC block length: 34 gives 00 00 22, and
        // 0xffffff gives the largest length a block can claim.
        Bytes& be24 (juce::uint32 v) { return byte ((int) (v >> 16) & 0xff).be16 (v & 0xffff); }
        Bytes& be32 (juce::uint32 v) { return be16 (v >> 16).be16 (v & 0xffff); }
        // Least significant byte first, as Vorbis comment lengths and Ogg header numbers are
        // stored: 6 gives 06 00 00 00.
        Bytes& le32 (juce::uint32 v) { return byte ((int) v & 0xff).byte ((int) (v >> 8) & 0xff).byte ((int) (v >> 16) & 0xff).byte ((int) (v >> 24) & 0xff); }
        // Only shortens: jmin caps the new size at the current one, so asking for more than the
        // file holds leaves it unchanged.
        Bytes& truncate (size_t n) { data.resize (juce::jmin (n, data.size())); return *this; }
        size_t size() const { return data.size(); }
    };

    // A Vorbis comment structure: vendor, count (the real one unless given), fields.
    Bytes vorbisComments (const std::vector<const char*>& fields, std::optional<juce::uint32> count = {})
    {
        Bytes b;
        // The layout is vendor length, vendor text, field count, then each field. The optional
        // count lets a case claim more fields than it holds, such as 0xffffffff with one field.
        b.le32 (6).text ("vendor").le32 (count.value_or ((juce::uint32) fields.size()));

        // Each field is a 32-bit length and its bytes. With the six-byte vendor, "COMMENT=c" makes
        // a 27-byte structure: 4 + 6 + 4 + 4 + 9.
        for (const auto* field : fields)
            b.le32 ((juce::uint32) std::strlen (field)).text (field);

        return b;
    }

    //==============================================================================
    struct FlacBlock
    {
        // The block type goes in the low seven bits of the header byte; flacFile adds the
        // last-block flag itself.
        int type;
        Bytes content;
    };

    // "fLaC", a STREAMINFO block, then the given blocks, the last one flagged.
    Bytes flacFile (const std::vector<FlacBlock>& blocks)
    {
        Bytes b;
        // STREAMINFO carries the last-block flag 0x80 only when no other block follows. Its 34
        // zero bytes put the first added block header at offset 42: 4 for the magic, 4 for the
        // header, 34 for the content.
        b.text ("fLaC").byte (blocks.empty() ? 0x80 : 0).be24 (34).zeros (34);

        // The header byte is the type, plus 0x80 on the final block, followed by the content
        // length as 24 bits. A caller never sets the flag.
        for (size_t i = 0; i < blocks.size(); ++i)
            b.byte (blocks[i].type | (i + 1 == blocks.size() ? 0x80 : 0)).be24 ((juce::uint32) blocks[i].content.size()).bytes (blocks[i].content);

        return b;
    }

    // A FLAC file with a Vorbis comment block of these fields.
    Bytes flacWithComments (const std::vector<const char*>& fields)
    {
        // Type 4 is FLAC's Vorbis comment block.
        return flacFile ({ { 4, vorbisComments (fields) } });
    }

    //==============================================================================
    Bytes vorbisIdentificationPacket()
    {
        // Packet type 1, the "vorbis" signature and 23 zero bytes make the 30-byte identification
        // header. Only its type byte and signature carry values.
        return Bytes().byte (1).text ("vorbis").zeros (23);
    }

    Bytes vorbisCommentPacket (const Bytes& comments)
    {
        // Packet type 3 and the signature add 7 bytes in front and the framing byte 1 adds 1 at
        // the end. A 27-byte comment structure therefore becomes a 35-byte packet.
        return Bytes().byte (3).text ("vorbis").bytes (comments).byte (1);
    }

    // The packets of one logical stream laid out in pages of at most the given
    // number of segments, one page per element.
    std::vector<Bytes> oggPages (const std::vector<Bytes>& packets, juce::uint32 serial, int maxSegmentsPerPage = 255)
    {
        // Points into a packet of the caller's vector, which outlives the segments because they
        // are only used within this call.
        struct Segment
        {
            const Bytes* packet;
            size_t offset, size;
        };

        std::vector<Segment> segments;

        for (const auto& packet : packets)
        {
            size_t offset = 0;

            // Ogg lacing cuts a packet into 255-byte segments and ends it with a shorter one. A
            // 30-byte packet gives one segment of 30. A 510-byte packet gives 255, 255 and a
            // closing segment of 0.
            for (;;)
            {
                const auto size = juce::jmin ((size_t) 255, packet.size() - offset);
                segments.push_back ({ &packet, offset, size });
                offset += size;

                if (size < 255)
                    break;
            }
        }

        std::vector<Bytes> pages;
        // True when the previous page ended on a 255-byte segment, so its packet goes on and the
        // next page must carry the continued flag 0x01.
        auto continues = false;

        // At most maxSegmentsPerPage segments go on each page. With 1, every segment gets a page
        // of its own, so a 350-byte packet (255 + 95) spans two pages.
        for (size_t first = 0; first < segments.size(); first += (size_t) maxSegmentsPerPage)
        {
            const auto count = juce::jmin ((size_t) maxSegmentsPerPage, segments.size() - first);
            Bytes page;
            // Lays out the 27-byte page header. It holds version 0, the continued flag and the
            // beginning-of-stream flag 0x02 (on the first page only), a zero granule position, the
            // serial, and the page number. The checksum is written as zero, followed by the
            // segment count.
            page.text ("OggS").byte (0).byte ((continues ? 0x01 : 0) | (first == 0 ? 0x02 : 0)).zeros (8).le32 (serial)
                .le32 ((juce::uint32) pages.size()).le32 (0).byte ((int) count);

            // The lacing table, one size byte per segment, comes before the segment bodies, which
            // are copied in the same order.
            for (size_t s = first; s < first + count; ++s)
                page.byte ((int) segments[s].size);

            for (size_t s = first; s < first + count; ++s)
                page.data.insert (page.data.end(), segments[s].packet->data.begin() + (std::ptrdiff_t) segments[s].offset,
                                  segments[s].packet->data.begin() + (std::ptrdiff_t) (segments[s].offset + segments[s].size));

            // Recomputed for each page, so a packet that ends exactly on a page boundary with a
            // short segment leaves the next page unflagged.
            continues = segments[first + count - 1].size == 255;
            pages.push_back (page);
        }

        return pages;
    }

    Bytes joined (const std::vector<Bytes>& parts)
    {
        Bytes b;

        for (const auto& part : parts)
            b.bytes (part);

        return b;
    }

    // An Ogg Vorbis stream's header pages with a comment packet of these fields.
    Bytes oggWithComments (const Bytes& comments, int maxSegmentsPerPage = 255)
    {
        // Serial 1234 with the two header packets. At the default of 255 segments per page, short
        // packets share one page.
        return joined (oggPages ({ vorbisIdentificationPacket(), vorbisCommentPacket (comments) }, 1234, maxSegmentsPerPage));
    }

    //==============================================================================
    struct AiffChunk
    {
        // A four-character chunk ID, written as given with no check of its length.
        const char* id;
        Bytes content;
    };

    // "FORM", its size, the form type, then the chunks padded to even sizes.
    Bytes aiffFile (const std::vector<AiffChunk>& chunks, const char* formType = "AIFF", std::optional<juce::uint32> formSize = {})
    {
        Bytes body;

        for (const auto& chunk : chunks)
        {
            // The size field counts the content only, never the pad byte. Content "abc" is written
            // with size 3, then 3 bytes and a zero.
            body.text (chunk.id).be32 ((juce::uint32) chunk.content.size()).bytes (chunk.content);

            if ((chunk.content.size() & 1) != 0)
                body.byte (0);
        }

        // The FORM size counts everything after itself: the four-byte form type plus the body. A
        // given formSize replaces it, so a case can write 0 or a size larger than the file.
        return Bytes().text ("FORM").be32 (formSize.value_or ((juce::uint32) body.size() + 4)).text (formType).bytes (body);
    }

    // A comment chunk's content with these texts, each padded to an even length.
    Bytes comtContent (const std::vector<const char*>& texts)
    {
        Bytes b;
        // A 16-bit comment count. Each comment is then a 32-bit timestamp, a 16-bit marker ID and
        // a 16-bit text length, followed by the text.
        b.be16 ((juce::uint32) texts.size());

        for (const auto* text : texts)
        {
            // The timestamp and marker ID are fixed fillers. The length is the text without its
            // pad byte, so "odd" is written as length 3 followed by 4 bytes.
            b.be32 (0x12345678).be16 (0).be16 ((juce::uint32) std::strlen (text)).text (text);

            if ((std::strlen (text) & 1) != 0)
                b.byte (0);
        }

        return b;
    }

    Bytes aiffWithComments (const std::vector<const char*>& texts)
    {
        // An 18-byte zero COMM chunk and an SSND chunk holding only its 8 zero offset and
        // block-size bytes surround the comment chunk, so COMT is not the first chunk.
        return aiffFile ({ { "COMM", Bytes().zeros (18) }, { "COMT", comtContent (texts) }, { "SSND", Bytes().zeros (8) } });
    }

    //==============================================================================
    // Only a format's name: all the function takes from a FLAC, Ogg or AIFF
    // reader is which format it is, and hand-made files without audio cannot be
    // opened by the real readers.
    class ReaderOfFormat final : public juce::AudioFormatReader
    {
    public:
        // The stream is null and only the format name is passed on. checkHandMadeCases uses this
        // name to pick which format's parser sees the hand-made file.
        explicit ReaderOfFormat (const juce::String& name) : juce::AudioFormatReader (nullptr, name) {}

        // Reports failure for any read, since the object holds no stream to read samples from.
        bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
    };

    juce::File writeBytes (const wavebay::test::TemporaryFolder& folder, const Bytes& bytes)
    {
        // A random name lets all cases of one run share a folder without overwriting each other's
        // files.
        const auto file = folder.getChildFile ("file-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return from a function and
        // so work only where it returns void.
        EXPECT_TRUE (file.replaceWithData (bytes.data.data(), bytes.data.size()));
        return file;
    }

    struct HandMadeCase
    {
        const char* scenario;
        const char* formatName;
        Bytes bytes;
        const char* expected;
    };

    void checkHandMadeCases (const std::vector<HandMadeCase>& cases)
    {
        const wavebay::test::TemporaryFolder folder;

        for (const auto& c : cases)
        {
            // Several scenario names recur across formats, such as "empty file", so the format
            // name is added to tell failures apart.
            SCOPED_TRACE (juce::String (c.formatName) + ": " + c.scenario);
            const auto file = writeBytes (folder, c.bytes);
            const ReaderOfFormat reader (c.formatName);

            // The expected text is read as UTF-8. The Latin-1 case therefore expects the UTF-8
            // form of the bytes it wrote.
            EXPECT_EQ (readAudioFileComment (file, reader), juce::String::fromUTF8 (c.expected));
        }
    }

    //==============================================================================
    // Opens a file by its content with the program's formats.
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        juce::AudioFormatManager manager;
        // Registers the program's formats. createReaderFor then tries each one against the
        // stream's content, whatever the file's extension, and gives null when none accepts it.
        registerAppAudioFormats (manager);
        return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
    }

    using wavebay::test::runTool;
    using wavebay::test::toolAvailable;

    // The first "comment" tag (any case) that ffprobe reports for the file or
    // its stream (Ogg keeps its comments with the stream).
    juce::String ffprobeComment (const juce::File& file)
    {
        // With these options ffprobe prints one "TAG:key=value" line per tag of the format and of
        // each stream.
        const auto probe = runTool ({ "ffprobe", "-v", "error", "-show_format", "-show_streams", file.getFullPathName() });

        if (! probe.succeeded())
            return "(ffprobe failed: " + probe.output + ")";

        // The key is compared without regard to case, so "TAG:comment=" and "TAG:COMMENT=" both
        // match. The value is everything after the first '=', so a value containing '=' stays
        // whole.
        for (const auto& line : juce::StringArray::fromLines (probe.output))
            if (line.startsWith ("TAG:") && line.fromFirstOccurrenceOf ("TAG:", false, false).upToFirstOccurrenceOf ("=", false, false).equalsIgnoreCase ("comment"))
                return line.fromFirstOccurrenceOf ("=", false, false);

        // An empty string when no comment tag appears, which matches the cases that expect no
        // comment.
        return {};
    }
}

//==============================================================================
// Files made by ffmpeg and sox at test time, opened by content.
TEST (AudioFileComment, FilesMadeByFfmpegAndSox)
{
    // GTEST_SKIP ends the whole test at the first missing tool, so no case runs with only some of
    // them.
    for (const auto* tool : { "ffmpeg", "ffprobe", "sox" })
    {
        if (! toolAvailable (tool))
            GTEST_SKIP() << "needs the tool '" << tool << "' on the PATH (the README's test command installs it)";
    }

    // lavfi's sine source makes a 0.3-second, 440 Hz tone. -y overwrites and -nostdin keeps ffmpeg
    // from reading the terminal. The output path is appended last.
    const juce::StringArray ffmpeg { "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3" };
    // -n stands for no input file. The tone comes from the synth effect, which sox takes only
    // after the output path, so soxTone is added at the end.
    const juce::StringArray sox { "sox", "-n", "-r", "48000" };
    const juce::StringArray soxTone { "synth", "0.3", "sine", "440" };
    // The comment mixes ASCII with non-ASCII UTF-8 characters, so each tool, reader and ffprobe
    // must keep multi-byte text intact.
    const auto comment = juce::String::fromUTF8 ("A take, caf\xc3\xa9 \xe2\x9c\x93");

    struct Case
    {
        const char* scenario;
        juce::StringArray arguments; // the output file is "out." + extension
        const char* extension;
        const char* formatName;
        juce::String expected;
        bool ffprobeAgrees; // whether ffprobe shows the same comment
    };

    // Each case copies the base command and appends its own options, so the shared arrays are
    // never changed.
    const auto ffmpegWith = [&] (const juce::StringArray& more) { auto a = ffmpeg; a.addArray (more); return a; };
    const auto soxWith = [&] (const juce::StringArray& more) { auto a = sox; a.addArray (more); return a; };

    const Case cases[] = {
        // ffmpeg writes its "comment" as the Vorbis comment DESCRIPTION.
        { "ffmpeg FLAC", ffmpegWith ({ "-metadata", "comment=" + comment }), "flac", "FLAC file", comment, true },
        { "ffmpeg Ogg Vorbis", ffmpegWith ({ "-c:a", "libvorbis", "-metadata", "comment=" + comment }), "ogg", "Ogg-Vorbis file", comment, true },
        // sox writes "Comment=". (JUCE's own Ogg reader, which takes the
        // comment as ASCII, logs an assertion for this one; that is harmless.)
        { "sox FLAC", soxWith ({ "--comment", comment }), "flac", "FLAC file", comment, true },
        { "sox Ogg Vorbis", soxWith ({ "--comment", comment }), "ogg", "Ogg-Vorbis file", comment, true },
        // sox writes AIFF comments into COMT, several as one text with line
        // breaks, and pads an odd-length text with a space.
        { "sox AIFF", soxWith ({ "--comment", comment }), "aiff", "AIFF file", comment, false },
        { "sox AIFF, two comments", soxWith ({ "--comment", "first", "--add-comment", "second" }), "aiff", "AIFF file", "first\nsecond", false },
        // Without a comment there is none, but sox comments its AIFF files itself.
        { "ffmpeg FLAC without comment", ffmpeg, "flac", "FLAC file", {}, true },
        { "sox AIFF without comment", sox, "aiff", "AIFF file", "Processed by SoX", false },
        // ffmpeg puts an AIFF comment into an annotation chunk (ANNO), not into
        // the comment chunk, so it is not the file's comment here.
        { "ffmpeg AIFF", ffmpegWith ({ "-metadata", "comment=" + comment }), "aiff", "AIFF file", {}, false },
    };

    const wavebay::test::TemporaryFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        // The file name depends only on the extension, so several cases write the same path.
        // Deleting it first keeps a failed tool run from leaving an earlier case's file to be
        // read.
        const auto file = folder.getChildFile (juce::String ("out.") + c.extension);
        file.deleteFile();

        auto arguments = c.arguments;
        arguments.add (file.getFullPathName());

        // For sox this makes, for example, "sox -n -r 48000 --comment … out.aiff synth 0.3 sine
        // 440". The ffmpeg commands already end with the output path.
        if (arguments[0] == "sox")
            arguments.addArray (soxTone);

        const auto made = runTool (arguments);
        // ASSERT stops the test at the first tool failure and prints the full command line with
        // the tool's output.
        ASSERT_TRUE (made.succeeded()) << arguments.joinIntoString (" ") << "\n" << made.output;

        const auto reader = openReader (file);
        ASSERT_NE (reader, nullptr);
        // Checks that content detection picked the expected format, since readAudioFileComment
        // chooses its parser from the reader's format name.
        EXPECT_EQ (reader->getFormatName(), c.formatName);
        EXPECT_EQ (readAudioFileComment (file, *reader), c.expected);

        // Cross-checks with an independent reader only where the case is marked as agreeing.
        if (c.ffprobeAgrees)
        {
            EXPECT_EQ (ffprobeComment (file), c.expected);
        }
    }
}

// WAV files written by the program: ICMT, CMNT and COMM, empty ones
// dropped; without any of them the broadcast extension's description.
TEST (AudioFileComment, WavInfoValuesInOrder)
{
    struct Case
    {
        // An empty string means the key is left out of the metadata entirely, not written as an
        // empty value.
        const char* icmt;
        const char* cmnt;
        const char* comm;
        const char* description;
        const char* expected;
    };

    // The first row shows the joining rule: present INFO values in the order ICMT, CMNT, COMM,
    // separated by ", ". The description is used only when all three are absent.
    const Case cases[] = {
        { "first", "second", "third", "", "first, second, third" },  // all three, in that order
        { "", "only CMNT", "", "", "only CMNT" },                     // one of them
        { "ICMT", "", "COMM", "", "ICMT, COMM" },                     // a gap
        { "", "", "", "", "" },                                       // none
        { "", "", "", "Scene 4 take 2", "Scene 4 take 2" },           // no INFO comment: the bext description
        { "the INFO comment", "", "", "Scene 4 take 2", "the INFO comment" },   // both: the INFO comment
        { "", "", "only COMM", "Scene 4", "only COMM" },              // any INFO comment wins
    };

    const wavebay::test::TemporaryFolder folder;
    // The program's own WAV writer, so these files show what the program itself produces.
    juce::mod::WavAudioFormat format;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // One path is reused for every case; deleting it means each case's file holds only that
        // case's write.
        const auto file = folder.getChildFile ("take.wav");
        file.deleteFile();

        juce::StringPairArray metadata;

        // `*value != 0` tests for an empty C string, so only non-empty values reach the writer.
        for (const auto& [key, value] : { std::pair { "ICMT", c.icmt }, std::pair { "CMNT", c.cmnt }, std::pair { "COMM", c.comm },
                                          std::pair { juce::mod::WavMetadata::Keys::bwavDescription, c.description } })
            if (*value != 0)
                metadata.set (key, value);

        {
            // 48 kHz, mono, 16-bit, quality option 0, with the case's metadata.
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 48000, 1, 16, metadata, 0));
            ASSERT_NE (writer, nullptr);
            // 480 silent samples, 10 ms at 48 kHz, so the file has audio data besides its
            // metadata.
            juce::AudioBuffer<float> silence (1, 480);
            silence.clear();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples()));
        }

        const auto reader = openReader (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        EXPECT_EQ (readAudioFileComment (file, *reader), c.expected);
    }
}

// The shared corpus: every FLAC, Ogg and AIFF file has the COMMENT that its
// manifest lists (or none), and some WAV files their INFO comment.
TEST (AudioFileComment, CorpusFiles)
{
    const auto shared = wavebay::test::sharedFolder();

    // Skips when no shared folder is found or it has no manifest, so the test needs no corpus to
    // pass elsewhere.
    if (shared == juce::File() || ! shared.getChildFile ("corpus/generated/MANIFEST.tsv").existsAsFile())
        GTEST_SKIP() << "the shared corpus (../shared/corpus, or WAVEBAY_SHARED_DIR) is absent";

    const auto corpus = shared.getChildFile ("corpus/generated");
    juce::StringArray lines;
    corpus.getChildFile ("MANIFEST.tsv").readLines (lines);
    // Columns are found by their header names, so their order in the TSV does not matter. indexOf
    // gives -1 for a missing name, which the ASSERTs below reject.
    const auto header = juce::StringArray::fromTokens (lines[0], "\t", {});
    const auto fileColumn = header.indexOf ("file");
    const auto commandColumn = header.indexOf ("generator_command");
    const auto metadataColumn = header.indexOf ("expected_metadata");
    ASSERT_GE (fileColumn, 0);
    ASSERT_GE (metadataColumn, 0);
    ASSERT_GE (commandColumn, 0);

    std::map<juce::String, juce::String> expected;

    // Starts after the header row. A blank line gives an empty name, which the extension check
    // then skips.
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], "\t", {});
        const auto name = fields[fileColumn];

        if (! (name.endsWith (".flac") || name.endsWith (".ogg") || name.endsWith (".aiff")))
            continue;

        // "VORBISCOMMENT TITLE=... | ARTIST=... | COMMENT=..."
        juce::String comment;

        // For example, "VORBISCOMMENT TITLE=x | COMMENT=y" splits into two items. The first loses
        // its prefix to become "TITLE=x", and the second gives "y". A later COMMENT item
        // overwrites an earlier one.
        for (auto item : juce::StringArray::fromTokens (fields[metadataColumn], "|", {}))
        {
            item = item.trim();

            if (item.startsWith ("VORBISCOMMENT "))
                item = item.fromFirstOccurrenceOf (" ", false, false).trim();

            if (item.startsWithIgnoreCase ("COMMENT="))
                comment = item.fromFirstOccurrenceOf ("=", false, false);
        }

        // sox writes "Processed by SoX" into the AIFF files it makes, unless told otherwise.
        if (name.endsWith (".aiff") && fields[commandColumn].startsWith ("sox ") && ! fields[commandColumn].contains ("--comment"))
            comment = "Processed by SoX";

        // A file whose manifest entry has no COMMENT maps to an empty string, so it is checked to
        // give no comment at all.
        expected[name] = comment;
    }

    // Guards against a manifest change that would leave parsing with few files and so test little.
    EXPECT_GE (expected.size(), 8u) << "the manifest lists fewer FLAC, Ogg and AIFF files than expected";

    // INFO comments written by libsndfile and ffmpeg, and a file without one.
    expected["wav_info_s16_stereo_44k1_sndfile.wav"] = "A LIST/INFO comment written by libsndfile";
    expected["bwf_bext_info_s16_stereo_44k1_sndfile.wav"] = "Corpus comment: both bext and LIST/INFO";
    expected["wav_info_utf8_s16_mono_48k_ffmpeg.wav"] = juce::String::fromUTF8 ("Caf\xc3\xa9 na\xc3\xafve \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe2\x9c\x93");
    expected["wav_s16_stereo_44k1_sox.wav"] = {};

    // Broadcast descriptions of files without an INFO comment.
    expected["bwf_bext_s24_stereo_48k_ffmpeg.wav"] = "Corpus BWF test: ffmpeg bext";
    expected["bwf_bext_s24_stereo_48k_sndfile.wav"] = "Corpus BWF test: sndfile bext";
    expected["rf64_bext_s16_stereo_48k_ffmpeg_always.wav"] = "RF64 with bext";
    expected["take_TR2.wav"] = "take TR2 of 4";

    auto numWithComment = 0;

    // std::map visits files in name order. ASSERT_TRUE stops the test at the first listed file
    // missing from the corpus.
    for (const auto& [name, comment] : expected)
    {
        SCOPED_TRACE (name);
        const auto file = corpus.getChildFile (name);
        ASSERT_TRUE (file.existsAsFile());

        const auto reader = openReader (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (readAudioFileComment (file, *reader), comment);
        // Counts only non-empty expectations, for the lower bound checked below.
        numWithComment += comment.isNotEmpty() ? 1 : 0;
    }

    // The FLAC and Ogg files with a COMMENT, the AIFF files by sox and the three WAV files.
    EXPECT_GE (numWithComment, 7);
}

//==============================================================================
// Valid but unusual layouts, made by hand.
TEST (AudioFileComment, HandMadeValidLayouts)
{
    // A 708-byte field makes a 734-byte comment packet, cut into segments of 255, 255 and 224.
    // With two segments per page it spans two pages.
    const auto longComment = std::string ("COMMENT=") + std::string (700, 'x');
    // 510 = 7 + 4 + 6 + 4 + 4 + 8 + 472 + 1, so the field text has 472 bytes. The lacing is 255,
    // 255 and a zero-length segment that ends the packet.
    const auto exactComment = std::string ("COMMENT=") + std::string (510 - 7 - 4 - 6 - 4 - 4 - 8 - 1, 'y'); // a packet of exactly 510 bytes

    // Our comment packet spans two pages, the other stream's fits in one.
    const auto padding = std::string ("PADDING=") + std::string (300, 'p');
    // Our comment packet is 350 bytes, so at one segment per page it takes pages 1 and 2 after the
    // identification page. The other stream's 40-byte packet fits on its page 1.
    const auto interleaved = oggPages ({ vorbisIdentificationPacket(), vorbisCommentPacket (vorbisComments ({ padding.c_str(), "COMMENT=ours" })) }, 1, 1);
    const auto other = oggPages ({ vorbisIdentificationPacket(), vorbisCommentPacket (vorbisComments ({ "COMMENT=theirs" })) }, 2, 1);

    // The ID3 case writes its size 0x00000100 as a syncsafe integer, seven bits per byte: 1 × 128,
    // the 128 zero bytes that follow. The "MP3 file" case passes FLAC bytes under another format
    // name and expects nothing.
    const std::vector<HandMadeCase> cases = {
        { "COMMENT wins over an earlier DESCRIPTION", "FLAC file", flacWithComments ({ "TITLE=t", "DESCRIPTION=d", "COMMENT=c" }), "c" },
        { "DESCRIPTION when there is no COMMENT", "FLAC file", flacWithComments ({ "DESCRIPTION=d", "ARTIST=a" }), "d" },
        { "field names in any case", "FLAC file", flacWithComments ({ "description=d", "CoMmEnT=c" }), "c" },
        { "an empty COMMENT counts as none", "FLAC file", flacWithComments ({ "COMMENT=", "DESCRIPTION=d" }), "d" },
        { "the first of two COMMENTs", "FLAC file", flacWithComments ({ "COMMENT=one", "COMMENT=two" }), "one" },
        { "a value with '=' in it", "FLAC file", flacWithComments ({ "COMMENT=a=b" }), "a=b" },
        { "a field without '=' is skipped", "FLAC file", flacWithComments ({ "NOEQUALS", "COMMENT=c" }), "c" },
        { "UTF-8 text", "FLAC file", flacWithComments ({ "COMMENT=Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac" }), "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac" },
        { "bytes that are not UTF-8 read as Latin-1", "FLAC file", flacWithComments ({ "COMMENT=\xe9t\xe9" }), "\xc3\xa9t\xc3\xa9" },
        { "after other blocks", "FLAC file", flacFile ({ { 1, Bytes().zeros (100) }, { 3, Bytes().zeros (36) }, { 4, vorbisComments ({ "COMMENT=c" }) } }), "c" },
        { "before a picture block", "FLAC file", flacFile ({ { 4, vorbisComments ({ "COMMENT=c" }) }, { 6, Bytes().zeros (1000) } }), "c" },
        { "no comment block", "FLAC file", flacFile ({ { 1, Bytes().zeros (10) } }), "" },
        { "after an ID3v2 tag", "FLAC file", Bytes().text ("ID3").byte (4).byte (0).byte (0).be32 (0x00000100).zeros (128).bytes (flacWithComments ({ "COMMENT=c" })), "c" },
        { "a count larger than the fields, after the comment", "FLAC file", flacFile ({ { 4, vorbisComments ({ "COMMENT=c" }, 0xffffffffu) } }), "c" },

        { "comment packet on one page", "Ogg-Vorbis file", oggWithComments (vorbisComments ({ "ARTIST=a", "COMMENT=c" })), "c" },
        { "DESCRIPTION, as ffmpeg writes it", "Ogg-Vorbis file", oggWithComments (vorbisComments ({ "DESCRIPTION=d" })), "d" },
        { "comment packet over several pages", "Ogg-Vorbis file", oggWithComments (vorbisComments ({ longComment.c_str() }), 2), longComment.c_str() + 8 },
        { "packet of a multiple of 255 bytes", "Ogg-Vorbis file", oggWithComments (vorbisComments ({ exactComment.c_str() }), 2), exactComment.c_str() + 8 },
        { "pages of another stream in between", "Ogg-Vorbis file", joined ({ interleaved[0], other[0], interleaved[1], other[1], interleaved[2] }), "ours" },

        { "two comments joined", "AIFF file", aiffWithComments ({ "first", "second" }), "first, second" },
        { "odd-length text padded", "AIFF file", aiffWithComments ({ "odd", "next" }), "odd, next" },
        { "an empty comment dropped", "AIFF file", aiffWithComments ({ "", "kept" }), "kept" },
        { "AIFF-C", "AIFF file", aiffFile ({ { "FVER", Bytes().be32 (0xa2805140) }, { "COMT", comtContent ({ "c" }) } }, "AIFC"), "c" },
        { "after an odd-sized chunk", "AIFF file", aiffFile ({ { "NAME", Bytes().text ("abc") }, { "COMT", comtContent ({ "c" }) } }), "c" },
        { "FORM size left at zero", "AIFF file", aiffFile ({ { "COMT", comtContent ({ "c" }) } }, "AIFF", 0u), "c" },
        { "no comment chunk", "AIFF file", aiffFile ({ { "COMM", Bytes().zeros (18) }, { "ANNO", Bytes().text ("annotation") } }), "" },

        { "not a format with comments here", "MP3 file", flacWithComments ({ "COMMENT=c" }), "" },
    };

    // Checks that the helpers build what the case names claim: a packet of exactly 510 bytes,
    // three interleaved pages of ours and two of theirs.
    ASSERT_EQ (vorbisCommentPacket (vorbisComments ({ exactComment.c_str() })).size(), 510u);
    ASSERT_EQ (interleaved.size(), 3u);
    ASSERT_EQ (other.size(), 2u);
    checkHandMadeCases (cases);
}

// Broken files: no comment, no read out of bounds (AddressSanitizer watches),
// no allocation of what a size field merely claims.
TEST (AudioFileComment, BrokenFilesGiveNoComment)
{
    // The 27-byte comment structure reused below.
    const auto comment = vorbisComments ({ "COMMENT=c" });

    // STREAMINFO is not flagged last here. 10000 empty padding blocks follow, each a type-1 header
    // with length 0, before a valid comment block flagged last with 0x84. The empty expectation
    // requires the reader to stop walking blocks before it reaches that block.
    Bytes manyBlocks;
    manyBlocks.text ("fLaC").byte (0).be24 (34).zeros (34);

    for (int i = 0; i < 10000; ++i)
        manyBlocks.byte (1).be24 (0);

    manyBlocks.byte (0x84).be24 ((juce::uint32) comment.size()).bytes (comment);

    // A comment packet whose segments all say "more follows" until the file ends.
    Bytes endless;
    // Page 0 of serial 7 holds the identification packet alone.
    endless.bytes (oggPages ({ vorbisIdentificationPacket() }, 7)[0]);

    for (juce::uint32 page = 1; page < 4; ++page)
    {
        // Pages 1 to 3 each have 255 segments of 255 zero bytes, so no segment ever ends the
        // packet. Only page 1 lacks the continued flag.
        endless.text ("OggS").byte (0).byte (page == 1 ? 0 : 1).zeros (8).le32 (7).le32 (page).le32 (0).byte (255);

        for (int s = 0; s < 255; ++s)
            endless.byte (255);

        endless.zeros (255 * 255);
    }

    // Three pages: the identification packet, then the comment packet over two.
    const auto padding = std::string ("PADDING=") + std::string (300, 'p');
    // Here the comment packet is 347 bytes, lacing 255 + 92, so it fills pages 1 and 2.
    const auto pages = oggPages ({ vorbisIdentificationPacket(), vorbisCommentPacket (vorbisComments ({ padding.c_str(), "COMMENT=c" })) }, 7, 1);
    EXPECT_EQ (pages.size(), 3u);

    auto missingContinuation = joined (pages);
    // Offset 5 within a page is its flags byte, after "OggS" and the version. Clearing it on page
    // 3 leaves page 2's open packet with no continuation. at() checks the offset.
    missingContinuation.data.at (pages[0].size() + pages[1].size() + 5) = 0; // the third page's flags

    auto firstPageContinues = joined (pages);
    // Gives the first page both the beginning flag 0x02 and the continued flag 0x01, though
    // nothing comes before it to continue.
    firstPageContinues.data[5] = 0x03;

    // Worked offsets: in the "comment block cut short" case, 34 + 8 + 4 + 10 = 56 bytes keep the
    // 42-byte prefix, the 4-byte block header and only the vendor length and text, ending before
    // the count. "count without its bytes" keeps the vendor length and two of the count's four
    // bytes.
    const std::vector<HandMadeCase> cases = {
        { "empty file", "FLAC file", Bytes(), "" },
        { "magic cut short", "FLAC file", Bytes().text ("fLa"), "" },
        { "magic only", "FLAC file", Bytes().text ("fLaC"), "" },
        { "block header cut short", "FLAC file", Bytes().text ("fLaC").byte (0x84).byte (0), "" },
        { "comment block longer than the file", "FLAC file", Bytes().text ("fLaC").byte (0x84).be24 (1000).bytes (comment), "" },
        { "block of the largest length", "FLAC file", Bytes().text ("fLaC").byte (0x04).be24 (0xffffff).bytes (comment), "" },
        { "comment block cut short", "FLAC file", flacWithComments ({ "COMMENT=c" }).truncate (34 + 8 + 4 + 10), "" },
        { "vendor length beyond the block", "FLAC file", flacFile ({ { 4, Bytes().le32 (0xffffffffu).text ("v").le32 (1).le32 (9).text ("COMMENT=c") } }), "" },
        { "field length beyond the block", "FLAC file", flacFile ({ { 4, Bytes().le32 (0).le32 (1).le32 (1000).text ("COMMENT=c") } }), "" },
        { "field length of 4 GiB", "FLAC file", flacFile ({ { 4, Bytes().le32 (0).le32 (1).le32 (0xffffffffu).text ("COMMENT=c") } }), "" },
        { "huge count, no fields", "FLAC file", flacFile ({ { 4, Bytes().le32 (0).le32 (0xffffffffu) } }), "" },
        { "count without its bytes", "FLAC file", flacFile ({ { 4, Bytes().le32 (0).le32 (0xffffffffu).truncate (6) } }), "" },
        { "invalid block type", "FLAC file", flacFile ({ { 127, Bytes().zeros (4) }, { 4, comment } }), "" },
        { "more blocks than any real file", "FLAC file", manyBlocks, "" },
        { "ID3 size with high bits", "FLAC file", Bytes().text ("ID3").byte (4).byte (0).byte (0).be32 (0xffffffffu).bytes (flacWithComments ({ "COMMENT=c" })), "" },
        { "ID3 size beyond the file", "FLAC file", Bytes().text ("ID3").byte (4).byte (0).byte (0).be32 (0x7f7f7f7f).bytes (flacWithComments ({ "COMMENT=c" })), "" },

        { "empty file", "Ogg-Vorbis file", Bytes(), "" },
        { "capture pattern only", "Ogg-Vorbis file", Bytes().text ("OggS"), "" },
        { "page header cut short", "Ogg-Vorbis file", oggWithComments (comment).truncate (20), "" },
        { "segment table cut short", "Ogg-Vorbis file", Bytes().text ("OggS").byte (0).byte (2).zeros (20).byte (200).zeros (10), "" },
        { "page body beyond the file", "Ogg-Vorbis file", Bytes().text ("OggS").byte (0).byte (2).zeros (20).byte (2).byte (255).byte (255).zeros (100), "" },
        { "comment page cut short", "Ogg-Vorbis file", oggWithComments (comment).truncate (oggWithComments (comment).size() - 3), "" },
        { "unknown page version", "Ogg-Vorbis file", [&] { auto b = oggWithComments (comment); b.data[4] = 1; return b; }(), "" },
        { "garbage instead of the second page", "Ogg-Vorbis file", joined ({ pages[0], Bytes().text ("NotS").zeros (100) }), "" },
        { "first page continues a packet", "Ogg-Vorbis file", firstPageContinues, "" },
        { "open packet not continued", "Ogg-Vorbis file", missingContinuation, "" },
        { "first packet not Vorbis", "Ogg-Vorbis file", joined (oggPages ({ Bytes().text ("OpusHead").zeros (11), vorbisCommentPacket (comment) }, 7)), "" },
        { "second packet not a comment header", "Ogg-Vorbis file", joined (oggPages ({ vorbisIdentificationPacket(), Bytes().byte (5).text ("vorbis").bytes (comment) }, 7)), "" },
        { "comment packet too short", "Ogg-Vorbis file", joined (oggPages ({ vorbisIdentificationPacket(), Bytes().byte (3).text ("vor") }, 7)), "" },
        { "comment packet that never ends", "Ogg-Vorbis file", endless, "" },
        { "field length beyond the packet", "Ogg-Vorbis file", oggWithComments (Bytes().le32 (0).le32 (1).le32 (100000).text ("COMMENT=c")), "" },
        { "vendor length beyond the packet", "Ogg-Vorbis file", oggWithComments (Bytes().le32 (0x7fffffff).le32 (1).le32 (9).text ("COMMENT=c")), "" },
        { "huge count, no fields", "Ogg-Vorbis file", oggWithComments (Bytes().le32 (0).le32 (0xffffffffu)), "" },

        { "FORM only", "AIFF file", Bytes().text ("FORM"), "" },
        { "not an AIFF form", "AIFF file", Bytes().text ("FORM").be32 (100).text ("WAVE").text ("COMT").be32 (8).bytes (comtContent ({ "c" })), "" },
        { "comment chunk beyond the file", "AIFF file", Bytes().text ("FORM").be32 (1000).text ("AIFF").text ("COMT").be32 (900).bytes (comtContent ({ "c" })), "" },
        { "comment chunk of 4 GiB", "AIFF file", Bytes().text ("FORM").be32 (0xffffffffu).text ("AIFF").text ("COMT").be32 (0xffffffffu).bytes (comtContent ({ "c" })), "" },
        { "huge count, no comments", "AIFF file", aiffFile ({ { "COMT", Bytes().be16 (0xffff) } }), "" },
        { "count cut short", "AIFF file", aiffFile ({ { "COMT", Bytes().byte (1) } }), "" },
        { "text longer than the chunk", "AIFF file", aiffFile ({ { "COMT", Bytes().be16 (1).be32 (0).be16 (0).be16 (0xffff).text ("c") } }), "" },
        { "comment header cut short", "AIFF file", aiffFile ({ { "COMT", Bytes().be16 (1).be32 (0).be16 (0) } }), "" },
        { "chunk of 4 GiB before the comment", "AIFF file", Bytes().text ("FORM").be32 (0).text ("AIFF").text ("SSND").be32 (0xffffffffu).zeros (16).text ("COMT").be32 (9).bytes (comtContent ({ "c" })), "" },
        { "comment chunk larger than is ever read", "AIFF file", aiffFile ({ { "COMT", Bytes().be16 (1).be32 (0).be16 (0).be16 (1).text ("c").zeros (17 * 1024 * 1024) } }), "" },
        { "chunk header cut short", "AIFF file", Bytes().text ("FORM").be32 (100).text ("AIFF").text ("CO"), "" },
    };

    // The cases also include size fields far beyond the bytes present: 0xffffff, 0xffffffff, and
    // an ID3 size of 0x7f7f7f7f, which reads as 2^28 − 1 bytes. The case with 17 MiB of COMT
    // padding expects no comment, so the reader must stop reading a chunk before that size.
    checkHandMadeCases (cases);
}

// A file that cannot be read gives no comment.
TEST (AudioFileComment, MissingFileGivesNoComment)
{
    const wavebay::test::TemporaryFolder folder;

    // Each format is tried with a missing path, a default File with no path, and a folder. In
    // every case no file can be read, and each must give an empty comment.
    for (const auto* formatName : { "FLAC file", "Ogg-Vorbis file", "AIFF file" })
    {
        SCOPED_TRACE (formatName);
        const ReaderOfFormat reader (formatName);

        EXPECT_EQ (readAudioFileComment (folder.getChildFile ("missing"), reader), "");
        EXPECT_EQ (readAudioFileComment (juce::File(), reader), "");
        EXPECT_EQ (readAudioFileComment (folder.get(), reader), ""); // a folder
    }
}
