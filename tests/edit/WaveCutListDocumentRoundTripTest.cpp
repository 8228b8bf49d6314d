// Real recordings of the shared corpus, loaded, edited and saved under a new
// name by the document, then read back by independent tools: sox for the
// samples, libsndfile's sndfile-info for the metadata.

#include "DocumentFixture.h"

#include "formats/MultiMonoNames.h"

#include <iostream>

namespace
{
    using namespace wavebay::document_test;

    // What a tool printed; a tool that fails fails the test.
    juce::String outputOf (const juce::StringArray& arguments)
    {
        const auto result = wavebay::test::runTool (arguments);
        EXPECT_TRUE (result.succeeded()) << arguments.joinIntoString (" ") << "\n" << result.output;
        return result.output;
    }

    // Every sample as a 32-bit float, interleaved, as sox decodes it (exact for
    // integer samples of up to 24 bits and for 32-bit floats).
    juce::MemoryBlock samplesBySox (const juce::File& file, const juce::File& scratch)
    {
        outputOf ({ "sox", "-D", file.getFullPathName(), "-t", "raw", "-e", "floating-point", "-b", "32", scratch.getFullPathName() });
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
        // Without broadcast information sndfile-info fails: that is no bext.
        const auto broadcast = wavebay::test::runTool ({ "sndfile-info", "--broadcast", file.getFullPathName() });

        for (auto line : juce::StringArray::fromLines (broadcast.output))
        {
            line = line.trim();

            if (broadcast.succeeded() && line.isNotEmpty() && ! line.startsWith ("File ") && ! line.containsOnly ("=-"))
                found.bext.add (line);
        }

        juce::String chunk, list;

        for (const auto& line : juce::StringArray::fromLines (outputOf ({ "sndfile-info", file.getFullPathName() })))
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
        const char* file;           // in the corpus folder; the members of a set joined by "|"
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
        const auto shared = wavebay::test::sharedFolder();

        if (! shared.getChildFile ("corpus").isDirectory())
            GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: this round trip reads its recordings";

        for (const auto* tool : { "sox", "soxi", "sndfile-info" })
        {
            WAVEBAY_SKIP_WITHOUT_TOOL (tool);
        }

        const auto& param = GetParam();
        juce::Array<juce::File> originals;
        std::vector<juce::MemoryBlock> originalBytes;

        for (const auto& name : juce::StringArray::fromTokens (param.file, "|", {}))
        {
            originals.add (shared.getChildFile ("corpus").getChildFile (name));
            ASSERT_TRUE (originals.getLast().existsAsFile()) << originals.getLast().getFullPathName();
            originalBytes.push_back (bytesOf (originals.getLast()));
        }

        ASSERT_TRUE (install (*document, originals));
        const auto length = document->getTotalLength();
        const WaveRange64 removed { length / 3, length / 2 };
        ASSERT_TRUE (run ([this, removed] { return document->doDelete (removed); }));

        const auto chosen = folder.getChildFile ("saved").getChildFile (juce::String ("edited") + param.savedExtension);
        ASSERT_TRUE (chosen.getParentDirectory().createDirectory());
        const auto result = waitFor ([this] (auto done) { document->saveAudioFilesAsAsync (done); },
                                     [this, &chosen] { EXPECT_TRUE (answerSaveChooser (chosen)); });
        ASSERT_EQ (result, std::optional<SaveResult> (WaveCutListDocument::savedOk));
        EXPECT_TRUE (ui.shown.empty()) << ui.shown.front();

        // A set's members are named after the chosen file with their track digits.
        const auto targets = document->getAudioFiles();
        ASSERT_EQ (targets.size(), originals.size());

        for (int i = 0; i < originals.size(); ++i)
        {
            juce::String digits;

            if (originals.size() > 1 && matchMultiMonoName (originals[i].getFileName(), nullptr, &digits))
                EXPECT_EQ (targets[i].getFileName(), "edited_" + digits + ".wav");
            else
                EXPECT_EQ (targets[i], chosen);
        }

        for (int i = 0; i < originals.size(); ++i)
        {
            const auto& original = originals.getReference (i);
            const auto& target = targets.getReference (i);
            SCOPED_TRACE (target.getFileName());
            const auto channels = originals.size() > 1 ? 1 : document->getFormat().numChannels;

            // The samples, bit for bit.
            auto expected = samplesBySox (original, folder.getChildFile ("original.raw"));
            const auto frameBytes = (size_t) channels * 4;
            ASSERT_EQ (expected.getSize(), (size_t) length * frameBytes);
            expected.removeSection ((size_t) removed.start * frameBytes, (size_t) removed.getLength() * frameBytes);
            const auto saved = samplesBySox (target, folder.getChildFile ("saved.raw"));
            ASSERT_EQ (saved.getSize(), expected.getSize());

            if (saved != expected)
            {
                const auto* x = static_cast<const float*> (saved.getData());
                const auto* y = static_cast<const float*> (expected.getData());
                size_t first = 0;

                while (x[first] == y[first])
                    ++first;

                ADD_FAILURE() << "the saved samples differ from the original's first at frame " << first / (size_t) channels
                              << " channel " << first % (size_t) channels << ": " << x[first] << " instead of " << y[first]
                              << " (the deleted range was [" << removed.start << ", " << removed.end << "))";
            }

            // The same depth and encoding, the same rate and channels.
            for (const auto* option : { "-b", "-e", "-r", "-c" })
                EXPECT_EQ (outputOf ({ "soxi", option, target.getFullPathName() }), outputOf ({ "soxi", option, original.getFullPathName() })) << option;

            // The original was only read.
            EXPECT_TRUE (bytesOf (original) == originalBytes[(size_t) i]);
        }

        // The same metadata, as libsndfile reads it. libsndfile shows the
        // associated-data list only up to its first sub-chunk it does not
        // know, so the saved file must show at least the original's labels;
        // the program's own reader compares them all. Our writer always adds
        // a sampler chunk, which matters only where the original had one.
        // A set carries the metadata of its first member.
        const auto before = metadataBySndfile (originals[0]);
        const auto after = metadataBySndfile (targets[0]);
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

        EXPECT_EQ (cueTextsByOurReader (services.formatManager, targets[0]).joinIntoString ("\n"),
                   cueTextsByOurReader (services.formatManager, originals[0]).joinIntoString ("\n"));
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
            RoundTripCase { "generated/flac_24_stereo_96k.flac", ".flac", "24-bit FLAC" },
            RoundTripCase { "generated/take_TR1.wav|generated/take_TR2.wav|generated/take_TR3.wav|generated/take_TR4.wav",
                            ".wav", "a multi-mono set of four with bext" }),
        [] (const testing::TestParamInfo<RoundTripCase>& testInfo)
        {
            return nameOf (juce::File (juce::String (testInfo.param.file).upToFirstOccurrenceOf ("|", false, false))
                               .getFileNameWithoutExtension().toRawUTF8());
        });

    //==============================================================================
    /** Corpus recordings, one file or the members of a set. */
    struct RecordingCase
    {
        const char* name;
        std::vector<const char*> files;  // in the corpus folder
    };

    void PrintTo (const RecordingCase& recordingCase, std::ostream* os)
    {
        *os << recordingCase.name;
    }

    class DocumentCorpusEditTest : public DocumentSaveTest,
                                   public testing::WithParamInterface<RecordingCase>
    {
    };

    // Every edit on real recordings is one undo step: undo gives back exactly
    // the recording, redo exactly the edit; the listeners hear the kind and the
    // range of each change.
    TEST_P (DocumentCorpusEditTest, EveryEditIsOneUndoStep)
    {
        const auto corpus = wavebay::test::sharedFolder().getChildFile ("corpus");

        if (! corpus.isDirectory())
            GTEST_SKIP() << "the shared corpus (../shared/corpus) is absent: this test edits its recordings";

        juce::Array<juce::File> files;

        for (const auto* name : GetParam().files)
            files.add (corpus.getChildFile (name));

        ASSERT_TRUE (install (*document, files));
        const auto length = document->getTotalLength();
        const auto channels = document->getFormat().numChannels;
        const auto original = readFrames (document->getCutList(), channels);
        const auto timeReference = document->getMetadataNode().getValue (Keys::bwavTimeReference).getLargeIntValue();
        ASSERT_GT (length, 3000);

        const int64 a = length / 4, b = length / 2, n = 1000;
        ASSERT_TRUE (run ([this, a, n] { return document->doCopy ({ a, a + n }); }));
        EXPECT_EQ (log, (std::vector<std::string> { "doc:files", "doc:replaced-source" }));

        struct Edit
        {
            const char* name;
            std::function<bool (WaveCutListDocument&)> edit;
            std::string event;
            int64 lengthAfter;
        };

        const auto range = [] (const char* kind, int64 start, int64 end)
        {
            return std::string ("doc:") + kind + ":" + std::to_string (start) + "-" + std::to_string (end);
        };

        const Edit edits[] = {
            { "paste", [b] (auto& d) { return d.doPaste (b); }, range ("inserted", b, b + n), length + n },
            { "cut", [a, b] (auto& d) { return d.doCut ({ a, b }); }, range ("removed", a, b), length - (b - a) },
            { "delete", [a, b] (auto& d) { return d.doDelete ({ a, b }); }, range ("removed", a, b), length - (b - a) },
            { "pick", [a, b] (auto& d) { return d.doPick ({ a, b }); }, range ("whole", a, b), b - a },
            { "mute", [a, b] (auto& d) { return d.doMute ({ a, b }); }, range ("replaced", a, b), length },
            { "TC trim", [n] (auto& d) { return d.doTcTrim ({ 0, n }); }, range ("removed", 0, n), length - n },
            { "fade in", [a, b] (auto& d) { return d.doFadein ({ a, b }); }, range ("replaced", a, b), length },
            { "fade out", [a, b] (auto& d) { return d.doFadeout ({ a, b }); }, range ("replaced", a, b), length },
            { "normalize", [a, b] (auto& d) { return d.doNormalize ({ a, b }, 0.5f); }, range ("replaced", a, b), length },
        };

        for (const auto& edit : edits)
        {
            SCOPED_TRACE (edit.name);
            log.clear();
            ASSERT_TRUE (run ([this, &edit] { return edit.edit (*document); }));
            EXPECT_TRUE (ui.shown.empty()) << ui.shown.front();
            EXPECT_EQ (log, (std::vector<std::string> { edit.event }));
            ASSERT_EQ (document->getTotalLength(), edit.lengthAfter);
            const auto edited = readFrames (document->getCutList(), channels);

            if (std::string (edit.name) == "mute")
            {
                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ (edited[(size_t) c][(size_t) a], 0.0f);
            }

            if (std::string (edit.name) == "TC trim")
            {
                EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavTimeReference).getLargeIntValue(), timeReference + n);
            }

            if (std::string (edit.name) == "normalize")
            {
                float peak = 0.0f;

                for (int c = 0; c < channels; ++c)
                    for (auto i = a; i < b; ++i)
                        peak = std::max (peak, std::abs (edited[(size_t) c][(size_t) i]));

                EXPECT_NEAR (peak, 0.5f, 1.0e-6f);
            }

            ASSERT_TRUE (document->undo());
            EXPECT_TRUE (readFrames (document->getCutList(), channels) == original) << "undo did not give back the recording";
            EXPECT_EQ (document->getMetadataNode().getValue (Keys::bwavTimeReference).getLargeIntValue(), timeReference);
            EXPECT_FALSE (document->canUndo());

            ASSERT_TRUE (document->redo());
            EXPECT_TRUE (readFrames (document->getCutList(), channels) == edited) << "redo did not give back the edit";
            ASSERT_TRUE (document->undo());
            EXPECT_EQ (log, (std::vector<std::string> { edit.event, range ("whole", 0, length), range ("whole", 0, edit.lengthAfter),
                                                        range ("whole", 0, length) }));
        }
    }

    INSTANTIATE_TEST_SUITE_P (
        Corpus, DocumentCorpusEditTest,
        testing::Values (
            RecordingCase { "WAV with bext and INFO", { "generated/bwf_bext_info_s16_stereo_44k1_sndfile.wav" } },
            RecordingCase { "WAV with cue points and smpl", { "generated/wav_cue_smpl_s16_mono_48k_sndfile.wav" } },
            RecordingCase { "multi-mono set of four", { "generated/take_TR1.wav", "generated/take_TR2.wav",
                                                        "generated/take_TR3.wav", "generated/take_TR4.wav" } },
            RecordingCase { "RF64 with bext", { "generated/rf64_bext_s16_stereo_48k_ffmpeg_always.wav" } },
            RecordingCase { "FLAC", { "generated/flac_24_stereo_96k.flac" } }),
        [] (const testing::TestParamInfo<RecordingCase>& testInfo) { return nameOf (testInfo.param.name); });
}
