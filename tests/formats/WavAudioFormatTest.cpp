#include "formats/WavAudioFormat.h"
#include "formats/WavAudioFormatWriter.h"
#include "formats/WavMetadata.h"

#include "support/TestSupport.h"

using juce::mod::WavAudioFormat;
using wavebay::test::TemporaryFolder;

namespace
{
    // A test signal: a different sine per channel, with exact full-scale samples at the start.
    juce::AudioBuffer<float> testSignal (int numChannels, int numFrames)
    {
        juce::AudioBuffer<float> buffer (numChannels, numFrames);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numFrames; ++i)
                buffer.setSample (c, i, 0.8f * std::sin ((float) i * 0.01f * (float) (c + 1)));

        if (numFrames > 2)
            for (int c = 0; c < numChannels; ++c)
            {
                buffer.setSample (c, 0, 1.0f);
                buffer.setSample (c, 1, -1.0f);
            }

        return buffer;
    }

    // Writes the buffer into memory through our writer; returns the file's bytes.
    juce::MemoryBlock writeToMemory (const juce::AudioBuffer<float>& buffer, int bits, const juce::StringPairArray& metadata = {},
                                     int qualityOption = 0, double rate = 48000.0)
    {
        juce::MemoryBlock bytes;
        WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate,
                                                                                 (unsigned int) buffer.getNumChannels(), bits,
                                                                                 metadata, qualityOption));
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr)
        {
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
        }

        writer.reset();
        return bytes;
    }

    std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::MemoryBlock& bytes)
    {
        WavAudioFormat format;
        return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
    }

    juce::uint32 u32At (const juce::MemoryBlock& bytes, size_t offset)
    {
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + offset);
    }

    juce::String idAt (const juce::MemoryBlock& bytes, size_t offset)
    {
        return juce::String (static_cast<const char*> (bytes.getData()) + offset, 4);
    }

    // The chunk IDs of a RIFF file in order, from offset 12.
    juce::StringArray chunkIds (const juce::MemoryBlock& bytes)
    {
        juce::StringArray ids;
        size_t position = 12;

        while (position + 8 <= bytes.getSize())
        {
            ids.add (idAt (bytes, position));
            const auto size = u32At (bytes, position + 4);
            position += 8 + size + (size & 1);
        }

        return ids;
    }

    // Offset of the content of the first chunk with this ID, or 0.
    size_t chunkOffset (const juce::MemoryBlock& bytes, const juce::String& id)
    {
        size_t position = 12;

        while (position + 8 <= bytes.getSize())
        {
            if (idAt (bytes, position) == id)
                return position + 8;

            const auto size = u32At (bytes, position + 4);
            position += 8 + size + (size & 1);
        }

        return 0;
    }

    // Replaces the bytes at offset with a 32-bit little-endian value.
    void putU32 (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value)
    {
        value = juce::ByteOrder::swapIfBigEndian (value);
        bytes.copyFrom (&value, (int) offset, 4);
    }

    juce::StringPairArray everyKindOfMetadata()
    {
        juce::StringPairArray m;
        m.set ("bwav description", juce::String::fromUTF8 ("Szene 12 \xe2\x80\x93 Take 3, Au\xc3\x9f" "enaufnahme"));
        m.set ("bwav originator", "Varnix Recorder");
        m.set ("bwav originator ref", "USID0123456789");
        m.set ("bwav origination date", "2026-12-12");
        m.set ("bwav origination time", "13:14:15");
        m.set ("bwav time reference", "8589934597"); // above 2^32
        m.set ("bwav coding history", "A=PCM,F=48000,W=24,M=stereo,T=field recorder\r\n");
        m.set ("bwav version", "2");
        m.set ("bwav umid", "060A2B340101010501010D4313000000" "A1B2C3D4E5F60718293A4B5C6D7E8F90"
                            "0000000000000000000000000000000000000000000000000000000000000001");
        m.set ("bwav loudness value", "-2300"); m.set ("bwav loudness range", "700");
        m.set ("bwav max true peak level", "-100"); m.set ("bwav max momentary loudness", "-1800");
        m.set ("bwav max short term loudness", "-2000");
        m.set ("NumSampleLoops", "2");
        m.set ("Loop0Identifier", "1"); m.set ("Loop0Type", "0"); m.set ("Loop0Start", "1000"); m.set ("Loop0End", "2000");
        m.set ("Loop1Identifier", "2"); m.set ("Loop1Type", "1"); m.set ("Loop1Start", "3000"); m.set ("Loop1End", "4000");
        m.set ("Loop1PlayCount", "3");
        m.set ("MidiUnityNote", "64");
        m.set ("LowNote", "10"); m.set ("HighNote", "100"); m.set ("Detune", "-5"); m.set ("Gain", "-3");
        m.set ("NumCuePoints", "2");
        m.set ("Cue0Identifier", "1"); m.set ("Cue0Offset", "480");
        m.set ("Cue1Identifier", "2"); m.set ("Cue1Offset", "96000");
        m.set ("NumCueLabels", "2");
        m.set ("CueLabel0Identifier", "1"); m.set ("CueLabel0Text", "Slate");
        m.set ("CueLabel1Identifier", "2"); m.set ("CueLabel1Text", juce::String::fromUTF8 ("Kl\xc3\xa4ppe"));
        m.set ("NumCueNotes", "1");
        m.set ("CueNote0Identifier", "2"); m.set ("CueNote0Text", "plane overhead");
        m.set ("NumCueRegions", "1");
        m.set ("CueRegion0Identifier", "1"); m.set ("CueRegion0SampleLength", "4800"); m.set ("CueRegion0Purpose", "1919245167");
        m.set ("CueRegion0Text", "usable");
        m.set ("INAM", "Take 3"); m.set ("IART", "Unit B"); m.set ("ICMT", juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac comment"));
        m.set ("ICRD", "2026-12-12"); m.set ("ISFT", "");
        m.set ("acid one shot", "0"); m.set ("acid root set", "1"); m.set ("acid root note", "48"); m.set ("acid stretch", "1");
        m.set ("acid beats", "8"); m.set ("acid denominator", "4"); m.set ("acid numerator", "4"); m.set ("acid tempo", "120");
        m.set ("tracktion loop info", "loop info text");
        m.set ("international standard recording code", "DEA123456789");
        return m;
    }
}

// Every metadata key written comes back under the same key with the same value.
TEST (WavAudioFormat, MetadataRoundTrip)
{
    const auto metadata = everyKindOfMetadata();
    const auto bytes = writeToMemory (testSignal (2, 1000), 24, metadata);
    const auto reader = readerFor (bytes);
    ASSERT_NE (reader, nullptr);

    for (const auto& key : metadata.getAllKeys())
        EXPECT_EQ (reader->metadataValues.getValue (key, "<missing>"), metadata.getValue (key, {})) << key;

    EXPECT_EQ (reader->metadataValues.getValue ("ISRC", {}), "DEA123456789");
    EXPECT_EQ (reader->metadataValues.getValue ("MetaDataSource", {}), "WAV");
    EXPECT_EQ (chunkIds (bytes), (juce::StringArray { "JUNK", "fmt ", "bext", "axml", "smpl", "inst", "cue ", "LIST", "LIST", "acid", "Trkn", "data" }));
}

// The fixed 96-byte header: plain and extensible format chunks, and what starts at 96.
TEST (WavAudioFormat, HeaderLayout)
{
    const juce::StringPairArray onlyOriginator ([] { juce::StringPairArray m; m.set ("bwav originator", "me"); return m; }());

    struct Case { const char* description; int channels; int bits; int quality; juce::uint32 junk; juce::uint32 fmtSize; int tag; };
    const std::vector<Case> cases {
        { "stereo 16-bit: plain format, 52-byte JUNK", 2, 16, 0, 52, 16, 1 },
        { "5.1 24-bit: extensible format, 28-byte JUNK", 6, 24, 0, 28, 40, 0xfffe },
        { "mono 32-bit float", 1, 32, 0, 52, 16, 3 },
        { "mono 32-bit integer with quality option 1", 1, 32, 1, 52, 16, 1 },
        { "8 channels 7.1 SDDS", 8, 16, 0, 28, 40, 0xfffe },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto bytes = writeToMemory (testSignal (c.channels, 100), c.bits, onlyOriginator, c.quality);

        EXPECT_EQ (idAt (bytes, 0), "RIFF");
        EXPECT_EQ (u32At (bytes, 4), bytes.getSize() - 8);
        EXPECT_EQ (idAt (bytes, 12), "JUNK");
        EXPECT_EQ (u32At (bytes, 16), c.junk);
        const auto fmtAt = 20 + c.junk;
        EXPECT_EQ (idAt (bytes, fmtAt), "fmt ");
        EXPECT_EQ (u32At (bytes, fmtAt + 4), c.fmtSize);
        EXPECT_EQ (fmtAt + 8 + c.fmtSize, 96u);
        EXPECT_EQ ((int) (u32At (bytes, fmtAt + 8) & 0xffff), c.tag);
        EXPECT_EQ (idAt (bytes, 96), "bext");

        // A bext of the fixed fields and nothing the metadata does not call for:
        // no sampler chunk for a recording without sampler data.
        EXPECT_EQ (chunkOffset (bytes, "smpl"), 0u);

        const auto reader = readerFor (bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->usesFloatingPointData, c.bits == 32 && c.quality == 0);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->getChannelLayout(), WavAudioFormat::canonicalChannelSet (c.channels));
    }

    // A time reference of 0 and empty fields write no bext, nor any other chunk.
    juce::StringPairArray zeroTime;
    zeroTime.set ("bwav time reference", "0");
    zeroTime.set ("bwav description", "");
    EXPECT_EQ (chunkIds (writeToMemory (testSignal (2, 10), 16, zeroTime)), (juce::StringArray { "JUNK", "fmt ", "data" }));

    // A sampler value set by the caller writes the sampler chunk: 60 bytes with its values.
    juce::StringPairArray sampler;
    sampler.set ("MidiUnityNote", "72");
    const auto withSampler = writeToMemory (testSignal (1, 10), 16, sampler);
    const auto smpl = chunkOffset (withSampler, "smpl");
    ASSERT_GT (smpl, 0u);
    EXPECT_EQ (u32At (withSampler, smpl - 4), 60u);
    EXPECT_EQ (u32At (withSampler, smpl + 12), 72u);
    EXPECT_EQ (u32At (withSampler, smpl + 28), 0u);
    EXPECT_EQ (chunkIds (writeToMemory (testSignal (2, 10), 16)), (juce::StringArray { "JUNK", "fmt ", "data" }));
}

// Samples come back exactly at every depth and width, through the streaming and the mapped reader.
TEST (WavAudioFormat, SamplesRoundTrip)
{
    TemporaryFolder temp;

    for (const int bits : { 8, 16, 24, 32 })
        for (const int quality : { 0, 1 })
            for (const int channels : { 1, 2, 6, 8 })
            {
                if (quality == 1 && bits != 32)
                    continue;

                SCOPED_TRACE (juce::String (bits) + " bits, quality " + juce::String (quality) + ", " + juce::String (channels) + " channels");
                const auto signal = testSignal (channels, 7001); // odd frame count
                const auto bytes = writeToMemory (signal, bits, {}, quality);
                const auto file = temp.getChildFile ("take.wav");
                ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

                // Quantisation step of the depth; float keeps every bit.
                const float tolerance = (bits == 32 && quality == 0) ? 0.0f : 1.0f / (float) (1 << (bits - 1)) + 1.0e-7f;

                WavAudioFormat format;
                std::unique_ptr<juce::AudioFormatReader> streaming (format.createReaderFor (file.createInputStream().release(), true));
                std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));
                ASSERT_NE (streaming, nullptr);
                ASSERT_NE (mapped, nullptr);
                ASSERT_TRUE (mapped->mapEntireFile());

                for (auto* reader : { streaming.get(), static_cast<juce::AudioFormatReader*> (mapped.get()) })
                {
                    EXPECT_EQ (reader->lengthInSamples, 7001);
                    EXPECT_EQ ((int) reader->bitsPerSample, bits);
                    juce::AudioBuffer<float> back (channels, 7001);
                    ASSERT_TRUE (reader->read (&back, 0, 7001, 0, true, true));

                    float worst = 0.0f;
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 7001; ++i)
                            worst = std::max (worst, std::abs (back.getSample (c, i) - signal.getSample (c, i)));

                    EXPECT_LE (worst, tolerance);
                    EXPECT_EQ (back.getSample (0, 1), -1.0f); // negative full scale is exact at every depth
                }

                // Odd data length: a pad byte follows the data, not counted in its size.
                const auto dataAt = chunkOffset (bytes, "data");
                const auto dataSize = u32At (bytes, dataAt - 4);
                EXPECT_EQ (dataSize, (juce::uint32) (7001 * channels * bits / 8));
                EXPECT_EQ (bytes.getSize(), dataAt + dataSize + (dataSize & 1));
            }
}

// Reads outside the file are silent; extra destination channels are cleared.
TEST (WavAudioFormat, ReadsOutsideTheDataAreSilent)
{
    const auto reader = readerFor (writeToMemory (testSignal (1, 100), 16));
    ASSERT_NE (reader, nullptr);

    std::vector<int> a (300, 7), b (300, 7);
    int* dest[] { a.data(), b.data() };
    ASSERT_TRUE (reader->readSamples (dest, 2, 0, -100, 300));

    for (int i = 0; i < 300; ++i)
    {
        EXPECT_EQ (b[(size_t) i], 0);
        if (i < 100 || i >= 200)
        {
            EXPECT_EQ (a[(size_t) i], 0) << i;
        }
    }

    EXPECT_EQ (a[100], 0x7fff0000); // the first sample, full scale
}

// Hand-made files: what must be read and what must be refused.
TEST (WavAudioFormat, ParsingOfUnusualAndBrokenHeaders)
{
    const auto good = writeToMemory (testSignal (2, 1000), 16, everyKindOfMetadata());
    const auto dataAt = chunkOffset (good, "data");

    // An INFO list whose first entry has an unknown ID.
    juce::MemoryOutputStream info;
    info.write ("RIFF", 4); info.writeInt (0); info.write ("WAVE", 4);
    info.write ("fmt ", 4); info.writeInt (16); info.writeShort (1); info.writeShort (1); info.writeInt (8000); info.writeInt (16000);
    info.writeShort (2); info.writeShort (16);
    info.write ("LIST", 4); info.writeInt (4 + 8 + 6 + 8 + 6 + 8 + 10); info.write ("INFO", 4);
    info.write ("XYZW", 4); info.writeInt (6); info.write ("hello\0", 6);
    info.write ("INAM", 4); info.writeInt (6); info.write ("title\0", 6);
    info.write ("ICMT", 4); info.writeInt (10);
    info.write ("\xff\xfe" "h\0i\0!\0\0\0", 10); // UTF-16 with a byte-order mark
    info.write ("data", 4); info.writeInt (4); info.writeInt (0x12345678);
    auto infoFile = info.getMemoryBlock();
    putU32 (infoFile, 4, (juce::uint32) infoFile.getSize() - 8);

    {
        const auto reader = readerFor (infoFile);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->metadataValues.getValue ("INAM", {}), "title");
        EXPECT_EQ (reader->metadataValues.getValue ("ICMT", {}), "hi!");
        EXPECT_FALSE (reader->metadataValues.containsKey ("XYZW"));
        EXPECT_EQ (reader->lengthInSamples, 2);
    }

    // A data size beyond the end of the file is limited to what the file holds.
    {
        auto longer = good;
        putU32 (longer, dataAt - 4, 0x7ffffff0);
        const auto reader = readerFor (longer);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 1000);
    }

    // A RIFF size that ends before the data chunk, as an unfinished recording leaves it.
    {
        auto unfinished = good;
        putU32 (unfinished, 4, 100);
        const auto reader = readerFor (unfinished);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 1000);
    }

    // An extensible format chunk shorter than 40 bytes, no data chunk, zero channels: refused.
    {
        auto shortExtensible = writeToMemory (testSignal (6, 10), 16);
        putU32 (shortExtensible, 48 - 4, 36);          // fmt size 40 -> 36, content still in place
        putU32 (shortExtensible, 48 + 36, 0);          // keep the walk aligned: a 0-byte filler chunk in the gap
        EXPECT_EQ (readerFor (shortExtensible), nullptr);

        auto noData = good;
        noData.copyFrom ("xata", (int) dataAt - 8, 4);
        EXPECT_EQ (readerFor (noData), nullptr);

        auto zeroChannels = good;
        const auto fmt = chunkOffset (good, "fmt ");
        zeroChannels.copyFrom ("\0\0", (int) fmt + 2, 2);
        EXPECT_EQ (readerFor (zeroChannels), nullptr);
    }

    // Every truncation of the file gives a reader or null, and reading it never goes past the bytes.
    for (size_t length = 0; length < good.getSize(); length += (length < dataAt + 16 ? 1 : 97))
    {
        const juce::MemoryBlock truncated (good.getData(), length);

        if (auto reader = readerFor (truncated))
        {
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, 1000);
            EXPECT_TRUE (reader->read (&buffer, 0, 1000, 0, true, true));
            EXPECT_LE (reader->lengthInSamples * 4, (juce::int64) length);
        }
    }

    // Sizes that claim gigabytes in every chunk of a small file allocate nothing of the sort.
    for (const auto* id : { "bext", "smpl", "cue ", "LIST", "acid", "Trkn", "axml", "inst" })
    {
        auto huge = good;
        const auto at = chunkOffset (good, id);
        ASSERT_GT (at, 0u) << id;
        putU32 (huge, at - 4, 0xfffffff0);
        const auto reader = readerFor (huge); // the walk ends inside that chunk: no data chunk follows
        EXPECT_EQ (reader, nullptr) << id;
    }
}

// The writer refuses what it cannot write.
TEST (WavAudioFormat, WriterRefusals)
{
    WavAudioFormat format;
    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);

    EXPECT_EQ (format.createWriterFor (nullptr, 48000.0, 2, 16, {}, 0), nullptr);
    EXPECT_EQ (format.createWriterFor (stream, 48000.0, 2, 20, {}, 0), nullptr);
    EXPECT_EQ (format.createWriterFor (stream, 48000.0, juce::AudioChannelSet::create7point1(), 16, {}, 0), nullptr);
    EXPECT_TRUE (format.isChannelLayoutSupported (WavAudioFormat::canonicalChannelSet (7)));
    EXPECT_TRUE (format.isChannelLayoutSupported (WavAudioFormat::canonicalChannelSet (8)));
    delete stream;
}

// The axml document: ISRC in, both keys out; the block is twice the document.
TEST (WavAudioFormat, AxmlIsrc)
{
    juce::StringPairArray m;
    m.set ("ISRC", "GBAYE0601498");
    const auto block = juce::mod::WavMetadata::createAxml (juce::mod::WavMetadata::MetadataLookup (m));
    const auto document = juce::String::fromUTF8 (static_cast<const char*> (block.getData()));
    EXPECT_EQ (block.getSize(), (size_t) document.getNumBytesAsUTF8() * 2);
    EXPECT_TRUE (document.startsWith ("<ebucore:ebuCoreMain xmlns:dc=\" http://purl.org/dc/elements/1.1/\""));

    juce::mod::WavMetadata::MetadataMap back;
    juce::mod::WavMetadata::readAxml (block, back);
    EXPECT_EQ (back["ISRC"], "GBAYE0601498");
    EXPECT_EQ (back["international standard recording code"], "GBAYE0601498");
}

// A format chunk whose bits field is nonsense and whose byte rate overflows a frame size: refused.
TEST (WavAudioFormat, FormatChunkSizesThatOverflowAreRefused)
{
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, "UklGRhwAAABXQVZFZm10IBAAAAMAAEJJBAAAAAAAOKoAm3EBAAEAAIhYAV5eXl5eXl5eXgACABAA"));
    EXPECT_EQ (readerFor (decoded.getMemoryBlock()), nullptr);

    // Nonsense bits (58853) with no sample rate to go by, and 58853 channels:
    // the container size is not worked out from them.
    juce::MemoryOutputStream nonsense;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (nonsense, "UklGRiQAJgBXQVZFZm10IBDl5eXl5eXlAAAAAAAAAEnl5eXl5eXl5WRhPEJXRl9NQVhfVFJVRV9QRUFLX0xFVkVMPnSn/v/9AA=="));
    EXPECT_EQ (readerFor (nonsense.getMemoryBlock()), nullptr);
}

// Thousands of cue points and labels are read (and written) in one pass, every one of them.
TEST (WavAudioFormat, ManyCuePoints)
{
    constexpr int numCues = 10000;
    std::map<juce::String, juce::String> keys { { "NumCuePoints", juce::String (numCues) }, { "NumCueLabels", juce::String (numCues) } };

    for (int i = 0; i < numCues; ++i)
    {
        keys["Cue" + juce::String (i) + "Identifier"] = juce::String (i + 1);
        keys["Cue" + juce::String (i) + "Offset"] = juce::String (i * 10);
        keys["CueLabel" + juce::String (i) + "Identifier"] = juce::String (i + 1);
        keys["CueLabel" + juce::String (i) + "Text"] = "marker " + juce::String (i);
    }

    juce::StringPairArray metadata;
    metadata.addMap (keys);

    const auto reader = readerFor (writeToMemory (testSignal (1, 100), 16, metadata));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->metadataValues.getValue ("NumCuePoints", {}), juce::String (numCues));
    EXPECT_EQ (reader->metadataValues.getValue ("Cue9999Offset", {}), "99990");
    EXPECT_EQ (reader->metadataValues.getValue ("CueLabel9999Text", {}), "marker 9999");
    EXPECT_EQ (reader->metadataValues.getValue ("Cue0Order", {}), "0");
    EXPECT_EQ (reader->metadataValues.getValue ("Cue9999Order", {}), "9999");
}

// A cue chunk whose header claims more points than it holds: the count read is
// what it holds, and a rewrite gives the chunk back as it was, not with
// cue points made up to fill the claim.
TEST (WavAudioFormat, CueCountsBeyondTheChunkAreNotBelieved)
{
    juce::StringPairArray metadata;
    metadata.set ("NumCuePoints", "2");
    metadata.set ("Cue0Identifier", "1"); metadata.set ("Cue0Offset", "10");
    metadata.set ("Cue1Identifier", "2"); metadata.set ("Cue1Offset", "20");
    auto file = writeToMemory (testSignal (1, 100), 16, metadata);
    const auto at = chunkOffset (file, "cue ");
    ASSERT_GT (at, 0u);
    putU32 (file, at, 0xffffffff);

    const auto reader = readerFor (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->metadataValues.getValue ("NumCuePoints", {}), "2");
    EXPECT_EQ (reader->metadataValues.getValue ("Cue1Offset", {}), "20");

    const auto rewritten = writeToMemory (testSignal (1, 100), 16, reader->metadataValues);
    const auto again = chunkOffset (rewritten, "cue ");
    ASSERT_GT (again, 0u);
    constexpr size_t chunkBytes = 8 + 4 + 2 * 24;
    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (rewritten.getData()) + again - 8, chunkBytes),
               juce::MemoryBlock (static_cast<const char*> (file.getData()) + at - 8, chunkBytes));
}

// Floats written through writeFloats become the same bytes as through JUCE's
// writeFromFloatArrays, at every bit depth, for ordinary and awkward values alike.
TEST (WavAudioFormat, FloatWritesMatchTheGenericConversion)
{
    constexpr int numFrames = 40000;
    juce::AudioBuffer<float> signal (3, numFrames);
    juce::Random random (42);
    const float awkward[] { 0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -1.5f, 0.99999994f, -0.99999994f, 1.0e-30f, -1.0e-30f,
                            0.5f / 32768.0f, 1.5f / 32768.0f, 0.5f / 8388608.0f, 2.5f / 8388608.0f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min() };

    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < numFrames; ++i)
            signal.setSample (c, i, i < (int) std::size (awkward) ? awkward[(size_t) i] * (c == 1 ? -1.0f : 1.0f)
                                                                   : random.nextFloat() * 2.2f - 1.1f);

    for (const int bits : { 8, 16, 24, 32 })
    {
        for (const int quality : { 0, 1 })
        {
            SCOPED_TRACE (juce::String (bits) + " bits, quality " + juce::String (quality));
            juce::MemoryBlock generic, fast;

            for (auto* target : { &generic, &fast })
            {
                WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (*target, false),
                                                                                      48000.0, 4, bits, {}, quality));
                ASSERT_NE (writer, nullptr);

                // Three source channels for four in the file: the last is silent.
                // (The list ends with a null, as writers of float files take it as it is.)
                for (int start = 0; start < numFrames; start += 17000)
                {
                    const auto n = std::min (17000, numFrames - start);
                    const float* channels[] { signal.getReadPointer (0, start), signal.getReadPointer (1, start),
                                              signal.getReadPointer (2, start), nullptr };

                    if (target == &generic)
                        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 3, n));
                    else
                        ASSERT_TRUE (juce::mod::WavAudioFormatWriter::writeFloatFrames (*writer, channels, 3, n));
                }
            }

            ASSERT_EQ (fast.getSize(), generic.getSize());
            EXPECT_TRUE (fast == generic);
        }
    }
}
