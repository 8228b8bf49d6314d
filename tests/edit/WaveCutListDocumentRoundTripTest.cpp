// Real recordings of the shared corpus, loaded, edited and saved under a new
// name by the document, then read back by independent tools: sox for the
// samples, libsndfile's sndfile-info for the metadata.

#include "DocumentFixture.h"

#include <iostream>

namespace
{
    using namespace wavebay::document_test;

    bool toolAvailable (const juce::String& name)
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {}))
            if (folder.isNotEmpty() && juce::File (folder).getChildFile (name).existsAsFile())
                return true;

        return false;
    }

    // Runs a tool without a shell; what it printed on stdout and stderr, or
    // empty with ok false when it could not start or failed.
    juce::String runTool (const juce::StringArray& arguments, bool& ok)
    {
        juce::ChildProcess process;
        ok = process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

        if (! ok)
            return {};

        const auto output = process.readAllProcessOutput();
        ok = process.waitForProcessToFinish (120000) && process.getExitCode() == 0;
        return output;
    }

    juce::String runTool (const juce::StringArray& arguments)
    {
        bool ok = false;
        const auto output = runTool (arguments, ok);
        EXPECT_TRUE (ok) << arguments.joinIntoString (" ") << "\n" << output;
        return output;
    }

    // Every sample as a 32-bit float, interleaved, as sox decodes it (exact for
    // integer samples of up to 24 bits and for 32-bit floats).
    juce::MemoryBlock samplesBySox (const juce::File& file, const juce::File& scratch)
    {
        runTool ({ "sox", "-D", file.getFullPathName(), "-t", "raw", "-e", "floating-point", "-b", "32", scratch.getFullPathName() });
        juce::MemoryBlock bytes;
        EXPECT_TRUE (scratch.loadFileAsData (bytes));
        return bytes;
    }

    /** The metadata as sndfile-info reports it, in comparable lines. Chunk
        sizes and the file's name are left out: they may change with the edit
        without anything being lost.
    */
    struct SndfileMetadata
    {
        juce::StringArray bext;     // the broadcast extension (--broadcast)
        juce::StringArray cue;      // the cue points
        juce::StringArray info;     // the LIST/INFO texts, sorted: their order carries nothing
        juce::StringArray adtl;     // labels and notes, as far as libsndfile reads them
        juce::StringArray smpl;     // the sampler chunk
    };

    SndfileMetadata metadataBySndfile (const juce::File& file)
    {
        SndfileMetadata found;
        bool ok = false;

        for (auto line : juce::StringArray::fromLines (runTool ({ "sndfile-info", "--broadcast", file.getFullPathName() }, ok)))
        {
            line = line.trim();

            if (ok && line.isNotEmpty() && ! line.startsWith ("File ") && ! line.containsOnly ("=-"))
                found.bext.add (line);
        }

        juce::String chunk, list;

        for (const auto& line : juce::StringArray::fromLines (runTool ({ "sndfile-info", file.getFullPathName() })))
        {
            if (line.startsWith ("---"))
                break;

            if (! line.startsWithChar (' '))
            {
                chunk = line.upToFirstOccurrenceOf (":", false, false).trim();
                continue;
            }

            const auto text = line.trim().replace ("  ", " ").replace ("  ", " ");

            if (chunk == "cue" && text.startsWith ("Cue ID"))
                found.cue.add (text);
            else if (chunk == "LIST" && (text == "INFO" || text == "adtl"))
                list = text;
            else if (chunk == "LIST" && list == "INFO")
                found.info.add (text);
            else if (chunk == "LIST" && list == "adtl" && (text.startsWith ("labl") || text.startsWith ("note")))
                found.adtl.add (text);
            else if (chunk == "smpl" && ! text.startsWith ("Period"))
                found.smpl.add (text);
        }

        found.info.sort (false);
        return found;
    }

    // The cue labels, notes and regions as the program's reader finds them.
    juce::StringArray cueTextsByOurReader (juce::AudioFormatManager& formats, const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::StringArray texts;

        if (reader == nullptr)
            return texts;

        for (const auto& key : reader->metadataValues.getAllKeys())
            if (key.startsWith ("CueLabel") || key.startsWith ("CueNote") || key.startsWith ("CueRegion") || key.startsWith ("NumCue"))
                texts.add (key + "=" + reader->metadataValues[key]);

        texts.sort (false);
        return texts;
    }

    /** A corpus recording and what it is kept for. */
    struct RoundTripCase
    {
        const char* file;           // in the corpus folder
        const char* savedExtension; // of the new name
        const char* carries;
    };

    void PrintTo (const RoundTripCase& roundTripCase, std::ostream* os)
    {
        *os << roundTripCase.file;
    }

    class DocumentRoundTripTest : public DocumentSaveTest,
                                  public testing::WithParamInterface<RoundTripCase>
    {
    };

    // Load, delete a middle range, Save As a new name: sox reads exactly the
    // original's samples without that range, at the same bit depth, and
    // sndfile-info reports the same metadata as for the original.
    TEST_P (DocumentRoundTripTest, SavedCopyHasTheSamplesAndTheMetadata)
    {
        WAVEBAY_SKIP_WITHOUT_DISPLAY();

        const auto shared = wavebay::test::sharedFolder();

        if (! shared.getChildFile ("corpus").isDirectory())
            GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: this round trip reads its recordings";

        for (const auto* tool : { "sox", "soxi", "sndfile-info" })
            if (! toolAvailable (tool))
                GTEST_SKIP() << "needs the tool '" << tool << "' on the PATH (the README's test command installs sox and sndfile-programs)";

        if (juce::File ("/usr/bin/zenity").exists() || juce::File ("/usr/bin/kdialog").exists())
            GTEST_SKIP() << "a desktop file picker (zenity or kdialog) is installed; this test drives the program's own chooser";

        const auto& param = GetParam();
        const auto original = shared.getChildFile ("corpus").getChildFile (param.file);
        ASSERT_TRUE (original.existsAsFile()) << original.getFullPathName();
        const auto originalBytes = bytesOf (original);

        install (*document, original);
        const auto length = document->getTotalLength();
        const auto channels = document->getFormat().numChannels;
        const WaveRange64 removed { length / 3, length / 2 };
        ASSERT_TRUE (run ([this, removed] { return document->doDelete (removed); }));

        const auto target = folder.getChildFile ("saved").getChildFile (juce::String ("edited") + param.savedExtension);
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        const auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                                     [&target] { EXPECT_TRUE (answerSaveChooser (target)); });
        ASSERT_EQ (result, std::optional<SaveResult> (WaveCutListDocument::savedOk));
        EXPECT_TRUE (alerts.empty()) << alerts.front();

        // The samples, bit for bit.
        auto expected = samplesBySox (original, folder.getChildFile ("original.raw"));
        const auto frameBytes = (size_t) channels * 4;
        ASSERT_EQ (expected.getSize(), (size_t) length * frameBytes);
        expected.removeSection ((size_t) removed.start * frameBytes, (size_t) removed.getLength() * frameBytes);
        const auto saved = samplesBySox (target, folder.getChildFile ("saved.raw"));
        ASSERT_EQ (saved.getSize(), expected.getSize());
        if (saved != expected)
        {
            const auto* a = static_cast<const float*> (saved.getData());
            const auto* b = static_cast<const float*> (expected.getData());
            size_t first = 0;

            while (a[first] == b[first])
                ++first;

            ADD_FAILURE() << "the saved samples differ from the original's first at frame " << first / (size_t) channels
                          << " channel " << first % (size_t) channels << ": " << a[first] << " instead of " << b[first]
                          << " (the deleted range was [" << removed.start << ", " << removed.end << "))";
        }

        // The same depth and encoding, the same rate and channels.
        for (const auto* option : { "-b", "-e", "-r", "-c" })
            EXPECT_EQ (runTool ({ "soxi", option, target.getFullPathName() }), runTool ({ "soxi", option, original.getFullPathName() })) << option;

        // The same metadata, as libsndfile reads it. libsndfile shows the
        // associated-data list only up to its first sub-chunk it does not
        // know, so the saved file must show at least the original's labels;
        // the program's own reader compares them all. Our writer always adds
        // a sampler chunk, which matters only where the original had one.
        const auto before = metadataBySndfile (original);
        const auto after = metadataBySndfile (target);
        std::cout << "    " << param.file << " (" << param.carries << "): " << before.bext.size() << " bext, "
                  << before.cue.size() << " cue, " << before.info.size() << " INFO, " << before.adtl.size() << " label and "
                  << before.smpl.size() << " smpl lines compared\n";
        EXPECT_EQ (after.bext.joinIntoString ("\n"), before.bext.joinIntoString ("\n"));
        EXPECT_EQ (after.cue.joinIntoString ("\n"), before.cue.joinIntoString ("\n"));
        EXPECT_EQ (after.info.joinIntoString ("\n"), before.info.joinIntoString ("\n"));

        for (const auto& label : before.adtl)
        {
            EXPECT_TRUE (after.adtl.contains (label)) << label;
        }

        if (! before.smpl.isEmpty())
        {
            EXPECT_EQ (after.smpl.joinIntoString ("\n"), before.smpl.joinIntoString ("\n"));
        }

        EXPECT_EQ (cueTextsByOurReader (globals.formatManager, target).joinIntoString ("\n"),
                   cueTextsByOurReader (globals.formatManager, original).joinIntoString ("\n"));

        // The original was only read.
        EXPECT_TRUE (bytesOf (original) == originalBytes);
    }

    INSTANTIATE_TEST_SUITE_P (
        Corpus, DocumentRoundTripTest,
        testing::Values (
            RoundTripCase { "generated/bwf_bext_info_s16_stereo_44k1_sndfile.wav", ".wav", "bext and INFO" },
            RoundTripCase { "external/go-audio-wav/flloop.wav", ".wav", "cue points with labels, smpl and INFO" },
            RoundTripCase { "generated/wav_cue_smpl_s16_mono_48k_sndfile.wav", ".wav", "cue points and smpl" },
            RoundTripCase { "external/wavinfo/izotoperx_cues_test.wav", ".wav", "float samples, cue points with labels" },
            RoundTripCase { "generated/bwf_bext_s24_stereo_48k_ffmpeg.wav", ".wav", "24-bit extensible with bext" },
            RoundTripCase { "generated/rf64_bext_s16_stereo_48k_ffmpeg_always.wav", ".wav", "RF64 with bext" },
            RoundTripCase { "generated/flac_24_stereo_96k.flac", ".flac", "24-bit FLAC" }),
        [] (const testing::TestParamInfo<RoundTripCase>& testInfo)
        {
            return nameOf (juce::File (testInfo.param.file).getFileNameWithoutExtension().toRawUTF8());
        });
}
