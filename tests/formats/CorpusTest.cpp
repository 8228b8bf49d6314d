// Every file of the shared corpus, opened by content through the program's
// formats, against what independent readers (libsndfile, ffmpeg, sox) report
// in ORACLE.tsv, what the generator wrote into MANIFEST.tsv, and a small
// hand-written table of metadata and special cases.

#include "AudioFileReport.h"
#include "Json.h"
#include "formats/MultiMonoWavAudioFormatReader.h"
#include "Sha256.h"
#include "formats/WavAudioFormat.h"

#include "support/TestSupport.h"

#include "RiffChunks.h"
#include "support/Decoders.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

using namespace wavebay::inspect;

namespace
{
    //==============================================================================
    // A tab-separated table with a header line.
    struct TsvTable
    {
        juce::StringArray header;
        std::vector<juce::StringArray> rows;

        // Looks the column up by its exact header text, so a column missing from the header gives
        // an empty String for every row. A row shorter than the header also gives an empty String,
        // because StringArray's operator[] returns one for an index out of range.
        juce::String get (const juce::StringArray& row, const char* column) const
        {
            const auto index = header.indexOf (column);
            return index >= 0 ? row[index] : juce::String();
        }
    };

    // Each tab ends one field, so "a\t\tb" yields "a", "", "b", and a trailing tab yields a
    // trailing empty field. Fields are not trimmed, so spaces around a value stay part of it.
    juce::StringArray splitTabs (const juce::String& line)
    {
        juce::StringArray fields;
        auto rest = line;

        // The loop always adds the text after the last tab as the final field, so a line with n
        // tabs gives exactly n + 1 fields.
        for (;;)
        {
            const auto tab = rest.indexOfChar ('\t');

            if (tab < 0)
            {
                fields.add (rest);
                return fields;
            }

            fields.add (rest.substring (0, tab));
            rest = rest.substring (tab + 1);
        }
    }

    // Blank lines are skipped anywhere in the file. The first non-blank line becomes the header,
    // and every later line becomes a row with the same column order. A file with no lines gives an
    // empty header and no rows, so every get() on it returns empty.
    TsvTable readTsv (const juce::File& file)
    {
        TsvTable table;
        juce::StringArray lines;
        file.readLines (lines);

        for (const auto& line : lines)
        {
            if (line.isEmpty())
                continue;

            if (table.header.isEmpty())
                table.header = splitTabs (line);
            else
                table.rows.push_back (splitTabs (line));
        }

        return table;
    }

    // Splits on the three-character separator " | ". A bare '|' without spaces stays inside its
    // item. For example, "a | b|c | d" gives "a", "b|c", "d", and empty text gives no items at
    // all.
    juce::StringArray splitBars (const juce::String& text)
    {
        juce::StringArray items;
        auto rest = text;

        while (rest.isNotEmpty())
        {
            const auto bar = rest.indexOf (" | ");
            items.add (bar < 0 ? rest : rest.substring (0, bar));
            // The offset of bar + 3 skips the whole separator, so the next item starts right after
            // its trailing space.
            rest = bar < 0 ? juce::String() : rest.substring (bar + 3);
        }

        return items;
    }

    //==============================================================================
    enum class Outcome
    {
        read,          // must open, with the expected properties
        refuse,        // must give a null reader
        readOrRefuse   // may refuse; when it opens, it must read correctly
    };

    enum class Compare
    {
        // Plain string equality on the value as read.
        exact,
        ignoringTrailingLineBreaks,  // libsndfile's log drops the last CR LF of the coding history
        // Both sides are parsed as doubles, so different texts for the same number compare equal.
        // Only hand-written "acid tempo" values get this mode.
        asNumber
    };

    struct MetadataExpectation
    {
        // The key is the program's own metadata key, looked up case-sensitively in the reader's
        // metadataValues by valueOf.
        juce::String key, value;
        Compare compare = Compare::exact;
        juce::String source;          // where the value comes from
    };

    struct CorpusCase
    {
        juce::String file;            // relative to the corpus folder
        Outcome outcome = Outcome::read;
        juce::String why;

        // Rate and channels stay 0 when neither libsndfile nor the manifest gives them. The
        // properties test then expects 0 from an opened reader.
        double sampleRate = 0.0;
        int channels = 0;
        juce::int64 frames = -1;      // -1: not known
        juce::String formatName;

        juce::String checksum16;      // first 16 hex digits; empty: not compared
        // Set only for Ogg-Vorbis files. The checksum is then printed as equal or different, but
        // never asserted.
        bool checksumOnlyReported = false;

        std::vector<MetadataExpectation> metadata;
        // Keys that must be missing or read as "0". A key present with any other value fails the
        // check.
        juce::StringArray absentKeys;
    };

    // Picks the expected format name from the extension alone, compared in lower case, so "X.AIF"
    // expects "AIFF file". Every other extension, .rf64 included, expects the WAV format's name,
    // since the reader is chosen by content.
    juce::String formatNameFor (const juce::String& file)
    {
        const auto extension = file.fromLastOccurrenceOf (".", false, false).toLowerCase();

        if (extension == "aiff" || extension == "aif")  return "AIFF file";
        if (extension == "flac")                        return "FLAC file";
        if (extension == "ogg")                         return "Ogg-Vorbis file";
        return juce::mod::WavAudioFormat::formatName;
    }

    // "frames=44100 ch=2 sha256=e0d8cce7edbec292": the checksum, or empty for a failed decode.
    juce::String checksumOf (const juce::String& decoded)
    {
        // Without the marker there is no checksum. An empty checksum16 later makes the sample test
        // skip the case.
        if (! decoded.contains ("sha256="))
            return {};

        // Takes the hex digits after "sha256=" up to the next space or the end of the text. In the
        // example above that gives "e0d8cce7edbec292".
        return decoded.fromFirstOccurrenceOf ("sha256=", false, false).upToFirstOccurrenceOf (" ", false, false);
    }

    // Removes the note from the last " (" on, so "44100 (1 s at 44.1k)" becomes "44100". A value
    // that merely contains a parenthesis but does not end with ')' is kept whole.
    juce::String withoutTrailingNote (const juce::String& value)
    {
        // The manifest explains values in a trailing parenthesis: "44100 (1 s at 44.1k)".
        if (value.endsWithChar (')') && value.contains (" ("))
            return value.upToLastOccurrenceOf (" (", false, false);

        return value;
    }

    juce::String unescapeLineBreaks (const juce::String& value)
    {
        // Turns the two-character escapes backslash-r and backslash-n into real CR and LF. A
        // manifest coding history written on one line can then match the bytes the reader returns.
        return value.replace ("\\r", "\r").replace ("\\n", "\n");
    }

    const std::map<juce::String, juce::String>& bextKeys()
    {
        // Maps the manifest's bext field names to the program's metadata keys. The table is
        // static, so it is built once and shared by every call.
        static const std::map<juce::String, juce::String> keys {
            { "description", "bwav description" },
            { "originator", "bwav originator" },
            { "originator_reference", "bwav originator ref" },
            { "origination_date", "bwav origination date" },
            { "origination_time", "bwav origination time" },
            { "time_reference", "bwav time reference" },
            { "coding_history", "bwav coding history" }
        };
        return keys;
    }

    // MANIFEST expected_metadata: "bext.description=... | INFO.INAM=... | notes".
    void addManifestMetadata (CorpusCase& c, const juce::String& field)
    {
        // Matches items such as "INFO.INAM=Title" or "bext description=Text". The groups are the
        // kind (bext or INFO), a name made of letters and underscores, and everything after the
        // first '=' as the value.
        static const std::regex item ("^(bext|INFO)[. ]([A-Za-z_]+)=(.*)$");

        for (const auto& text : splitBars (field))
        {
            std::smatch match;
            // std::regex works on bytes, so the item goes through UTF-8 here and the value is read
            // back with fromUTF8, which keeps non-ASCII text intact.
            const auto utf8 = text.toStdString();

            // Items that are not "kind.name=value", such as free notes in the field, add nothing.
            if (! std::regex_match (utf8, match, item))
                continue;

            const auto kind = juce::String (match[1].str());
            const auto name = juce::String (match[2].str());
            // The note is stripped before the escapes are expanded, so a coding history ending in
            // ")" loses a trailing " (...)" just like any other value.
            const auto value = unescapeLineBreaks (withoutTrailingNote (juce::String::fromUTF8 (match[3].str().c_str())));

            // INFO names are already the program's keys (for example INAM), so they are used as
            // they stand.
            if (kind == "INFO")
            {
                c.metadata.push_back ({ name, value, Compare::exact, "MANIFEST" });
            }
            else if (const auto key = bextKeys().find (name); key != bextKeys().end())
            {
                // Only bext names listed in bextKeys produce an expectation.
                c.metadata.push_back ({ key->second, value, Compare::exact, "MANIFEST" });
            }
            // bext.version and the UMID have no key of their own.
        }
    }

    // ORACLE sf_INFO: "INAM=Corpus title | ICOP=CC0 test data".
    void addLibsndfileInfo (CorpusCase& c, const juce::String& field)
    {
        // Keeps only items whose first '=' sits at index 4, meaning a four-character INFO
        // identifier. For example, "INAM=Corpus title" expects INAM to be "Corpus title".
        for (const auto& text : splitBars (field))
            if (text.indexOfChar ('=') == 4)
                c.metadata.push_back ({ text.substring (0, 4), text.substring (5), Compare::exact, "libsndfile INFO" });
    }

    // ORACLE sf_bext: "Description=... | Originator=... | Time ref=0x00a4cb800 (3600 seconds) | ...".
    void addLibsndfileBext (CorpusCase& c, const juce::String& field)
    {
        // An empty field or libsndfile's error text adds no bext expectations.
        if (field.isEmpty() || field.startsWith ("Error"))
            return;

        // libsndfile's labels for the bext fields. Time reference and coding history need their
        // own parsing and are handled separately below.
        static const std::map<juce::String, juce::String> keys {
            { "Description", "bwav description" },
            { "Originator", "bwav originator" },
            { "Origination ref", "bwav originator ref" },
            { "Origination date", "bwav origination date" },
            { "Origination time", "bwav origination time" }
        };

        for (const auto& text : splitBars (field))
        {
            // The split is at the first '=', so a value that itself contains '=' keeps the rest
            // intact.
            const auto name = text.upToFirstOccurrenceOf ("=", false, false);
            const auto value = text.fromFirstOccurrenceOf ("=", false, false);

            if (const auto key = keys.find (name); key != keys.end())
            {
                c.metadata.push_back ({ key->second, value, Compare::exact, "libsndfile bext" });
            }
            else if (name == "Time ref")
            {
                // Keeps only the number before the first space. "0x00a4cb800 (3600 seconds)"
                // becomes "0x00a4cb800", which parses as hex to 172800000 and is expected as the
                // decimal text "172800000".
                const auto number = value.upToFirstOccurrenceOf (" ", false, false);
                const auto samples = number.startsWith ("0x") ? (juce::int64) number.substring (2).getHexValue64()
                                                              : number.getLargeIntValue();
                c.metadata.push_back ({ "bwav time reference", juce::String (samples), Compare::exact, "libsndfile bext" });
            }
            else if (name == "Coding history" && ! value.contains ("\\n"))
            {
                c.metadata.push_back ({ "bwav coding history", value, Compare::ignoringTrailingLineBreaks, "libsndfile bext" });
            }
        }
    }

    // ORACLE sf_cues: "1@0,2@22050,3@44099" (identifier @ sample position).
    void addLibsndfileCues (CorpusCase& c, const juce::String& field)
    {
        // Every comma-separated token counts toward the index, so for "1@0,2@22050,3@44099" the
        // expectations are Cue0Identifier=1, Cue0Offset=0, Cue1Identifier=2, Cue1Offset=22050 and
        // so on. A token without '@' is skipped but still uses up its number.
        const auto cues = juce::StringArray::fromTokens (field, ",", "");

        for (int i = 0; i < cues.size(); ++i)
        {
            if (! cues[i].contains ("@"))
                continue;

            const auto prefix = "Cue" + juce::String (i);
            c.metadata.push_back ({ prefix + "Identifier", cues[i].upToFirstOccurrenceOf ("@", false, false), Compare::exact, "libsndfile cues" });
            c.metadata.push_back ({ prefix + "Offset", cues[i].fromFirstOccurrenceOf ("@", false, false), Compare::exact, "libsndfile cues" });
        }
    }

    // ORACLE sf_instrument: "... Base note : 60 ... Loop points : 1 0 Mode : fwd Start : 0 End : 99510 Count : 0".
    // libsndfile reports the loop end one past the stored (inclusive) end.
    void addLibsndfileInstrument (CorpusCase& c, const juce::String& field)
    {
        // Any text not starting with "Instrument", such as an empty field or an error, adds
        // nothing.
        if (! field.startsWith ("Instrument"))
            return;

        // Returns the word after the first occurrence of the label, with leading spaces trimmed
        // and cut at the next space. With "Base note : 60 ..." the call after ("Base note :")
        // gives "60".
        const auto after = [&field] (const char* label)
        {
            return field.fromFirstOccurrenceOf (label, false, false).trimStart().upToFirstOccurrenceOf (" ", false, false);
        };

        const auto source = juce::String ("libsndfile instrument");
        c.metadata.push_back ({ "MidiUnityNote", after ("Base note :"), Compare::exact, source });

        const auto numLoops = after ("Loop points :");
        c.metadata.push_back ({ "NumSampleLoops", numLoops, Compare::exact, source });

        // With no loops, only the unity note and the loop count are checked, and nothing about
        // Loop0.
        if (numLoops.getIntValue() < 1)
            return;

        const auto mode = after ("Mode :");

        // Maps fwd to 0, alt to 1 and back to 2. Any other mode word leaves Loop0Type unchecked.
        if (mode == "fwd" || mode == "back" || mode == "alt")
            c.metadata.push_back ({ "Loop0Type", mode == "fwd" ? "0" : (mode == "alt" ? "1" : "2"), Compare::exact, source });

        c.metadata.push_back ({ "Loop0Start", after ("Start :"), Compare::exact, source });
        // Undoes libsndfile's one-past end: "End : 99510" gives an expected Loop0End of "99509".
        // Only the first loop is ever checked.
        c.metadata.push_back ({ "Loop0End", juce::String (after ("End :").getLargeIntValue() - 1), Compare::exact, source });
        c.metadata.push_back ({ "Loop0PlayCount", after ("Count :"), Compare::exact, source });
    }

    //==============================================================================
    // What the oracles cannot say, or say wrongly: read from the files' bytes and
    // the notes of README.md, SOURCES.tsv and MANIFEST.tsv.
    struct HandWritten
    {
        // When set, this outcome beats both the oracles' verdict and the manifest's, and why
        // replaces their explanation.
        std::optional<Outcome> outcome;
        juce::String why;
        // Appended after the oracle and manifest expectations and compared exactly, except "acid
        // tempo". An empty value means "missing or empty".
        std::vector<std::pair<juce::String, juce::String>> metadata;
        // Replaces the case's absent keys rather than adding to them.
        juce::StringArray absentKeys;
        // Expectations from the oracles or the manifest with these keys are removed before the
        // hand-written values are added. This lets a corrected value stand alone.
        juce::StringArray overriddenKeys;   // oracle values known to be wrong
    };

    const std::map<juce::String, HandWritten>& handWrittenTable()
    {
        // Keyed by the same corpus-relative path as ORACLE.tsv. buildTable walks the oracle rows
        // only, so an entry here whose file has no oracle row is never used.
        static const std::map<juce::String, HandWritten> table {
            // An empty data chunk is a valid, empty recording.
            { "generated/broken_zero_length_data.wav", { Outcome::read, "empty data chunk: opens with 0 frames", {}, {}, {} } },
            // A chunk without its pad byte: resync and read the source's samples, or refuse.
            { "generated/broken_odd_chunk_no_pad.wav", { Outcome::readOrRefuse, "odd chunk without pad: resync or refuse", {}, {}, {} } },
            // Codecs the program does not edit: refuse clearly rather than decode as PCM.
            { "external/wavefile/4bit-imaadpcm-8kHz-noBext-mono.wav", { Outcome::refuse, "IMA ADPCM: unsupported codec", {}, {}, {} } },
            { "external/wavefile/8bit-mulaw-8kHz-noBext-mono-encoded.wav", { Outcome::refuse, "mu-law: unsupported codec", {}, {}, {} } },
            // Big-endian RIFX: refuse clearly or read correctly (libsndfile and sox agree; ffmpeg is wrong).
            { "external/wavefile/RIFX-16bit-mono.wav", { Outcome::readOrRefuse, "RIFX: refuse or read correctly", {}, {}, {} } },
            // RF64 without ds64: refuse or read leniently.
            { "external/libbw64/rect_24bit_nods64.wav", { Outcome::readOrRefuse, "RF64 without ds64", {}, {}, {} } },

            // Cues only, no labels (libsndfile's cue writer).
            { "generated/wav_cue_s24_stereo_44k1_sndfile.wav", { {}, {}, { { "NumCuePoints", "3" } }, { "NumCueLabels" }, {} } },
            { "generated/wav_cue_smpl_s16_mono_48k_sndfile.wav",
              { {}, {},
                { { "NumCuePoints", "3" }, { "Cue0ChunkID", "1635017060" }, { "Cue1ChunkID", "1635017060" }, { "Cue2ChunkID", "1635017060" },
                  { "Manufacturer", "0" }, { "Product", "0" }, { "SamplePeriod", "20833" }, { "MidiUnityNote", "60" },
                  { "MidiPitchFraction", "0" }, { "NumSampleLoops", "1" }, { "Loop0Identifier", "0" }, { "Loop0Type", "0" },
                  { "Loop0Start", "4800" }, { "Loop0End", "23999" }, { "Loop0PlayCount", "0" } },
                { "NumCueLabels" }, {} } },
            // Only the description lies inside the cut bext chunk; the fields past its end must not be made up.
            { "generated/broken_bext_truncated_256.wav",
              { {}, {},
                { { "bwav originator", "" }, { "bwav originator ref", "" }, { "bwav origination date", "" },
                  { "bwav origination time", "" }, { "bwav coding history", "" } },
                {}, {} } },
            // Vorbis comments under the names JUCE's Ogg reader gives them.
            { "generated/ogg_vorbis_stereo_44k1.ogg",
              { {}, {}, { { "id3title", "Ogg title" }, { "id3artist", "Ogg artist" }, { "id3comment", "ogg comment" } }, {}, {} } },
            // sndfile-info logs IKEY=42 (its padded length); the chunk holds the text.
            { "external/wavinfo/new_camera bumb 1.wav",
              { {}, {}, { { "IKEY", "Sound Effect, movement, microphone, bump" } }, {}, { "IKEY" } } },
            // acid chunk: flags 0x08 (disk based), 4/4, 120 BPM, 0 beats.
            { "external/wavefile/32IEEE-meta.wav",
              { {}, {},
                { { "acid one shot", "0" }, { "acid root set", "0" }, { "acid stretch", "0" }, { "acid disk based", "1" },
                  { "acid beats", "0" }, { "acid numerator", "4" }, { "acid denominator", "4" }, { "acid tempo", "120" } },
                {}, {} } },
            // REAPER marker with a label.
            { "external/wavefile/test-cue-reaper.wav",
              { {}, {}, { { "NumCuePoints", "1" }, { "NumCueLabels", "1" }, { "CueLabel0Identifier", "1" }, { "CueLabel0Text", "test cue reaper" } }, {}, {} } },
            // REAPER marker whose label is UTF-8 (GREEK CAPITAL LETTER OMEGA).
            { "external/wavefile/16bit-8kHz-1c-reaper-utf8cue.wav",
              { {}, {}, { { "NumCuePoints", "1" }, { "NumCueLabels", "1" }, { "CueLabel0Identifier", "1" }, { "CueLabel0Text", juce::String::fromUTF8 ("\xce\xa9") } }, {}, {} } },
            // REAPER region: cue, an empty label and a forward loop 8000..12000.
            { "external/wavefile/16bit-8kHz-1c-reaper-region.wav",
              { {}, {},
                { { "NumCuePoints", "1" }, { "NumCueLabels", "1" }, { "CueLabel0Identifier", "1" }, { "CueLabel0Text", "" },
                  { "Loop0Identifier", "1" } },
                {}, {} } },
            // iZotope RX: three markers with labels, two notes (one Cyrillic UTF-8) and two regions.
            { "external/wavinfo/izotoperx_cues_test.wav",
              { {}, {},
                { { "NumCuePoints", "3" }, { "NumCueLabels", "3" }, { "NumCueNotes", "2" }, { "NumCueRegions", "2" },
                  { "CueLabel0Identifier", "1" }, { "CueLabel0Text", "Marker 1" },
                  { "CueLabel1Identifier", "2" }, { "CueLabel1Text", "Marker 2" },
                  { "CueLabel2Identifier", "3" }, { "CueLabel2Text", "Marker 3" },
                  { "CueNote0Identifier", "2" }, { "CueNote0Text", "Marker Comment 1" },
                  { "CueNote1Identifier", "3" },
                  { "CueNote1Text", juce::String::fromUTF8 ("\xd0\x9b\xd0\xbe\xd1\x80\xd0\xb5\xd0\xbc \xd0\xb8\xd0\xbf\xd1\x81\xd1\x83\xd0\xbc "
                                                            "\xd0\xb4\xd0\xbe\xd0\xbb\xd0\xbe\xd1\x80 \xd1\x81\xd0\xb8\xd1\x82 \xd0\xb0\xd0\xbc\xd0\xb5\xd1\x82, "
                                                            "\xd1\x82\xd0\xb8\xd0\xbc\xd0\xb5\xd0\xb0\xd0\xbc \xd0\xb2\xd0\xb8\xd0\xb2\xd0\xb5\xd0\xbd\xd0\xb4\xd1\x83\xd0\xbc "
                                                            "\xd1\x85\xd0\xb0\xd1\x81 \xd0\xb5\xd1\x82, \xd1\x86\xd1\x83 "
                                                            "\xd0\xb0\xd0\xb4\xd0\xbe\xd0\xbb\xd0\xb5\xd1\x81\xd1\x86\xd0\xb5\xd0\xbd\xd1\x81 "
                                                            "\xd0\xb4\xd0\xb5\xd1\x84\xd0\xb8\xd0\xbd\xd0\xb8\xd1\x82\xd0\xb8\xd0\xbe\xd0\xbd\xd0\xb5\xd1\x81 "
                                                            "\xd0\xb5\xd0\xb0\xd0\xbc.") },
                  { "CueRegion0Identifier", "2" }, { "CueRegion0SampleLength", "5000" },
                  { "CueRegion1Identifier", "3" }, { "CueRegion1SampleLength", "10000" } },
                {}, {} } },
            // FL Studio loop: 16 cues with labels (libsndfile lists only the first 10), smpl with one loop.
            { "external/go-audio-wav/flloop.wav",
              { {}, {},
                { { "NumCuePoints", "16" }, { "Cue15Identifier", "16" }, { "Cue15Offset", "101250" },
                  { "CueLabel0Identifier", "1" }, { "CueLabel0Text", "Hat + Kick" },
                  { "CueLabel4Identifier", "5" }, { "CueLabel4Text", "Snare + Clap + Hat" },
                  { "SamplePeriod", "22676" }, { "Loop0Identifier", "131072" }, { "Loop0Type", "1024" } },
                {}, {} } },
            // smpl with 4 bytes of sampler-specific data.
            { "external/wavinfo/alarm_citizen_loop1_udata.wav", { {}, {}, { { "SamplerData", "4" } }, {}, {} } },
        };
        return table;
    }

    //==============================================================================
    juce::File corpusFolder()
    {
        // When the shared folder is missing, an empty File comes back, no ORACLE.tsv is found
        // under it, and the table stays empty.
        const auto shared = wavebay::test::sharedFolder();
        return shared.isDirectory() ? shared.getChildFile ("corpus") : juce::File();
    }

    std::vector<CorpusCase> buildTable (const juce::File& corpus)
    {
        const auto oracle = readTsv (corpus.getChildFile ("ORACLE.tsv"));
        // The manifest lists only the generated files, and gives their paths relative to
        // generated/.
        const auto manifest = readTsv (corpus.getChildFile ("generated/MANIFEST.tsv"));

        std::map<juce::String, juce::StringArray> manifestRows;

        // Prefixes "generated/" so manifest keys match the oracle's paths. If a file name appears
        // twice, the later row wins.
        for (const auto& row : manifest.rows)
            manifestRows["generated/" + manifest.get (row, "file")] = row;

        std::vector<CorpusCase> table;

        for (const auto& row : oracle.rows)
        {
            CorpusCase c;
            c.file = oracle.get (row, "file");
            c.formatName = formatNameFor (c.file);

            // Only the exact text "yes" counts as reading. Blank or any other text counts as
            // refusing.
            const auto libsndfileReads = oracle.get (row, "sf_ok") == "yes";
            const auto ffmpegReads = oracle.get (row, "ff_ok") == "yes";
            const auto agreement = oracle.get (row, "dec_agreement");
            const auto manifestRow = manifestRows.find (c.file);
            // count() before at() keeps a file absent from the hand-written table from throwing.
            const auto* hand = handWrittenTable().count (c.file) > 0 ? &handWrittenTable().at (c.file) : nullptr;

            // What the file must do: the hand-written table, then the manifest, then the oracles.
            if (libsndfileReads && ffmpegReads)
            {
                // Precedence is applied by overwriting in order: oracles first, then manifest,
                // then hand-written table. For example, libsndfile "yes" with ffmpeg "no" starts
                // as readOrRefuse, and a manifest row can still change that.
                c.outcome = Outcome::read;
                c.why = "libsndfile and ffmpeg read it";
            }
            else if (! libsndfileReads && ! ffmpegReads)
            {
                c.outcome = Outcome::refuse;
                c.why = "every oracle refuses it";
            }
            else
            {
                c.outcome = Outcome::readOrRefuse;
                c.why = "the oracles disagree";
            }

            if (manifestRow != manifestRows.end())
            {
                // Text starting with "refuse" means refuse. "refuse" anywhere later, as in "resync
                // or refuse", means readOrRefuse. Anything else, including an empty column, means
                // read.
                const auto should = manifest.get (manifestRow->second, "careful_reader_should");

                if (should.startsWith ("refuse"))
                    c.outcome = Outcome::refuse;
                else if (should.contains ("refuse"))
                    c.outcome = Outcome::readOrRefuse;
                else
                    c.outcome = Outcome::read;

                c.why = "MANIFEST: " + should;
            }

            if (hand != nullptr && hand->outcome.has_value())
            {
                c.outcome = *hand->outcome;
                c.why = hand->why;
            }

            // Rate, channels and frames: libsndfile's, or the manifest's when libsndfile refuses.
            if (libsndfileReads)
            {
                // libsndfile's numbers are used whenever it reads the file, even for generated
                // files that also have manifest values.
                c.sampleRate = oracle.get (row, "sf_rate").getDoubleValue();
                c.channels = oracle.get (row, "sf_channels").getIntValue();
                c.frames = oracle.get (row, "sf_frames").getLargeIntValue();
            }
            else if (manifestRow != manifestRows.end())
            {
                const auto frames = manifest.get (manifestRow->second, "expected_frames");
                c.sampleRate = manifest.get (manifestRow->second, "expected_sample_rate").getDoubleValue();
                c.channels = manifest.get (manifestRow->second, "expected_channels").getIntValue();
                // Frames are taken only from pure digits. An empty column or one carrying a note,
                // such as "44100 (1 s)", gives -1, and frames are then not checked. The isNotEmpty
                // test is needed because containsOnly accepts empty text.
                c.frames = frames.containsOnly ("0123456789") && frames.isNotEmpty() ? frames.getLargeIntValue() : -1;
            }

            // Checksums: libsndfile's where another decoder agrees bit for bit.
            const auto libsndfileChecksum = checksumOf (oracle.get (row, "dec_sndfile"));

            // A lossy codec may decode a few bits apart between decoders, so the checksum is only
            // reported.
            if (c.formatName == "Ogg-Vorbis file")
            {
                c.checksum16 = libsndfileChecksum;
                c.checksumOnlyReported = true;
            }
            else if (agreement.contains ("ffmpeg~sndfile: identical") || agreement.contains ("sox~sndfile: identical"))
            {
                c.checksum16 = libsndfileChecksum;
            }

            // A resynchronising reader must give exactly the samples of the file it was made from.
            if (c.file == "generated/broken_odd_chunk_no_pad.wav")
            {
                // This block runs after the oracle values are set, so it replaces them all. A
                // reader that resyncs must produce the clean source file's rate, length and
                // samples.
                c.sampleRate = 44100.0;
                c.channels = 1;
                c.frames = 22050;
                c.checksum16 = "d80b4a72fe3988f5"; // wav_s16_mono_44k1_sox.wav
            }

            // Metadata.
            if (manifestRow != manifestRows.end())
            {
                // For generated files, the manifest's metadata replaces libsndfile's INFO and bext
                // reports. Cues and instrument data below are added for every file.
                addManifestMetadata (c, manifest.get (manifestRow->second, "expected_metadata"));
            }
            else
            {
                addLibsndfileInfo (c, oracle.get (row, "sf_INFO"));
                addLibsndfileBext (c, oracle.get (row, "sf_bext"));
            }

            addLibsndfileCues (c, oracle.get (row, "sf_cues"));
            addLibsndfileInstrument (c, oracle.get (row, "sf_instrument"));

            if (hand != nullptr)
            {
                // Filters out overridden keys before appending, so both the wrong oracle value and
                // the hand-written one are never checked side by side.
                std::vector<MetadataExpectation> kept;

                for (const auto& m : c.metadata)
                    if (! hand->overriddenKeys.contains (m.key))
                        kept.push_back (m);

                c.metadata = kept;

                for (const auto& [key, value] : hand->metadata)
                    c.metadata.push_back ({ key, value, key == "acid tempo" ? Compare::asNumber : Compare::exact, "hand-written" });

                // Overwrites any absent keys the case already had.
                c.absentKeys = hand->absentKeys;
            }

            table.push_back (c);
        }

        return table;
    }

    // The corpus and its table, read once.
    struct Corpus
    {
        juce::File folder;
        std::vector<CorpusCase> table;
    };

    const Corpus& corpus()
    {
        // The lambda runs once, on first use, and every test then shares the same folder and
        // table. A missing corpus yields an empty table, which the skip macro checks.
        static const Corpus instance = []
        {
            Corpus c;
            c.folder = corpusFolder();

            // Without ORACLE.tsv the table stays empty instead of being built from empty files.
            if (c.folder.getChildFile ("ORACLE.tsv").existsAsFile())
                c.table = buildTable (c.folder);

            return c;
        }();
        return instance;
    }

    std::string traceName (const CorpusCase& c)
    {
        return (c.file + " [" + c.why + "]").toStdString();
    }

    // The value of a key, matched exactly (the map itself ignores case).
    std::optional<juce::String> valueOf (const juce::StringPairArray& metadata, const juce::String& key)
    {
        // indexOf with ignoreCase false makes the lookup exact. A reader key "ikey" would
        // therefore not satisfy an expected "IKEY", even though StringPairArray's own getValue
        // would match it.
        const auto index = metadata.getAllKeys().indexOf (key, false);
        return index >= 0 ? std::optional<juce::String> (metadata.getAllValues()[index]) : std::nullopt;
    }

    juce::String trimLineBreaks (const juce::String& text)
    {
        // Removes any run of CR and LF characters from the end, so "x\r\n" and "x" compare equal.
        return text.trimCharactersAtEnd ("\r\n");
    }

    void expectMetadata (const CorpusCase& c, const juce::StringPairArray& metadata)
    {
        for (const auto& expected : c.metadata)
        {
            SCOPED_TRACE ("key \"" + expected.key.toStdString() + "\" from " + expected.source.toStdString());
            const auto actual = valueOf (metadata, expected.key);

            // An empty expected value accepts a missing key or an empty one. This is how a
            // truncated bext chunk's fields are required not to be invented.
            if (expected.value.isEmpty())
            {
                EXPECT_TRUE (! actual.has_value() || actual->isEmpty()) << "expected no text, got \"" << *actual << "\"";
                continue;
            }

            // A missing key is recorded as a failure, and the loop moves on to the next
            // expectation instead of stopping.
            if (! actual.has_value())
            {
                ADD_FAILURE() << "missing key \"" << expected.key << "\" (expected \"" << expected.value << "\")";
                continue;
            }

            switch (expected.compare)
            {
                case Compare::exact:
                    EXPECT_EQ (*actual, expected.value);
                    break;
                case Compare::ignoringTrailingLineBreaks:
                    EXPECT_EQ (trimLineBreaks (*actual), trimLineBreaks (expected.value));
                    break;
                case Compare::asNumber:
                    EXPECT_EQ (actual->getDoubleValue(), expected.value.getDoubleValue()) << "text \"" << *actual << "\"";
                    break;
            }
        }

        for (const auto& key : c.absentKeys)
        {
            const auto actual = valueOf (metadata, key);
            // "0" is accepted as absent, so a count key such as NumCueLabels may be present with a
            // zero value.
            EXPECT_TRUE (! actual.has_value() || *actual == "0") << "unexpected \"" << key << "\" = \"" << *actual << "\"";
        }
    }

    // Opens a case's file, checking that it opens or is refused as it must. Null when refused.
    std::unique_ptr<juce::AudioFormatReader> openCase (juce::AudioFormatManager& formats, const CorpusCase& c, bool reportOutcome)
    {
        juce::String error;
        auto reader = openByContent (formats, corpus().folder.getChildFile (c.file), error);

        // Only the opening test passes true. The other tests open the same files without repeating
        // these checks, so each wrong outcome is reported once.
        if (reportOutcome)
        {
            if (c.outcome == Outcome::refuse)
            {
                EXPECT_EQ (reader, nullptr) << "must be refused, but opened as " << reader->getFormatName()
                                            << " with " << reader->lengthInSamples << " frames";
            }

            if (c.outcome == Outcome::read)
            {
                EXPECT_NE (reader, nullptr) << "must open, but: " << error;
            }
        }

        // A file that must be refused is dropped even if it opened, so the sample, metadata and
        // rewrite tests never judge its contents.
        if (c.outcome == Outcome::refuse)
            return {};

        return reader;
    }

    int countOf (Outcome outcome)
    {
        // Counts table cases by outcome, for the summary printed by the coverage test.
        return (int) std::count_if (corpus().table.begin(), corpus().table.end(),
                                    [outcome] (const CorpusCase& c) { return c.outcome == outcome; });
    }
}

/** Skips the current test when the shared corpus is absent (a user's clone). */
#define WAVEBAY_SKIP_WITHOUT_CORPUS()                                                            \
    if (corpus().table.empty())                                                                  \
        GTEST_SKIP() << "the shared corpus (../shared/corpus, WAVEBAY_SHARED_DIR) is absent: "   \
                        "nothing to compare with"

//==============================================================================
// SHA-256 of the empty message, of "abc", and of a million 'a' fed in uneven pieces.
TEST (InspectSha256, MatchesKnownDigestsWhateverThePieces)
{
    // Each expectation hashes only what was fed since the previous finishHex, so the test relies
    // on finishHex leaving the object ready for a new message.
    Sha256 hash;
    EXPECT_EQ (hash.finishHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    hash.update ("abc", 3);
    EXPECT_EQ (hash.finishHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // A 997-byte block does not divide 64, so the pieces cross the hash's block boundaries at
    // shifting offsets. 1003 full pieces make 999991 bytes, and a final piece of 9 completes the
    // million.
    const std::string block (997, 'a');

    for (std::size_t done = 0; done < 1000000;)
    {
        // The min shortens only the last piece, to the 9 bytes still missing.
        const auto piece = std::min (block.size(), 1000000 - done);
        hash.update (block.data(), piece);
        done += piece;
    }

    EXPECT_EQ (hash.finishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// JSON strings: quotes, backslashes and control characters escaped, UTF-8 kept, broken bytes replaced.
TEST (InspectJson, EscapesStringsAndPassesUtf8Through)
{
    EXPECT_EQ (jsonQuoted (juce::String ("say \"hi\"\\")), "\"say \\\"hi\\\"\\\\\"");
    EXPECT_EQ (jsonQuoted (juce::String ("a\r\nb\tc")), "\"a\\r\\nb\\tc\"");

    const char control[] { 'x', 1, 31, 0x7f, 0 };
    EXPECT_EQ (jsonQuoted (control, 4), "\"x\\u0001\\u001f\\u007f\"");

    const char utf8[] = "Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5";
    // sizeof minus 1 drops the literal's terminator, so only the UTF-8 bytes are quoted.
    EXPECT_EQ (jsonQuoted (utf8, sizeof (utf8) - 1), std::string ("\"") + utf8 + "\"");

    const char broken[] { 'a', (char) 0xff, (char) 0xc3, 'b', (char) 0xed, (char) 0xa0, (char) 0x80 };
    // In the expected output, each byte after 'a' other than 'b' becomes its own replacement
    // character, five in all.
    EXPECT_EQ (jsonQuoted (broken, sizeof (broken)), "\"a\\ufffd\\ufffdb\\ufffd\\ufffd\\ufffd\"");

    JsonObject json;
    json.addString ("k", "v");
    json.addNull ("n");
    json.addBool ("b", false);
    // 44100.0 is expected without a fractional part, while 22050.5 keeps its fraction.
    json.addNumber ("rate", 44100.0);
    json.addNumber ("odd", 22050.5);
    // The value exceeds 32 bits and must be printed in full.
    json.addInteger ("frames", 5000000000LL);
    juce::StringPairArray map;
    map.set ("INAM", "T\"itle");
    json.addStringMap ("m", map);
    // Members appear in the order they were added, and the map's values are escaped like any other
    // string.
    EXPECT_EQ (json.toString(), "{\"k\":\"v\",\"n\":null,\"b\":false,\"rate\":44100,\"odd\":22050.5,"
                                "\"frames\":5000000000,\"m\":{\"INAM\":\"T\\\"itle\"}}");
}

//==============================================================================
// The table covers every file the oracles describe, and every file of the manifest.
TEST (CorpusTest, TableCoversTheWholeCorpus)
{
    WAVEBAY_SKIP_WITHOUT_CORPUS();

    const auto manifest = readTsv (corpus().folder.getChildFile ("generated/MANIFEST.tsv"));
    // Requires at least 30 oracle rows beyond the generated files, which covers the external
    // files.
    EXPECT_GE (corpus().table.size(), manifest.rows.size() + 30);

    for (const auto& row : manifest.rows)
    {
        const auto name = "generated/" + manifest.get (row, "file");
        // A manifest file missing from ORACLE.tsv would never be tested, because the table is
        // built only from oracle rows.
        EXPECT_TRUE (std::any_of (corpus().table.begin(), corpus().table.end(), [&] (const CorpusCase& c) { return c.file == name; }))
            << name << " is in MANIFEST.tsv but not in ORACLE.tsv";
    }

    for (const auto& c : corpus().table)
        EXPECT_TRUE (corpus().folder.getChildFile (c.file).existsAsFile()) << c.file;

    std::cout << "[ corpus   ] " << corpus().table.size() << " files: " << countOf (Outcome::read) << " must read, "
              << countOf (Outcome::refuse) << " must be refused, " << countOf (Outcome::readOrRefuse) << " may do either\n";
}

// Each file opens by content, or is refused, as the oracles and the manifest say; an open
// file has the oracles' format, rate, channels and frames.
TEST (CorpusTest, EveryFileOpensOrIsRefusedWithTheOraclesProperties)
{
    WAVEBAY_SKIP_WITHOUT_CORPUS();
    const auto formats = createFormatManager();
    juce::StringArray refusedOptional;

    for (const auto& c : corpus().table)
    {
        SCOPED_TRACE (traceName (c));
        // The only call that asserts the outcome, so it is the one that reports wrong opens and
        // wrong refusals.
        const auto reader = openCase (*formats, c, true);

        if (reader == nullptr)
        {
            // A file that may be refused and was refused is listed in the summary, not failed.
            if (c.outcome == Outcome::readOrRefuse)
                refusedOptional.add (c.file);

            continue;
        }

        EXPECT_EQ (reader->getFormatName(), c.formatName);
        // The sample rate is compared exactly as a double, against the value from libsndfile or
        // the manifest.
        EXPECT_EQ (reader->sampleRate, c.sampleRate);
        EXPECT_EQ ((int) reader->numChannels, c.channels);

        // Frame counts are checked only when known. A -1 from a manifest value with a note skips
        // the check.
        if (c.frames >= 0)
        {
            EXPECT_EQ (reader->lengthInSamples, c.frames);
        }
    }

    std::cout << "[ corpus   ] refused where refusing is allowed: " << refusedOptional.joinIntoString (", ") << "\n";
}

// The decoded samples hash to libsndfile's checksum wherever another decoder agrees with it.
TEST (CorpusTest, DecodedSamplesMatchTheOracleChecksums)
{
    WAVEBAY_SKIP_WITHOUT_CORPUS();
    const auto formats = createFormatManager();
    int compared = 0;

    for (const auto& c : corpus().table)
    {
        SCOPED_TRACE (traceName (c));
        // Outcomes were already checked by the properties test, so this call does not report them
        // again.
        const auto reader = openCase (*formats, c, false);

        // Cases without an agreed checksum, and refused files, are not decoded.
        if (reader == nullptr || c.checksum16.isEmpty())
            continue;

        juce::String error;
        const auto checksum = decodedSampleSha256 (*reader, error);
        // A decode error fails the case, but the checksum is still compared below.
        EXPECT_TRUE (error.isEmpty()) << error;

        if (c.checksumOnlyReported)
        {
            // Lossy: decoders may differ in the last bits, so this is only reported.
            std::cout << "[ corpus   ] " << c.file << ": decoded checksum " << checksum.substring (0, 16)
                      << (checksum.startsWith (c.checksum16) ? " equals" : " differs from") << " libsndfile's\n";
            continue;
        }

        // Only the first 16 hex digits exist on the oracle's side, so only those are compared.
        EXPECT_EQ (checksum.substring (0, 16), c.checksum16);
        ++compared;
    }

    // Requires more than 60 exact comparisons, so a table that quietly lost its checksums still
    // fails.
    EXPECT_GT (compared, 60);
    std::cout << "[ corpus   ] " << compared << " decoded-sample checksums compared\n";
}

// The metadata the generators wrote and the oracles report comes out under the program's keys.
TEST (CorpusTest, MetadataComesOutUnderTheProgramsKeys)
{
    WAVEBAY_SKIP_WITHOUT_CORPUS();
    const auto formats = createFormatManager();
    int compared = 0;

    for (const auto& c : corpus().table)
    {
        // Cases with nothing to check are skipped before their file is opened.
        if (c.metadata.empty() && c.absentKeys.isEmpty())
            continue;

        SCOPED_TRACE (traceName (c));
        const auto reader = openCase (*formats, c, false);

        if (reader == nullptr)
            continue;

        expectMetadata (c, reader->metadataValues);
        // Counts the value expectations only, not the absent keys.
        compared += (int) c.metadata.size();
    }

    EXPECT_GT (compared, 150);
    std::cout << "[ corpus   ] " << compared << " metadata values compared\n";
}

// Writing every readable file again through the program's WAV writer keeps every sample,
// the rate, the channels and the metadata.
TEST (CorpusTest, RewritingEveryReadableFileKeepsSamplesAndMetadata)
{
    WAVEBAY_SKIP_WITHOUT_CORPUS();
    const auto formats = createFormatManager();
    // One target path is reused and deleted after each file, so the folder holds at most one
    // rewrite at a time.
    const wavebay::test::TemporaryFolder folder;
    int rewritten = 0, chunksCompared = 0, decodesCompared = 0;

    for (const auto& c : corpus().table)
    {
        SCOPED_TRACE (traceName (c));
        const auto source = corpus().folder.getChildFile (c.file);
        const auto reader = openCase (*formats, c, false);

        if (reader == nullptr)
            continue;

        // The source is inspected through the same reader, which gives the hash, length and format
        // for comparison with the rewrite's report.
        const auto original = inspectReader (*reader, source);
        const auto target = folder.getChildFile ("rewritten.wav");
        const auto result = rewriteFile (*formats, source, target);

        EXPECT_TRUE (original.ok) << original.error;
        EXPECT_TRUE (result.ok) << result.error;

        if (result.ok)
        {
            EXPECT_EQ (result.format, juce::String (juce::mod::WavAudioFormat::formatName));
            EXPECT_EQ (result.sha256, original.sha256);
            EXPECT_EQ (result.frames, original.frames);
            EXPECT_EQ (result.channels, original.channels);
            EXPECT_EQ (result.sampleRate, original.sampleRate);
            // The expected depth comes from rewriteBitDepth, not from the source, because the
            // writer may store a different depth than the reader reports.
            EXPECT_EQ (result.bitsPerSample, rewriteBitDepth (*reader));
            EXPECT_EQ (result.isFloat, original.isFloat);

            // The other formats' tags have no place in a WAV file.
            if (c.formatName == juce::mod::WavAudioFormat::formatName)
            {
                expectMetadata (c, result.metadata);

                // Every chunk but padding comes back in its place, byte for
                // byte; only the frame count of a fact chunk and the peaks of a
                // PEAK chunk are written anew from the samples (libsndfile's
                // 5.1 file here has the wrong peaks for its last two channels).
                juce::MemoryBlock before, after;
                ASSERT_TRUE (source.loadFileAsData (before));
                ASSERT_TRUE (target.loadFileAsData (after));
                const auto keptBefore = wavebay::test::keptChunksOf (before);
                const auto keptAfter = wavebay::test::keptChunksOf (after);
                // The two files must describe the same kept chunks in the same order. That way a
                // dropped, added or moved chunk shows up even though the byte loop below only
                // walks the common length.
                EXPECT_EQ (wavebay::test::describe (keptAfter), wavebay::test::describe (keptBefore));

                // Stopping at the shorter list keeps the indexing in range when the counts differ.
                // That mismatch has already been reported above.
                for (size_t i = 0; i < std::min (keptBefore.size(), keptAfter.size()); ++i)
                {
                    if (keptBefore[i].id != "fact" && keptBefore[i].id != "PEAK")
                    {
                        EXPECT_TRUE (keptAfter[i] == keptBefore[i]) << "chunk " << i << " '" << keptBefore[i].id << "' changed: "
                                                                    << juce::String::toHexString (keptBefore[i].bytes.data(), (int) keptBefore[i].bytes.size()) << " became "
                                                                    << juce::String::toHexString (keptAfter[i].bytes.data(), (int) keptAfter[i].bytes.size());
                    }
                }

                chunksCompared += (int) keptBefore.size();

                // The independent decoders make of the rewrite what they make of the original.
                for (const auto decoder : wavebay::test::allDecoders)
                {
                    const auto fromOriginal = wavebay::test::decode (decoder, source);

                    // A decoder that cannot read the original has nothing to compare the rewrite
                    // with.
                    if (! fromOriginal.ok)
                        continue;

                    const auto fromRewrite = wavebay::test::decode (decoder, target);
                    EXPECT_TRUE (fromRewrite.ok) << wavebay::test::decoderName (decoder) << ": " << fromRewrite.error;
                    EXPECT_EQ (fromRewrite.channels, fromOriginal.channels) << wavebay::test::decoderName (decoder);
                    // An ASSERT here leaves the whole test on the first length mismatch, not just
                    // this file.
                    ASSERT_EQ (fromRewrite.samples.size(), fromOriginal.samples.size()) << wavebay::test::decoderName (decoder);

                    // Up to 32 bits, every decoder must return identical samples for the original
                    // and the rewrite.
                    if (reader->bitsPerSample <= 32)
                    {
                        EXPECT_TRUE (fromRewrite.samples == fromOriginal.samples) << wavebay::test::decoderName (decoder) << " decodes other samples";
                    }
                    else
                    {
                        // 64-bit floats are read, and so rewritten, as 32-bit floats; sox
                        // passes both through 32-bit integers, which may round each apart.
                        float largest = 0.0f;

                        for (size_t k = 0; k < fromOriginal.samples.size(); ++k)
                            largest = std::max (largest, std::abs (fromRewrite.samples[k] - fromOriginal.samples[k]));

                        // Allows a difference of at most 6e-8 per sample between the two decodes.
                        EXPECT_LE (largest, 6.0e-8f) << wavebay::test::decoderName (decoder);
                    }
                    ++decodesCompared;
                }
            }

            ++rewritten;
        }

        // Deleting the target means the next file's rewrite starts from nothing, and the temporary
        // folder ends empty.
        target.deleteFile();
    }

    std::cout << "[ corpus   ] " << rewritten << " files rewritten with identical samples, "
              << chunksCompared << " chunks compared byte for byte, "
              << decodesCompared << " decodes by sox, ffmpeg and libsndfile identical to the original's\n";
}

// The four takes read as one four-channel set, channel i from take i.
TEST (CorpusTest, TakesReadAsOneMultiMonoSet)
{
    WAVEBAY_SKIP_WITHOUT_CORPUS();
    const auto formats = createFormatManager();

    juce::Array<juce::File> files;
    std::vector<std::unique_ptr<juce::AudioFormatReader>> takes;

    for (int i = 1; i <= 4; ++i)
    {
        // Opens take_TR1.wav to take_TR4.wav one by one, as a reference for the set's samples.
        files.add (corpus().folder.getChildFile ("generated/take_TR" + juce::String (i) + ".wav"));
        juce::String error;
        takes.push_back (openByContent (*formats, files.getLast(), error));
        ASSERT_NE (takes.back(), nullptr) << error;
    }

    const auto set = inspectMultiMono (files);
    ASSERT_TRUE (set.ok) << set.error;
    EXPECT_EQ (set.format, "MultiMonoWav");
    EXPECT_EQ (set.channels, 4);
    // 60000 frames at 48000 Hz is 1.25 seconds per take.
    EXPECT_EQ (set.frames, 60000);
    EXPECT_EQ (set.sampleRate, 48000.0);
    EXPECT_EQ (set.bitsPerSample, 24);
    EXPECT_EQ (set.metadata.getValue ("bwav description", {}), "take TR1 of 4");
    // 1728000000 samples at 48 kHz is 36000 seconds, so the set reports the first take's time
    // reference.
    EXPECT_EQ (set.metadata.getValue ("bwav time reference", {}), "1728000000");

    // The same samples, interleaved from the four files read one by one.
    Sha256 hash;
    juce::AudioBuffer<float> buffer (4, 60000);

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (takes[(size_t) i]->read (buffer.getArrayOfWritePointers() + i, 1, 0, 60000));

    // Frame-major order with the channel as the inner loop rebuilds the interleaved order the set
    // is expected to hash.
    for (int frame = 0; frame < 60000; ++frame)
        for (int channel = 0; channel < 4; ++channel)
        {
            const auto value = buffer.getSample (channel, frame);
            std::uint32_t bits;
            std::memcpy (&bits, &value, 4);
            // Each float's bit pattern is fed little-endian, byte by byte, so the hash does not
            // depend on the host's byte order.
            const std::uint8_t bytes[] { (std::uint8_t) bits, (std::uint8_t) (bits >> 8), (std::uint8_t) (bits >> 16), (std::uint8_t) (bits >> 24) };
            hash.update (bytes, 4);
        }

    EXPECT_EQ (set.sha256, juce::String (hash.finishHex()));

    // A set with a file that is not mono WAV is refused.
    files.set (2, corpus().folder.getChildFile ("generated/wav_s16_stereo_44k1_sox.wav"));
    EXPECT_FALSE (inspectMultiMono (files).ok);
}

// The command line: one JSON line per file, exit status 0 / 1 / 2, and --rewrite that
// leaves the target alone when the source cannot be read.
TEST (CorpusTest, CommandLinePrintsJsonAndExitStatus)
{
    WAVEBAY_SKIP_WITHOUT_CORPUS();
    const auto path = [] (const char* name) { return corpus().folder.getChildFile (name).getFullPathName(); };
    // Only standard output is kept, and the error stream is discarded. The lambda returns the exit
    // status.
    const auto run = [] (const juce::StringArray& arguments, std::string& printed)
    {
        std::ostringstream out, errors;
        const auto status = runCommandLine (arguments, out, errors);
        printed = out.str();
        return status;
    };

    std::string printed;
    EXPECT_EQ (run ({ path ("generated/wav_s16_mono_44k1_sox.wav") }, printed), 0);
    EXPECT_NE (printed.find ("\"ok\":true"), std::string::npos) << printed;
    // This prefix matches the checksum the table uses for the odd-chunk case, which is taken from
    // this same file.
    EXPECT_NE (printed.find ("\"sha256\":\"d80b4a72fe3988f5"), std::string::npos) << printed;
    // Requires these fields to be adjacent and in this order in the JSON line.
    EXPECT_NE (printed.find ("\"format\":\"WAV file\",\"sampleRate\":44100,\"channels\":1,\"bitsPerSample\":16,\"float\":false,\"frames\":22050"),
               std::string::npos) << printed;

    // The iXML text and the carried chunks, in file order, none of them among the values.
    const auto lrc = path ("external/wavinfo/wavinfo Test Project - Audio - LRC.wav");
    EXPECT_EQ (run ({ lrc }, printed), 0);
    EXPECT_NE (printed.find ("\"iXML\":\"<?xml"), std::string::npos) << printed;
    // Carried chunks are listed with their id, size and whether they sit before or after the data,
    // in file order.
    EXPECT_NE (printed.find ("\"chunks\":[{\"id\":\"bext\",\"size\":802,\"place\":\"before data\"},"
                             "{\"id\":\"Fake\",\"size\":2,\"place\":\"before data\"},"
                             "{\"id\":\"iXML\",\"size\":3008,\"place\":\"after data\"}]"), std::string::npos) << printed;
    // The carried chunks must not also appear among the metadata values under a "wav chunks" key.
    EXPECT_EQ (printed.find ("wav chunks"), std::string::npos) << printed;

    EXPECT_EQ (run ({ path ("generated/wav_s16_mono_44k1_sox.wav") }, printed), 0);
    // A file without iXML or extra chunks reports null and an empty list, rather than leaving the
    // fields out.
    EXPECT_NE (printed.find ("\"iXML\":null,\"chunks\":[]"), std::string::npos) << printed;

    // The extension does not matter: an RF64 file named .rf64 opens by its content.
    EXPECT_EQ (run ({ path ("generated/rf64_s16_stereo_44k1_sndfile.rf64") }, printed), 0) << printed;

    // One readable file and one unreadable one give exit status 1, with one JSON line printed for
    // each file.
    EXPECT_EQ (run ({ path ("generated/wav_s16_mono_44k1_sox.wav"), path ("generated/broken_riff_only.wav") }, printed), 1);
    EXPECT_EQ (std::count (printed.begin(), printed.end(), '\n'), 2);
    EXPECT_NE (printed.find ("\"ok\":false,\"error\":\"not a readable audio file\""), std::string::npos) << printed;

    EXPECT_EQ (run ({ path ("generated/no such file.wav") }, printed), 1);
    EXPECT_NE (printed.find ("\"error\":\"file not found\""), std::string::npos) << printed;

    // Usage errors give status 2: no arguments, an unknown option, --rewrite without a target, and
    // --multi-mono without files.
    EXPECT_EQ (run ({}, printed), 2);
    EXPECT_EQ (run ({ "--bogus" }, printed), 2);
    EXPECT_EQ (run ({ "--rewrite", path ("generated/wav_s16_mono_44k1_sox.wav") }, printed), 2);
    EXPECT_EQ (run ({ "--multi-mono" }, printed), 2);

    // Two takes form a two-channel set, and the exit status is 0.
    EXPECT_EQ (run ({ "--multi-mono", path ("generated/take_TR1.wav"), path ("generated/take_TR2.wav") }, printed), 0);
    EXPECT_NE (printed.find ("\"format\":\"MultiMonoWav\""), std::string::npos) << printed;
    EXPECT_NE (printed.find ("\"channels\":2"), std::string::npos) << printed;

    const wavebay::test::TemporaryFolder folder;
    const auto target = folder.getChildFile ("out.wav");
    EXPECT_EQ (run ({ "--rewrite", path ("generated/bwf_bext_s24_stereo_48k_sndfile.wav"), target.getFullPathName() }, printed), 0) << printed;
    EXPECT_NE (printed.find ("\"bwav description\":\"Corpus BWF test: sndfile bext\""), std::string::npos) << printed;

    juce::MemoryBlock before;
    ASSERT_TRUE (target.loadFileAsData (before));
    // A source that cannot be read makes --rewrite fail with status 1 before the existing target
    // is touched.
    EXPECT_EQ (run ({ "--rewrite", path ("generated/broken_riff_only.wav"), target.getFullPathName() }, printed), 1);

    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_EQ (before, after) << "a failed rewrite changed the target";
    // Exactly one visible entry, the earlier rewrite's output, must remain.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count also includes hidden files, so a temporary file left by the failed rewrite would
    // make it 2.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "a temporary file was left behind";
}
