// The chunks of recordings through the document. A head trim that keeps the
// time stamps, saved under a new name, gives back every chunk the recording
// had, in its place and byte for byte, with only the time stamps moved by the
// trimmed frames; sox, ffmpeg and libsndfile decode the saved samples exactly
// as they decode the original's, less those frames. Undone and saved again,
// the recording comes back as it was. The chunk lists are read here, by a
// parser of this test's own.

#include "DocumentFixture.h"

#include "support/Decoders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using namespace wavebay::document_test;
    using wavebay::test::DecodedAudio;
    using wavebay::test::Decoder;

    //==============================================================================
    /** A chunk of a RIFF (RF64, BW64, RIFX) file. */
    struct FileChunk
    {
        // The four id bytes exactly as they stand in the file, so they may include bytes that are
        // not printable; printable turns them into text for failure messages.
        std::string id;
        juce::MemoryBlock content;      // without the pad byte
    };

    using Chunks = std::vector<FileChunk>;

    /** The chunks of a file in their order, and why the list ends early if it does. */
    struct ChunkListing
    {
        // Empty when the walk reached the end of the file; otherwise the reason it stopped, with
        // the chunks read before that point still listed.
        juce::String error;
        // The first four bytes, taken as they are: chunksOf checks only the "WAVE" at offset 8, so
        // any form tag is listed, and only "RIFX" switches the chunk sizes to big-endian.
        std::string form;
        Chunks chunks;
    };

    // Reads a 32-bit chunk size in the file's byte order.
    juce::uint32 readU32 (const juce::uint8* p, bool bigEndian)
    {
        return bigEndian ? juce::ByteOrder::bigEndianInt (p) : juce::ByteOrder::littleEndianInt (p);
    }

    // Always little-endian, a low 32-bit half followed by a high half, as ds64 and the bext time
    // reference store it; bytes 01 00 00 00 02 00 00 00 give 0x200000001.
    juce::uint64 readU64 (const juce::uint8* p)
    {
        return (juce::uint64) juce::ByteOrder::littleEndianInt (p) | ((juce::uint64) juce::ByteOrder::littleEndianInt (p + 4) << 32);
    }

    // Walks the chunks from offset 12, past the form tag, its size and "WAVE". The form's own size
    // field is never read: the walk runs until fewer than eight bytes remain, so a shorter tail is
    // left out without error. A size of 0xffffffff takes the 64-bit size that ds64 gave for that
    // id, which works only when ds64 comes before the chunks it sizes.
    ChunkListing chunksOf (const juce::MemoryBlock& bytes)
    {
        ChunkListing listing;
        const auto* data = static_cast<const juce::uint8*> (bytes.getData());
        const auto size = (juce::uint64) bytes.getSize();

        // Fewer than 12 bytes cannot hold the form tag, its size and "WAVE".
        if (size < 12 || std::memcmp (data + 8, "WAVE", 4) != 0)
        {
            listing.error = "not a WAVE file";
            return listing;
        }

        listing.form.assign (reinterpret_cast<const char*> (data), 4);
        const bool bigEndian = listing.form == "RIFX";
        // Filled when ds64 is reached: "data" from the ds64's own field, any other id from its
        // table.
        std::map<std::string, juce::uint64> largeSizes;   // from the ds64 chunk

        for (juce::uint64 position = 12; position + 8 <= size;)
        {
            FileChunk chunk;
            chunk.id.assign (reinterpret_cast<const char*> (data + position), 4);
            juce::uint64 length = readU32 (data + position + 4, bigEndian);
            position += 8;

            // With no ds64 entry for the id, the marker itself stays the length and the range
            // check below decides what happens.
            if (length == 0xffffffffu && largeSizes.count (chunk.id) > 0)
                length = largeSizes[chunk.id];

            // position is at most size here, since the loop needed eight bytes for the header, so
            // size - position cannot wrap.
            if (length > size - position)
            {
                // A data chunk written while recording may claim more than there is.
                if (chunk.id != "data")
                {
                    listing.error = "the chunk '" + juce::String (chunk.id) + "' runs past the end of the file";
                    return listing;
                }

                // Cut to the bytes present, so the samples written so far can still be compared.
                length = size - position;
            }

            chunk.content = juce::MemoryBlock (data + position, (size_t) length);

            // The ds64 is read as: data size at offset 8, table entry count at 24, then entries of
            // 12 bytes, a 4-byte id and a 64-bit size. One under 28 bytes is listed but sizes
            // nothing.
            if (chunk.id == "ds64" && length >= 28)
            {
                largeSizes["data"] = readU64 (data + position + 8);
                const auto tableLength = juce::ByteOrder::littleEndianInt (data + position + 24);

                // Bounded both by the declared count and by the bytes the chunk holds: a 52-byte
                // ds64 fits two entries (28 + 2 × 12 = 52), whatever its count says.
                for (juce::uint64 k = 0; k < tableLength && 28 + 12 * (k + 1) <= length; ++k)
                {
                    const auto* entry = data + position + 28 + 12 * k;
                    largeSizes[std::string (reinterpret_cast<const char*> (entry), 4)] = readU64 (entry + 4);
                }
            }

            listing.chunks.push_back (std::move (chunk));
            // An odd size is followed by one pad byte it does not count: a 5-byte chunk moves
            // position by 8 + 6 = 14 in all. If the last pad byte is missing, position passes size
            // and the loop ends.
            position += length + (length & 1);
        }

        return listing;
    }

    // A file that cannot be read gives an empty block, hence the "not a WAVE file" error, after
    // bytesOf's own failed expectation.
    ChunkListing chunksOf (const juce::File& file)
    {
        return chunksOf (bytesOf (file));
    }

    // Chunks that only reserve space; a save may add, drop or move them, so carried leaves them
    // out of every comparison.
    bool isPadding (const std::string& id)
    {
        return id == "JUNK" || id == "junk" || id == "PAD " || id == "FLLR";
    }

    // The chunks a rewrite must carry, with "fmt " and "data" marking the places:
    // not the padding, nor ds64, which only describes the file's sizes.
    Chunks carried (const Chunks& chunks)
    {
        // Kept in file order, which expectChunksCarried compares position by position.
        Chunks kept;

        for (const auto& chunk : chunks)
            if (! isPadding (chunk.id) && chunk.id != "ds64")
                kept.push_back (chunk);

        return kept;
    }

    // Bytes from space to tilde stay as they are; any other byte, a negative signed char included,
    // becomes \x with two hex digits.
    std::string printable (const std::string& id)
    {
        std::string text;

        for (auto c : id)
            text += (c >= 0x20 && c < 0x7f) ? std::string (1, c) : "\\x" + juce::String::toHexString ((juce::uint8) c).paddedLeft ('0', 2).toStdString();

        return text;
    }

    // Joined by single spaces; "fmt " keeps its own trailing space, which is why the expected
    // lists show two spaces after fmt.
    std::string idsOf (const Chunks& chunks)
    {
        std::string text;

        for (const auto& chunk : chunks)
            text += (text.empty() ? "" : " ") + printable (chunk.id);

        return text;
    }

    // Every byte is copied, zero bytes included, so text comparisons also see what follows a
    // terminating zero.
    std::string textOf (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // A file from chunks: the RIFF header, then each chunk with its pad byte.
    void writeWavFile (const juce::File& file, const Chunks& chunks)
    {
        // The RIFF size counts "WAVE" along with every chunk header, content and pad byte, so the
        // body is built first and measured.
        juce::MemoryOutputStream body;
        body.write ("WAVE", 4);

        for (const auto& chunk : chunks)
        {
            body.write (chunk.id.data(), 4);
            // Sizes are 32-bit little-endian, so the result is always a plain RIFF; the pad byte
            // after odd content is written but not counted.
            body.writeInt ((int) chunk.content.getSize());
            body << chunk.content;

            if ((chunk.content.getSize() & 1) != 0)
                body.writeByte (0);
        }

        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) body.getDataSize());
        out << body.getMemoryBlock();
        // The file is replaced whole, so a longer earlier file leaves no tail behind.
        ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
    }

    //==============================================================================
    // bext: the time reference is the 64-bit frame count at offset 338.
    constexpr size_t timeReferenceOffset = 338;

    // No value when the bext is too short to reach the eight bytes; expectChunksCarried treats
    // that as a bext that must grow.
    std::optional<juce::uint64> bextTimeReference (const juce::MemoryBlock& bext)
    {
        if (bext.getSize() < timeReferenceOffset + 8)
            return std::nullopt;

        return readU64 (static_cast<const juce::uint8*> (bext.getData()) + timeReferenceOffset);
    }

    // The description is the first 256 bytes, ending at its first zero byte, or after all 256 when
    // it has none.
    std::string bextDescription (const juce::MemoryBlock& bext)
    {
        const auto text = textOf (bext).substr (0, 256);
        return text.substr (0, text.find ('\0'));
    }

    // A zero-filled block with the description copied up to 256 bytes (longer text is cut, with no
    // terminator) and the time reference stored lowest byte first, as bextTimeReference reads it;
    // 0x1fffffff0 puts f0 ff ff ff 01 in its first five bytes.
    juce::MemoryBlock makeBext (const std::string& description, juce::uint64 timeReference)
    {
        juce::MemoryBlock bext (602, true);
        bext.copyFrom (description.data(), 0, juce::jmin ((size_t) 256, description.size()));

        for (size_t i = 0; i < 8; ++i)
            bext[timeReferenceOffset + i] = (char) (juce::uint8) (timeReference >> (8 * i));

        bext[346] = 1; // version
        return bext;
    }

    //==============================================================================
    // iXML: where the digits of the first <name> element stand.
    struct Digits
    {
        // start is the index just after the opening tag, length the number of digits that follow
        // it.
        size_t start = 0, length = 0;
    };

    // Only the first opening tag counts, and its digits must run straight into the closing tag:
    // "<A>123</A>" gives start 3, length 3, while "<A> 123</A>", "<A>12.5</A>" or "<A></A>" give
    // nothing. The compare stays in range because the digit run ends inside the text.
    std::optional<Digits> digitsOf (const std::string& text, const std::string& name)
    {
        const auto open = "<" + name + ">";
        const auto at = text.find (open);

        if (at == std::string::npos)
            return std::nullopt;

        Digits digits { at + open.size(), 0 };

        while (digits.start + digits.length < text.size() && std::isdigit ((unsigned char) text[digits.start + digits.length]))
            ++digits.length;

        // Up to 19 digits: any 64-bit value, and nothing std::stoull cannot take.
        if (digits.length == 0 || digits.length > 19 || text.compare (digits.start + digits.length, name.size() + 3, "</" + name + ">") != 0)
            return std::nullopt;

        return digits;
    }

    // A 64-bit value kept as a low and a high 32-bit half.
    std::optional<juce::uint64> splitValue (const std::string& text, const std::string& low, const std::string& high)
    {
        // No low half means no value at all; a missing high half counts as zero.
        const auto lowDigits = digitsOf (text, low);

        if (! lowDigits.has_value())
            return std::nullopt;

        const auto highDigits = digitsOf (text, high);
        const auto lowValue = std::stoull (text.substr (lowDigits->start, lowDigits->length));
        const auto highValue = highDigits.has_value() ? std::stoull (text.substr (highDigits->start, highDigits->length)) : 0ull;
        // Low 4294967290 with high 1 give (1 << 32) | 4294967290 = 8589934586.
        return (highValue << 32) | lowValue;
    }

    // The only elements whose digits a head trim may change; TIMESTAMP_SAMPLE_RATE and all other
    // text must stay exactly as they were.
    const char* const timestampElements[] { "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH",
                                            "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI" };

    // The iXML bytes with the digits of the time stamps replaced by '#'.
    std::string withTimestampsMasked (std::string text)
    {
        // Each digit run becomes a single '#', so a value that gains a digit, 999 to 1009, masks
        // to the same text; only each element's first occurrence is masked.
        for (const auto* name : timestampElements)
            if (const auto digits = digitsOf (text, name))
                text.replace (digits->start, digits->length, "#");

        return text;
    }

    // UTF-8 XML text, then nothing but zero bytes: the iXML whose time stamps move.
    bool isUtf8Xml (const juce::MemoryBlock& ixml)
    {
        // Split at the first zero byte: zeros may pad the text, but any non-zero byte after them
        // rejects the chunk.
        const auto bytes = textOf (ixml);
        const auto end = bytes.find ('\0');
        const auto text = bytes.substr (0, end);

        if (end != std::string::npos && bytes.find_first_not_of ('\0', end) != std::string::npos)
            return false;

        // Both valid UTF-8 and parseable XML are needed; text starting with a UTF-16 byte order
        // mark fails the first test.
        return juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size())
            && juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size())) != nullptr;
    }

    //==============================================================================
    /** What a save did to the recording: the frames trimmed from its head, and
        the frames it has left.
    */
    struct Trim
    {
        // 0 for a save after undo, when bext and iXML must come back byte for byte.
        int64 frames = 0;
        // The frame count a carried fact chunk must state.
        int64 lengthAfter = 0;
        // The rate an iXML time stamp at another rate is scaled against.
        double sampleRate = 0.0;
    };

    // The saved file's chunks are the original's, in the same places, each byte
    // for byte, but for the time stamps that moved by the trimmed frames, a
    // carried fact chunk that counts the saved frames and a PEAK chunk that
    // gives the saved samples' peaks (see expectPeaksOf). A recording without
    // bext gets one for its new time reference.
    void expectChunksCarried (const Chunks& originalChunks, const Chunks& savedChunks, const Trim& trim)
    {
        // Both lists are reduced alike, so padding a save adds or drops, and its rewritten ds64,
        // never count as differences.
        auto original = carried (originalChunks);
        auto saved = carried (savedChunks);
        const auto hasBext = [] (const Chunks& chunks)
        {
            return std::any_of (chunks.begin(), chunks.end(), [] (const FileChunk& c) { return c.id == "bext"; });
        };

        // A bext where none was means the old reference counts as zero, so the new one must equal
        // the trimmed frames; it is then removed so that the id lists can match.
        if (! hasBext (original) && hasBext (saved))
        {
            const auto added = std::find_if (saved.begin(), saved.end(), [] (const FileChunk& c) { return c.id == "bext"; });
            EXPECT_NE (trim.frames, 0) << "a bext chunk was added to a recording whose time reference never moved";
            EXPECT_EQ (bextTimeReference (added->content), std::optional<juce::uint64> ((juce::uint64) trim.frames));
            saved.erase (added);
        }

        // An assertion, because the loop below pairs chunks by index.
        ASSERT_EQ (idsOf (saved), idsOf (original)) << "the saved file's chunks are not the original's";

        for (size_t i = 0; i < original.size(); ++i)
        {
            const auto& before = original[i].content;
            const auto& after = saved[i].content;
            const auto& id = original[i].id;
            SCOPED_TRACE ("chunk " + std::to_string (i) + " '" + printable (id) + "'");

            // The format and the samples are checked through the decoders instead.
            if (id == "fmt " || id == "data")
                continue;

            // The frame count sits in the first four bytes; a fact shorter than that falls to the
            // byte-for-byte branch.
            if (id == "fact" && before.getSize() >= 4)
            {
                ASSERT_EQ (after.getSize(), before.getSize());
                // 1000 frames with 100 trimmed must read 900; the bytes after the count stay.
                EXPECT_EQ (juce::ByteOrder::littleEndianInt (after.getData()), (juce::uint32) trim.lengthAfter);
                EXPECT_EQ (std::memcmp (juce::addBytesToPointer (after.getData(), 4), juce::addBytesToPointer (before.getData(), 4), before.getSize() - 4), 0);
            }
            else if (id == "PEAK" && after != before)
            {
                // New peaks after the version and time stamp.
                ASSERT_EQ (after.getSize(), before.getSize());
                // The version and time stamp in the first eight bytes stay; the peak values are
                // left to expectPeaksOf. An unchanged PEAK never reaches this branch.
                ASSERT_GE (before.getSize(), 8u);
                EXPECT_EQ (std::memcmp (after.getData(), before.getData(), 8), 0);
            }
            else if (id == "bext" && trim.frames != 0 && bextTimeReference (before).has_value())
            {
                ASSERT_EQ (after.getSize(), before.getSize());
                // A reference of 172800000 trimmed by 4801 must read 172804801.
                EXPECT_EQ (bextTimeReference (after), *bextTimeReference (before) + (juce::uint64) trim.frames);
                // Copying the original eight bytes back over a copy of the saved bext makes any
                // other changed byte show as a difference.
                auto masked = after;
                masked.copyFrom (juce::addBytesToPointer (before.getData(), timeReferenceOffset), (int) timeReferenceOffset, 8);
                EXPECT_TRUE (masked == before) << "bext bytes besides the time reference changed";
            }
            else if (id == "bext" && trim.frames != 0)
            {
                // Too short to hold a time reference: it grows to hold the new
                // one, and keeps what it held.
                ASSERT_GE (after.getSize(), timeReferenceOffset + 8);
                // With no reference to move, the grown one counts from zero and must equal the
                // trimmed frames, and the old bytes must open it unchanged.
                EXPECT_EQ (bextTimeReference (after), std::optional<juce::uint64> ((juce::uint64) trim.frames));
                EXPECT_EQ (std::memcmp (after.getData(), before.getData(), before.getSize()), 0) << "the bext lost what it held";
            }
            else if (id == "iXML" && trim.frames != 0 && isUtf8Xml (before))
            {
                // Only iXML that isUtf8Xml accepts is expected to move; any other iXML, and all
                // iXML when nothing was trimmed, falls to the byte-for-byte branch.
                const auto beforeText = textOf (before), afterText = textOf (after);
                EXPECT_EQ (withTimestampsMasked (afterText), withTimestampsMasked (beforeText)) << "iXML bytes besides the time stamps changed";

                if (const auto reference = splitValue (beforeText, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH"))
                {
                    EXPECT_EQ (splitValue (afterText, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH"),
                               std::optional<juce::uint64> (*reference + (juce::uint64) trim.frames));
                }

                if (const auto stamp = splitValue (beforeText, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI"))
                {
                    // The time stamp counts at its own rate when it names one.
                    auto rate = trim.sampleRate;

                    if (const auto named = digitsOf (beforeText, "TIMESTAMP_SAMPLE_RATE"))
                        rate = std::stod (beforeText.substr (named->start, named->length));

                    // 4801 frames trimmed at 48000 Hz move a stamp counted at 48000 by 4801 and
                    // one at 96000 by 9602, rounded to the nearest frame; a rate with a decimal
                    // point fails digitsOf and leaves the recording's rate.
                    const auto moved = (juce::uint64) std::llround ((double) trim.frames * rate / trim.sampleRate);
                    EXPECT_EQ (splitValue (afterText, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI"),
                               std::optional<juce::uint64> (*stamp + moved));
                }
            }
            else
            {
                // Unknown chunks, unchanged PEAKs, and bext or iXML when nothing moved must match
                // size and bytes.
                EXPECT_EQ (after.getSize(), before.getSize());
                EXPECT_TRUE (after == before) << "the chunk changed";
            }
        }
    }

    //==============================================================================
    /** What a decoder made of the original, and how closely it must decode the saved file. */
    struct DecodedOriginal
    {
        Decoder decoder;
        // The original's samples as this decoder gives them, interleaved frame by frame, with its
        // channel and frame counts.
        DecodedAudio audio;
        float tolerance = 0.0f;     // 0: bit for bit
    };

    // The samples a decoder gives for the saved file are the ones it gives for
    // the original, less the trimmed frames at the head.
    void expectDecodedAsOriginal (const DecodedOriginal& original, const juce::File& saved, int64 trimmed)
    {
        SCOPED_TRACE (wavebay::test::decoderName (original.decoder));
        const auto decoded = wavebay::test::decode (original.decoder, saved);
        const auto channels = (size_t) original.audio.channels;
        ASSERT_TRUE (decoded.ok) << decoded.error;
        ASSERT_EQ (decoded.channels, original.audio.channels);
        ASSERT_EQ (decoded.frames, original.audio.frames - trimmed);

        // Interleaved, so trimmed frames skip trimmed × channels values: 100 frames of stereo
        // start the expectation at index 200.
        const auto* expected = original.audio.samples.data() + (size_t) trimmed * channels;
        const auto count = decoded.samples.size();

        // A whole-buffer compare first; the loop only runs to find and report the first
        // difference.
        if (std::memcmp (decoded.samples.data(), expected, count * sizeof (float)) == 0)
            return;

        for (size_t i = 0; i < count; ++i)
        {
            // With no tolerance the bits are compared, so 0.0 against -0.0 counts as a difference
            // although the floats compare equal.
            const auto same = original.tolerance > 0.0f ? std::abs (decoded.samples[i] - expected[i]) <= original.tolerance
                                                        : std::memcmp (&decoded.samples[i], &expected[i], sizeof (float)) == 0;

            if (! same)
            {
                ADD_FAILURE() << "the saved samples differ from the original's first at saved frame " << i / channels << " channel "
                              << i % channels << ": " << decoded.samples[i] << " instead of " << expected[i]
                              << (original.tolerance > 0.0f ? " (beyond the tolerance " + std::to_string (original.tolerance) + ")" : std::string());
                // Only the first difference is reported, keeping a failure to one message.
                return;
            }
        }
    }

    // Sox passes samples through 32-bit integers: where it does not decode the
    // original exactly as libsndfile does (32-bit integers, 64-bit floats), its
    // decodes of two encodings of the same samples may differ by a step of a
    // float at full scale.
    constexpr float soxTolerance = 1.0f / (float) (1 << 23);

    // A PEAK chunk of one peak per channel holds each channel's largest
    // magnitude and the first frame that reaches it.
    void expectPeaksOf (const Chunks& chunks, const DecodedAudio& audio)
    {
        const auto peak = std::find_if (chunks.begin(), chunks.end(), [] (const FileChunk& c) { return c.id == "PEAK"; });
        const auto channels = (size_t) audio.channels;

        // Only a PEAK of eight header bytes and eight per channel (a 4-byte float, then a 4-byte
        // frame) is checked; for stereo that is exactly 24 bytes.
        if (peak == chunks.end() || peak->content.getSize() != 8 + 8 * channels)
            return;

        ASSERT_TRUE (audio.ok) << audio.error;
        const auto* bytes = static_cast<const juce::uint8*> (peak->content.getData());

        for (size_t c = 0; c < channels; ++c)
        {
            // Starting at zero with a strict > keeps the first frame reaching the largest
            // magnitude: samples 0.2, -0.5, 0.5 give 0.5 at frame 1, and a silent channel expects
            // 0 at frame 0.
            float largest = 0.0f;
            juce::uint32 frame = 0;

            for (size_t i = 0; i < (size_t) audio.frames; ++i)
            {
                if (std::abs (audio.samples[i * channels + c]) > largest)
                {
                    largest = std::abs (audio.samples[i * channels + c]);
                    frame = (juce::uint32) i;
                }
            }

            // The stored float comes from its little-endian bits and must equal libsndfile's
            // decode exactly.
            const auto bits = juce::ByteOrder::littleEndianInt (bytes + 8 + 8 * c);
            float stored = 0.0f;
            std::memcpy (&stored, &bits, sizeof (float));
            EXPECT_EQ (stored, largest) << "the peak of channel " << c;
            EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 12 + 8 * c), frame) << "the frame of the peak of channel " << c;
        }
    }

    juce::File corpusFolder()
    {
        const auto shared = wavebay::test::sharedFolder();
        // A default juce::File is not a directory, so callers' isDirectory checks skip when the
        // shared folder is absent.
        return shared.isDirectory() ? shared.getChildFile ("corpus") : juce::File();
    }

    //==============================================================================
    class DocumentChunksTest : public DocumentSaveTest
    {
    protected:
        // Save As under the name in a folder of its own: the files written.
        juce::Array<juce::File> saveAs (const juce::String& name)
        {
            // Each save gets its own name under "saved", apart from the opened recording.
            const auto chosen = folder.getChildFile ("saved").getChildFile (name);
            EXPECT_TRUE (chosen.getParentDirectory().createDirectory());
            // waitFor starts the asynchronous save, then answers the file chooser with the chosen
            // path.
            const auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                                         [this, &chosen] { EXPECT_TRUE (answerSaveChooser (chosen)); });
            EXPECT_EQ (resultName (result), "savedOk");
            // The message is built only when the expectation fails, so front is read only when
            // something was shown.
            EXPECT_TRUE (ui.shown.empty()) << ui.shown.front();
            // Any result but savedOk gives an empty array, so callers' size assertions fail rather
            // than check other files.
            return result == std::optional<SaveResult> (WaveCutListDocument::savedOk) ? document->getAudioFiles() : juce::Array<juce::File>();
        }

        bool trimHead (int64 frames)
        {
            // Trims frames 0 up to frames through the document's trim; run reports whether it
            // succeeded.
            return run ([this, frames] { return document->doTcTrim ({ 0, frames }); });
        }
    };

    //==============================================================================
    // Every WAV of the corpus that the program opens, trimmed at the head, saved,
    // then undone and saved again.
    std::vector<std::string> corpusWavFiles()
    {
        const auto corpus = corpusFolder();
        std::vector<std::string> names;

        // Searched recursively; paths relative to the corpus serve both as parameters and, through
        // nameOf, as test names.
        if (corpus.isDirectory())
            for (const auto& entry : juce::RangedDirectoryIterator (corpus, true, "*.wav;*.WAV;*.rf64;*.bwf", juce::File::findFiles))
                names.push_back (entry.getFile().getRelativePathFrom (corpus).toStdString());

        // Sorting fixes the order of the cases whatever order the file system lists them in.
        std::sort (names.begin(), names.end());

        // Without the corpus one case stands for them, and says why it skips.
        if (names.empty())
            names.push_back ({});

        return names;
    }

    class DocumentCorpusChunksTest : public DocumentChunksTest,
                                     public testing::WithParamInterface<std::string>
    {
    };

    TEST_P (DocumentCorpusChunksTest, HeadTrimKeepsEveryChunkAndSample)
    {
        if (GetParam().empty() || ! corpusFolder().isDirectory())
            GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: this test edits its recordings";

        for (const auto* tool : { "sox", "ffmpeg", "ffprobe" })
        {
            WAVEBAY_SKIP_WITHOUT_TOOL (tool);
        }

        const auto original = corpusFolder().getChildFile (GetParam());
        const auto originalBytes = bytesOf (original);
        // The program opens a copy; the corpus file stays untouched and is the reference for every
        // comparison.
        const auto copy = folder.getChildFile ("recording").getChildFile (original.getFileName());
        ASSERT_TRUE (copy.getParentDirectory().createDirectory());
        ASSERT_TRUE (original.copyFileTo (copy));

        // Files the program refuses are skipped, not failed, so the corpus may hold files it does
        // not support.
        if (! install (*document, juce::Array<juce::File> { copy }))
            GTEST_SKIP() << "the program does not open " << GetParam();

        const auto originalListing = chunksOf (originalBytes);
        ASSERT_TRUE (originalListing.error.isEmpty()) << "the program opens a file this test cannot list: " << originalListing.error;
        const auto originalChunks = originalListing.chunks;

        const auto length = document->getTotalLength();
        const auto rate = document->getFormat().sampleRate;

        if (length < 2)
            GTEST_SKIP() << GetParam() << " has no frames to trim";

        // At most 100 frames and at most half: 150 frames trim 75, 2 frames trim 1; the skip above
        // keeps it at least 1.
        const int64 trimmed = std::min ((int64) 100, length / 2);

        // What each decoder makes of the original; a decoder that refuses it is not asked.
        std::vector<DecodedOriginal> decoded;
        juce::StringArray refusing;

        for (auto decoder : wavebay::test::allDecoders)
        {
            // Each decoder reads the corpus file itself, so the reference does not depend on the
            // program.
            auto samples = wavebay::test::decode (decoder, original);

            if (samples.ok)
                decoded.push_back ({ decoder, std::move (samples) });
            else
                refusing.add (wavebay::test::decoderName (decoder));
        }

        std::cout << "    " << GetParam() << ": " << length << " frames, chunks " << idsOf (originalListing.chunks) << ", "
                  << decoded.size() << " decoders" << (refusing.isEmpty() ? juce::String() : " (" + refusing.joinIntoString (", ") + " refuse it)")
                  << "\n";

        // libsndfile's decode, when it succeeded, is what sox's decode of the original is measured
        // against.
        const auto byLibsndfile = std::find_if (decoded.begin(), decoded.end(), [] (const auto& d) { return d.decoder == Decoder::libsndfile; });

        for (auto& d : decoded)
        {
            // Sox gets the tolerance only when its decode of the original differs from
            // libsndfile's; otherwise it must decode the saved file bit for bit.
            if (d.decoder == Decoder::sox && byLibsndfile != decoded.end() && d.audio.samples != byLibsndfile->audio.samples)
            {
                d.tolerance = soxTolerance;
                std::cout << "    sox decodes the original otherwise than libsndfile: compared within " << soxTolerance << "\n";
            }
        }

        ASSERT_TRUE (trimHead (trimmed));
        ASSERT_EQ (document->getTotalLength(), length - trimmed);
        const auto trimmedFiles = saveAs ("trimmed.wav");
        ASSERT_EQ (trimmedFiles.size(), 1);

        {
            SCOPED_TRACE ("trimmed by " + std::to_string (trimmed) + " frames");
            const auto saved = chunksOf (trimmedFiles[0]);
            ASSERT_TRUE (saved.error.isEmpty()) << saved.error;
            expectChunksCarried (originalChunks, saved.chunks, { trimmed, length - trimmed, rate });
            // The peaks are checked against libsndfile's decode of the saved file, not of the
            // original.
            expectPeaksOf (saved.chunks, wavebay::test::decodeWithLibsndfile (trimmedFiles[0]));

            for (const auto& d : decoded)
                expectDecodedAsOriginal (d, trimmedFiles[0], trimmed);
        }

        // The save went to a new name, so the opened copy must still hold the corpus file's bytes.
        EXPECT_TRUE (bytesOf (copy) == originalBytes) << "the opened file changed";

        // With the trim undone, a Trim of 0 frames demands every bext and iXML back byte for byte.
        ASSERT_TRUE (document->undo());
        ASSERT_EQ (document->getTotalLength(), length);
        const auto undoneFiles = saveAs ("undone.wav");
        ASSERT_EQ (undoneFiles.size(), 1);

        {
            SCOPED_TRACE ("undone");
            const auto saved = chunksOf (undoneFiles[0]);
            ASSERT_TRUE (saved.error.isEmpty()) << saved.error;
            expectChunksCarried (originalChunks, saved.chunks, { 0, length, rate });
            expectPeaksOf (saved.chunks, wavebay::test::decodeWithLibsndfile (undoneFiles[0]));

            for (const auto& d : decoded)
                expectDecodedAsOriginal (d, undoneFiles[0], 0);
        }
    }

    INSTANTIATE_TEST_SUITE_P (Corpus, DocumentCorpusChunksTest, testing::ValuesIn (corpusWavFiles()),
                              [] (const testing::TestParamInfo<std::string>& testInfo)
                              {
                                  // An empty parameter, from corpusWavFiles when it found nothing,
                                  // names the single case corpus_absent.
                                  return testInfo.param.empty() ? std::string ("corpus_absent") : nameOf (testInfo.param.c_str());
                              });

    //==============================================================================
    // The iXML of a real recording (a Nuendo export: JUNK, bext, an unknown
    // "Fake" chunk before the format, iXML after the data) keeps its time
    // stamp in step with the bext's.
    TEST_F (DocumentChunksTest, IxmlTimeReferenceFollowsTheTrim)
    {
        if (! corpusFolder().isDirectory())
            GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: this test edits one of its recordings";

        const auto original = corpusFolder().getChildFile ("external/wavinfo/wavinfo Test Project - Audio - LRC.wav");
        ASSERT_TRUE (original.existsAsFile()) << original.getFullPathName();
        const auto copy = folder.getChildFile ("recording").getChildFile (original.getFileName());
        ASSERT_TRUE (copy.getParentDirectory().createDirectory());
        ASSERT_TRUE (original.copyFileTo (copy));
        install (*document, copy);

        const auto before = chunksOf (original);
        ASSERT_TRUE (before.error.isEmpty()) << before.error;
        ASSERT_EQ (idsOf (before.chunks), "JUNK bext Fake fmt  data iXML");

        // A copy of the first chunk with the id, or an empty block, so a missing chunk shows as a
        // mismatch and not a crash.
        const auto find = [] (const Chunks& chunks, const char* id)
        {
            const auto found = std::find_if (chunks.begin(), chunks.end(), [id] (const FileChunk& c) { return c.id == id; });
            return found != chunks.end() ? found->content : juce::MemoryBlock();
        };

        const auto bextBefore = find (before.chunks, "bext");
        const auto ixmlBefore = textOf (find (before.chunks, "iXML"));
        // Both stamps agree before the trim, so the checks after it show they stay in step.
        ASSERT_EQ (bextTimeReference (bextBefore), std::optional<juce::uint64> (172800000));
        ASSERT_EQ (splitValue (ixmlBefore, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH"), std::optional<juce::uint64> (172800000));

        const int64 trimmed = 4801;
        ASSERT_TRUE (trimHead (trimmed));
        const auto saved = saveAs ("trimmed.wav");
        ASSERT_EQ (saved.size(), 1);
        const auto after = chunksOf (saved[0]);
        ASSERT_TRUE (after.error.isEmpty()) << after.error;

        // Padding aside, the chunks stand in their order; the file may start with padding.
        EXPECT_EQ (idsOf (carried (after.chunks)), "bext Fake fmt  data iXML");
        // Only padding or the bext may open the saved file.
        EXPECT_TRUE (after.chunks.front().id == "JUNK" || after.chunks.front().id == "bext") << after.chunks.front().id;

        const auto bextAfter = find (after.chunks, "bext");
        const auto ixmlAfter = textOf (find (after.chunks, "iXML"));
        EXPECT_EQ (bextTimeReference (bextAfter), std::optional<juce::uint64> (172800000 + trimmed));
        EXPECT_EQ (splitValue (ixmlAfter, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH"),
                   std::optional<juce::uint64> (172800000 + trimmed));
        // 172800000 + 4801 = 172804801 keeps nine digits, so the element is rewritten in place
        // with the original's order and line breaks, and the chunk keeps its size.
        EXPECT_NE (ixmlAfter.find ("<BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH>\r\n\t\t<BWF_TIME_REFERENCE_LOW>172804801</BWF_TIME_REFERENCE_LOW>"),
                   std::string::npos);
        EXPECT_EQ (withTimestampsMasked (ixmlAfter), withTimestampsMasked (ixmlBefore));
        EXPECT_EQ (ixmlAfter.size(), ixmlBefore.size());
        EXPECT_TRUE (find (after.chunks, "Fake") == find (before.chunks, "Fake"));
        // 48000 - 4801 is the frame count a carried fact chunk must state.
        expectChunksCarried (before.chunks, after.chunks, { trimmed, 48000 - trimmed, 48000.0 });

        // Undone and saved again: the chunks as they were.
        ASSERT_TRUE (document->undo());
        const auto undone = saveAs ("undone.wav");
        ASSERT_EQ (undone.size(), 1);
        const auto restored = chunksOf (undone[0]);
        ASSERT_TRUE (restored.error.isEmpty()) << restored.error;
        // Undone, the stamps have their old digits again, so iXML and bext match byte for byte.
        EXPECT_EQ (textOf (find (restored.chunks, "iXML")), ixmlBefore);
        EXPECT_TRUE (find (restored.chunks, "bext") == bextBefore);
        expectChunksCarried (before.chunks, restored.chunks, { 0, 48000, 48000.0 });
    }

    //==============================================================================
    // The iXML of a member of a multi-mono set: its track's name, and its time stamps.
    std::string memberIxml (const std::string& trackName, juce::uint64 timeReference)
    {
        // Formats a half as decimal; 0x1fffffff0 gives low 4294967280 and high 1.
        const auto half = [] (juce::uint64 value) { return std::to_string (value); };
        // The BWF pair and the samples-since-midnight pair hold the same value at rate 48000, so a
        // trim must move both by the same frames.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n\t<IXML_VERSION>2.10</IXML_VERSION>\n"
               "\t<TRACK_LIST>\n\t\t<TRACK_COUNT>1</TRACK_COUNT>\n\t\t<TRACK>\n\t\t\t<CHANNEL_INDEX>1</CHANNEL_INDEX>\n"
               "\t\t\t<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>\n\t\t\t<NAME>" + trackName + "</NAME>\n\t\t</TRACK>\n\t</TRACK_LIST>\n"
               "\t<BEXT>\n\t\t<BWF_TIME_REFERENCE_LOW>" + half (timeReference & 0xffffffffu) + "</BWF_TIME_REFERENCE_LOW>\n"
               "\t\t<BWF_TIME_REFERENCE_HIGH>" + half (timeReference >> 32) + "</BWF_TIME_REFERENCE_HIGH>\n\t</BEXT>\n"
               "\t<TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>\n"
               "\t<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>" + half (timeReference >> 32) + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\n"
               "\t<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>" + half (timeReference & 0xffffffffu) + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\n"
               "</BWFXML>\n";
    }

    juce::MemoryBlock blockOf (const std::string& bytes)
    {
        return juce::MemoryBlock (bytes.data(), bytes.size());
    }

    // Each member of a set keeps its own bext, iXML and other chunks through an
    // edit of the set, with its own time stamps moved by the trimmed frames.
    TEST_F (DocumentChunksTest, SetMembersKeepTheirOwnChunks)
    {
        struct Member
        {
            std::string description, trackName;
            juce::uint64 timeReference;
            bool hasUnknownChunk;
        };

        const Member members[] {
            { "scene 12 take 3, boom", "Boom", 172800000, false },
            { "scene 12 take 3, lav Anna", "Lav Anna", 172800000, true },
            { "scene 12 take 3, lav Ben", "Lav Ben", 0x1fffffff0ull, false },   // its halves carry
        };

        // The assertion below requires each member as written to hold only fmt and data, padding
        // and ds64 aside.
        const auto set = writeSet ((int) std::size (members));
        std::vector<Chunks> originals;

        for (int i = 0; i < set.size(); ++i)
        {
            const auto& member = members[i];
            const auto written = carried (chunksOf (set[i]).chunks);
            ASSERT_EQ (idsOf (written), "fmt  data");
            // Rewritten as bext, fmt, an optional zUnk, data and iXML, each with the member's own
            // values, so a chunk given to the wrong member would show.
            Chunks chunks { { "bext", makeBext (member.description, member.timeReference) }, written[0] };

            if (member.hasUnknownChunk)
                chunks.push_back ({ "zUnk", blockOf ("only in the second member") });

            chunks.push_back (written[1]);
            chunks.push_back ({ "iXML", blockOf (memberIxml (member.trackName, member.timeReference)) });
            writeWavFile (set[i], chunks);
            // Read back from disk after the rewrite, so the comparison is with the bytes the
            // program opens.
            originals.push_back (chunksOf (set[i]).chunks);
        }

        ASSERT_TRUE (install (*document, set));
        ASSERT_EQ (document->getFormat().numChannels, (int) std::size (members));

        const int64 trimmed = 10;
        const WaveRange64 deleted { 100, 200 };
        ASSERT_TRUE (trimHead (trimmed));
        ASSERT_TRUE (run ([this, deleted] { return document->doDelete (deleted); }));
        // The trim is cut first, then the delete range from what remains, the order the edits ran
        // in.
        const auto model = removedFrom (removedFrom (wholeModel(), { 0, trimmed }), deleted);

        const auto saved = saveAs ("scene.wav");
        ASSERT_EQ (saved.size(), set.size());

        for (int i = 0; i < saved.size(); ++i)
        {
            const auto& member = members[i];
            SCOPED_TRACE (saved[i].getFileName());
            const auto chunks = chunksOf (saved[i]);
            ASSERT_TRUE (chunks.error.isEmpty()) << chunks.error;
            const auto kept = carried (chunks.chunks);
            // zUnk must keep its place between fmt and data, and only in the second member.
            ASSERT_EQ (idsOf (kept), member.hasUnknownChunk ? "bext fmt  zUnk data iXML" : "bext fmt  data iXML");

            EXPECT_EQ (bextDescription (kept.front().content), member.description);
            // The third member's low half 4294967280 becomes 4294967290 after the trim of 10, its
            // high half staying 1.
            EXPECT_EQ (bextTimeReference (kept.front().content), std::optional<juce::uint64> (member.timeReference + trimmed));
            const auto ixml = textOf (kept.back().content);
            EXPECT_NE (ixml.find ("<NAME>" + member.trackName + "</NAME>"), std::string::npos) << ixml;
            EXPECT_EQ (splitValue (ixml, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH"),
                       std::optional<juce::uint64> (member.timeReference + trimmed));

            // A fact chunk, if carried, must count the frames left after both the trim and the
            // delete.
            expectChunksCarried (originals[(size_t) i], chunks.chunks, { trimmed, (int64) model.size(), 48000.0 });
            expectFileFrames ({ saved[i] }, model, i + 1);
        }

        // Undone and saved again: every member as it was.
        ASSERT_TRUE (document->undo());
        // Two undos, the delete then the trim, bring back the whole recording.
        ASSERT_TRUE (document->undo());
        const auto restored = saveAs ("restored.wav");
        ASSERT_EQ (restored.size(), set.size());

        for (int i = 0; i < restored.size(); ++i)
        {
            SCOPED_TRACE (restored[i].getFileName());
            const auto chunks = chunksOf (restored[i]);
            ASSERT_TRUE (chunks.error.isEmpty()) << chunks.error;
            // Nothing is trimmed now, so each member's bext and iXML must match byte for byte.
            expectChunksCarried (originals[(size_t) i], chunks.chunks, { 0, recordingLength, 48000.0 });
            expectFileFrames ({ restored[i] }, wholeModel(), i + 1);
        }
    }

    //==============================================================================
    // iXML chunks whose time stamps cannot be moved safely go through a head
    // trim untouched; well-formed UTF-8 ones have them moved, and nothing else.
    TEST_F (DocumentChunksTest, IxmlThatCannotBeReadIsCarriedAsItIs)
    {
        // The same BWF pair in every readable case, so a moved value reads 172800010 after the
        // trim of 10.
        const std::string stamps = "<BWF_TIME_REFERENCE_LOW>172800000</BWF_TIME_REFERENCE_LOW><BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH>";
        // The NOTE holds a two-byte UTF-8 sequence, so the UTF-8 check meets non-ASCII text.
        const std::string wellFormed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><NOTE>sc\xc3\xa8ne 4</NOTE>" + stamps + "</BWFXML>";

        std::string utf16 = "\xff\xfe";

        // Each character is followed by a zero byte, so isUtf8Xml sees only the mark and '<'
        // before the first zero, and the non-zero bytes after it reject the chunk.
        for (auto c : "<?xml version=\"1.0\" encoding=\"UTF-16\"?><BWFXML>" + stamps + "</BWFXML>")
            utf16 += std::string (1, c) + '\0';

        std::string noise;

        // A fixed formula gives the same 256 bytes on every run.
        for (int i = 0; i < 256; ++i)
            noise += (char) (juce::uint8) ((i * 37 + 11) & 0xff);

        struct IxmlCase
        {
            const char* name;
            std::string bytes;
            std::optional<juce::uint64> movedReference;  // none: carried byte for byte
        };

        // Carry case: low 4294967290 with high 1 is 8589934586; plus 10 is 8589934596 =
        // 0x200000004, so low 4 and high 2.
        const IxmlCase cases[] {
            { "well-formed UTF-8 of odd size", wellFormed + " ", 172800010 },
            { "well-formed, padded with zero bytes", wellFormed + std::string (4, '\0'), 172800010 },
            { "low half carrying into the high half",
              "<BWFXML><BWF_TIME_REFERENCE_LOW>4294967290</BWF_TIME_REFERENCE_LOW><BWF_TIME_REFERENCE_HIGH>1</BWF_TIME_REFERENCE_HIGH></BWFXML>",
              0x200000004ull },
            { "not well-formed XML", "<BWFXML><NOTE>open" + stamps + "</BWFXML>", std::nullopt },
            { "Latin-1, not UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><BWFXML><NOTE>sc\xe8ne 4</NOTE>" + stamps + "</BWFXML>", std::nullopt },
            { "UTF-16 with a byte order mark", utf16, std::nullopt },
            { "text after the terminating zero", wellFormed + std::string (1, '\0') + stamps, std::nullopt },
            { "empty", std::string(), std::nullopt },
            { "binary noise", noise, std::nullopt },
        };

        const int64 trimmed = 10;
        // number gives each case its own recording and saved file names.
        int number = 0;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            ++number;
            // The test's own view must agree with the table.
            ASSERT_EQ (isUtf8Xml (blockOf (c.bytes)), c.movedReference.has_value());

            juce::StringPairArray metadata;
            metadata.set (Keys::bwavDescription, "scene 4");
            metadata.set (Keys::bwavTimeReference, "172800000");
            // The listing below expects the recording written from this metadata to hold a bext
            // after fmt.
            const auto file = writeRecording ("case" + juce::String (number) + ".wav", 0, 2, recordingLength, 48000.0, metadata);
            auto chunks = chunksOf (file).chunks;
            // The iXML goes after the data and the file is rewritten, then listed again as the
            // reference.
            chunks.push_back ({ "iXML", blockOf (c.bytes) });
            writeWavFile (file, chunks);
            const auto original = chunksOf (file);
            ASSERT_TRUE (original.error.isEmpty()) << original.error;

            // Each case installs its own recording into the same document.
            ASSERT_TRUE (install (*document, juce::Array<juce::File> { file }));
            ASSERT_TRUE (trimHead (trimmed));
            const auto saved = saveAs ("case" + juce::String (number) + "-trimmed.wav");
            ASSERT_EQ (saved.size(), 1);
            const auto after = chunksOf (saved[0]);
            ASSERT_TRUE (after.error.isEmpty()) << after.error;
            const auto kept = carried (after.chunks);
            ASSERT_EQ (idsOf (kept), "fmt  bext data iXML");
            const auto ixml = textOf (kept.back().content);

            if (c.movedReference.has_value())
            {
                EXPECT_EQ (splitValue (ixml, "BWF_TIME_REFERENCE_LOW", "BWF_TIME_REFERENCE_HIGH"), c.movedReference);
                // Against the input bytes, only the time-stamp digits may differ.
                EXPECT_EQ (withTimestampsMasked (ixml), withTimestampsMasked (c.bytes));
            }
            else
            {
                // Rejected iXML must come through with every byte, zero padding and text after it
                // included.
                EXPECT_TRUE (ixml == c.bytes) << "the iXML changed";
            }

            expectChunksCarried (original.chunks, after.chunks, { trimmed, recordingLength - trimmed, 48000.0 });
            // The samples must be the recording's less its first 10 frames.
            expectFileFrames ({ saved[0] }, removedFrom (wholeModel(), { 0, trimmed }));
        }
    }
}
