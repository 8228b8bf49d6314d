#pragma once

// The fixture of the document tests: a document over real files in a test's
// folder, with its own temporary folder, answered through the scripted user
// interface, and the helpers that read it back.

#include "edit/WaveCutListDocumentImpl.h"
#include "edit/WaveCutListReaderImpl.h"
#include "edit/WaveSourceFileImpl.h"

#include "app/AppServices.h"
#include "formats/AppAudioFormats.h"
#include "formats/WavAudioFormat.h"
#include "formats/WavMetadata.h"

#include "EditTestFiles.h"

#include "support/ScriptedUIBehaviour.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wavebay::document_test
{
    using juce::int64;
    using wavebay::edit_test::bytesOf;
    using wavebay::edit_test::writeFloatWav;
    using wavebay::test::pumpFor;
    using wavebay::test::pumpUntil;
    using wavebay::test::ScopedEnvironmentVariable;
    using wavebay::test::TemporaryFolder;

    namespace Keys = juce::mod::WavMetadata::Keys;

    inline constexpr int recordingLength = 1000;

    // Frame i of channel c of a recording made with a mark: a value that
    // tells the frame, the channel and the recording apart, exactly in float.
    inline float markedSample (int mark, int channel, int64 frame)
    {
        return (float) (mark * 2048 + (int) frame + 1) / 65536.0f * (channel == 0 ? 1.0f : -1.0f);
    }

    // Every frame of a cut list, read through the program's cut-list reader, per channel.
    inline std::vector<std::vector<float>> readFrames (const WaveCutList& list, int channels)
    {
        WaveCutListReaderImpl reader;
        reader.setCutList (list);
        const auto length = (int) reader.getTotalLength();
        juce::AudioBuffer<float> buffer (channels, juce::jmax (1, length));
        buffer.clear();

        if (length > 0)
        {
            EXPECT_TRUE (reader.read (buffer.getArrayOfWritePointers(), channels, length));
        }

        std::vector<std::vector<float>> frames ((size_t) channels);

        for (int c = 0; c < channels; ++c)
            frames[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);

        return frames;
    }

    // The frames of the original recording [0, length), the plain model of a cut list.
    inline std::vector<int64> wholeModel (int64 length = recordingLength)
    {
        std::vector<int64> model;

        for (int64 i = 0; i < length; ++i)
            model.push_back (i);

        return model;
    }

    inline std::vector<int64> removedFrom (std::vector<int64> model, WaveRange64 range)
    {
        model.erase (model.begin() + range.start, model.begin() + range.end);
        return model;
    }

    inline std::vector<int64> insertedInto (std::vector<int64> model, int64 position, const std::vector<int64>& inserted)
    {
        model.insert (model.begin() + position, inserted.begin(), inserted.end());
        return model;
    }

    // A test name from a scenario text: letters and digits, the rest as underscores.
    inline std::string nameOf (const char* text)
    {
        std::string name (text);

        for (auto& character : name)
            if (! juce::CharacterFunctions::isLetterOrDigit (character))
                character = '_';

        return name;
    }

    inline std::string kindName (WaveCutListChange kind)
    {
        switch (kind)
        {
            case WaveCutListChange::whole:      return "whole";
            case WaveCutListChange::inserted:   return "inserted";
            case WaveCutListChange::removed:    return "removed";
            case WaveCutListChange::replaced:   return "replaced";
        }

        return "?";
    }

    /** Writes every call it gets into a shared log as text. */
    struct LoggingListener final : public WaveCutListDocument::Listener
    {
        LoggingListener (std::vector<std::string>& logToUse, std::string nameToUse)
            : log (logToUse), name (std::move (nameToUse)) {}

        void audioFilesChanged (WaveCutListDocument& document) override
        {
            log.push_back (name + ":files");

            if (removeSelfOnCall)
                document.removeListener (this);
        }

        void sourceFileReplaced (WaveCutListDocument&, const WaveSourceFile::Ptr& oldSource,
                                 const WaveSourceFile::Ptr& newSource) override
        {
            EXPECT_NE (oldSource, nullptr);
            ASSERT_NE (newSource, nullptr);
            EXPECT_FALSE (oldSource->isTemporary());
            EXPECT_TRUE (newSource->isTemporary());
            log.push_back (name + ":replaced-source");
        }

        void cutListChanged (WaveCutListDocument& document, WaveCutListChange kind, const WaveRange64& range) override
        {
            log.push_back (name + ":" + kindName (kind) + ":" + std::to_string (range.start) + "-" + std::to_string (range.end));

            if (removeSelfOnCall)
                document.removeListener (this);
        }

        std::vector<std::string>& log;
        std::string name;
        bool removeSelfOnCall = false;
    };

    /** Logs the metadata node's calls. */
    struct MetadataLog final : public MetadataNode::Listener
    {
        void metadataChanged (MetadataNode&, const juce::String& key) override { keys.add (key); }
        juce::StringArray keys;
    };

    //==============================================================================
    /** A document over real files in the test's folder, with its own temporary folder. */
    class DocumentTest : public testing::Test
    {
    protected:
        DocumentTest()
        {
            registerAppAudioFormats (services.formatManager);
            folder.getChildFile ("tmp").createDirectory();
            document = makeDocument();
            document->addListener (&listener);
        }

        ~DocumentTest() override
        {
            // Questions and choosers left open are closed, as their Cancel
            // would; jobs still running end before their files go.
            ui.dismissAll();
            EXPECT_TRUE (pumpUntil ([this] { return ui.getNumRunningJobs() == 0; }, 30000));

            if (document != nullptr)
                document->removeListener (&listener);

            document.reset();
        }

        std::unique_ptr<WaveCutListDocumentImpl> makeDocument()
        {
            return std::make_unique<WaveCutListDocumentImpl> (services, ui);
        }

        // A marked float recording in the test's folder.
        juce::File writeRecording (const juce::String& name, int mark = 0, int channels = 2,
                                   int frames = recordingLength, double rate = 48000.0,
                                   const juce::StringPairArray& metadata = {})
        {
            const auto file = folder.getChildFile (name);
            writeFloatWav (file, channels, frames, [mark] (int c, int i) { return markedSample (mark, c, i); }, rate, metadata);
            return file;
        }

        // Loads the files into the document, discarding unsaved changes when asked about them.
        bool install (WaveCutListDocumentImpl& doc, const juce::Array<juce::File>& filesToLoad)
        {
            std::optional<bool> loaded;
            doc.loadAudioFilesAsync (filesToLoad, [&loaded] (bool ok) { loaded = ok; });

            if (! loaded.has_value() && ui.press ("File has been changed", "Discard changes"))
                pumpUntil ([&loaded] { return loaded.has_value(); });

            EXPECT_TRUE (loaded.has_value());
            return loaded.value_or (false);
        }

        void install (WaveCutListDocumentImpl& doc, const juce::File& file)
        {
            ASSERT_TRUE (install (doc, juce::Array<juce::File> { file }));
        }

        // Waits for the "Save as" chooser and answers it with the file, or
        // with its Cancel for an invalid file; false when it did not open.
        bool answerSaveChooser (const juce::File& file)
        {
            if (! pumpUntil ([this] { return ui.isChoosing(); }, 10000))
                return false;

            EXPECT_EQ (ui.lastSaveTarget->title, "Save as");
            return ui.chooseFile (file);
        }

        // Starts an edit and runs the message loop until it has ended.
        bool run (WaveCutListDocumentImpl& doc, const std::function<bool()>& edit)
        {
            const auto accepted = edit();
            EXPECT_TRUE (pumpUntil ([&doc] { return ! doc.isEditPending(); }));
            return accepted;
        }

        bool run (const std::function<bool()>& edit) { return run (*document, edit); }

        // Every frame of the document equals the model's frames of the recording with this mark.
        void expectFrames (const WaveCutListDocumentImpl& doc, const std::vector<int64>& model, int mark = 0)
        {
            const auto channels = doc.getFormat().numChannels;
            ASSERT_EQ (doc.getTotalLength(), (int64) model.size());
            const auto frames = readFrames (doc.getCutList(), channels);

            for (int c = 0; c < channels; ++c)
                for (size_t i = 0; i < model.size(); ++i)
                    ASSERT_EQ (frames[(size_t) c][i], markedSample (mark, c, model[i])) << "channel " << c << " frame " << i;
        }

        void expectFrames (const std::vector<int64>& model) { expectFrames (*document, model); }

        int numTempFiles() const
        {
            return folder.getChildFile ("tmp").findChildFiles (juce::File::findFiles, true, "*").size();
        }

        TemporaryFolder folder;
        ScopedEnvironmentVariable tmpdir { "TMPDIR", folder.getChildFile ("tmp").getFullPathName() };
        AppServices services { folder.getChildFile ("settings.xml") };
        wavebay::test::ScriptedUIBehaviour ui;
        std::vector<std::string> log;
        LoggingListener listener { log, "doc" };
        std::unique_ptr<WaveCutListDocumentImpl> document;
    };

    using SaveResult = WaveCutListDocument::SaveResult;

    // A save's outcome as text, or "none" when it never came.
    inline std::string resultName (std::optional<SaveResult> result)
    {
        if (! result.has_value())
            return "none";

        switch (*result)
        {
            case WaveCutListDocument::savedOk:              return "savedOk";
            case WaveCutListDocument::userCancelledSave:    return "userCancelledSave";
            case WaveCutListDocument::failedToWriteToFile:  return "failedToWriteToFile";
        }

        return "?";
    }

    //==============================================================================
    /** Starts a save operation of the document, lets answer play the user's
        part, and returns the result once the message loop has delivered it and
        the document's jobs have ended (or none when it never came in time).
    */
    inline std::optional<SaveResult> waitForSave (const WaveCutListDocumentImpl& document,
                                                  const std::function<void (std::function<void (SaveResult)>)>& start,
                                                  const std::function<void()>& answer, int timeoutMs)
    {
        auto result = std::make_shared<std::optional<SaveResult>>();
        start ([result] (SaveResult r) { *result = r; });

        if (answer != nullptr)
            answer();

        pumpUntil ([result, &document] { return result->has_value() && ! document.isEditPending(); }, timeoutMs);
        return *result;
    }

    //==============================================================================
    /** The document fixture with the helpers of the load and save tests. */
    class DocumentSaveTest : public DocumentTest
    {
    protected:
        std::optional<SaveResult> waitFor (const std::function<void (std::function<void (SaveResult)>)>& start,
                                           const std::function<void()>& answer = nullptr)
        {
            return waitForSave (*document, start, answer, 30000);
        }

        // Deletes the frames [100, 200) and waits for the edit.
        void deleteSomeFrames()
        {
            ASSERT_TRUE (run ([this] { return document->doDelete ({ 100, 200 }); }));
            ASSERT_TRUE (document->hasChangedSinceSaved());
        }

        // The frames of the files, read back through a fresh source.
        std::vector<std::vector<float>> framesOf (const juce::Array<juce::File>& files)
        {
            WaveSourceFile::Ptr source (new WaveSourceFileImpl (services.formatManager, files, false));
            EXPECT_NE (source->getReader(), nullptr);

            if (source->getReader() == nullptr)
                return {};

            return readFrames (WaveCutList::ofWholeSource (source), source->getFormat().numChannels);
        }

        void expectFileFrames (const juce::Array<juce::File>& files, const std::vector<int64>& model, int mark = 0)
        {
            const auto frames = framesOf (files);

            for (size_t c = 0; c < frames.size(); ++c)
            {
                ASSERT_EQ (frames[c].size(), model.size());

                for (size_t i = 0; i < model.size(); ++i)
                    ASSERT_EQ (frames[c][i], markedSample (mark, (int) c, model[i])) << "channel " << c << " frame " << i;
            }
        }

        // Mono members take_TR1.wav ... of a set, each with its own mark.
        juce::Array<juce::File> writeSet (int members, const juce::String& prefix = "take_TR")
        {
            juce::Array<juce::File> set;

            for (int i = 1; i <= members; ++i)
                set.add (writeRecording (prefix + juce::String (i) + ".wav", i, 1));

            return set;
        }
    };
}
