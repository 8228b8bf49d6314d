/*
 * Presents a set of mono WAV files as one multichannel reader, one file per channel. The
 * constructor opens each file in order and stops at the first that fails to open or is not mono.
 * create returns null unless every file gave a reader. Format properties come from the first file,
 * and each channel's read goes to that channel's own reader.
 */
#include "formats/MultiMonoWavAudioFormatReader.h"

#include "formats/WavAudioFormat.h"
#include "formats/WavChunks.h"

std::unique_ptr<MultiMonoWavAudioFormatReader> MultiMonoWavAudioFormatReader::create (const juce::Array<juce::File>& files)
{
    std::unique_ptr<MultiMonoWavAudioFormatReader> reader (new MultiMonoWavAudioFormatReader (files));

    if (! reader->valid)
        return nullptr;

    return reader;
}

MultiMonoWavAudioFormatReader::MultiMonoWavAudioFormatReader (const juce::Array<juce::File>& filesOfSet)
    : juce::AudioFormatReader (nullptr, formatName),
      files (filesOfSet)
{
    juce::mod::WavAudioFormat wav;

    for (const auto& file : files)
    {
        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (! stream->openedOk())
            break;

        std::unique_ptr<juce::AudioFormatReader> mono (wav.createReaderFor (stream.release(), true));

        if (mono == nullptr || mono->numChannels != 1)
            break;

        readers.add (mono.release());
    }

    if (auto* first = readers.getFirst())
    {
        // Rate, bit depth, length and float flag come from the first file alone.
        sampleRate = first->sampleRate;
        bitsPerSample = first->bitsPerSample;
        lengthInSamples = first->lengthInSamples;
        usesFloatingPointData = first->usesFloatingPointData;
        metadataValues = first->metadataValues;

        // Each further file's own chunks, so that a rewritten set keeps them.
        for (int i = 1; i < readers.size(); ++i)
        {
            // Member i's chunks are stored under memberKey(i), counting from 1, since the first
            // file's chunks are already in metadataValues.
            const auto memberChunks = readers.getUnchecked (i)->metadataValues.getValue (juce::mod::WavChunks::Keys::chunks, {});

            if (memberChunks.isNotEmpty())
                metadataValues.set (juce::mod::WavChunks::memberKey (i), memberChunks);
        }
        numChannels = (unsigned int) readers.size();
    }

    // Three files whose second is stereo leave one reader, so the set is invalid.
    valid = ! readers.isEmpty() && readers.size() == files.size();
}

MultiMonoWavAudioFormatReader::~MultiMonoWavAudioFormatReader() = default;

bool MultiMonoWavAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                                 juce::int64 startSampleInFile, int numSamples)
{
    const auto channels = juce::jmin (numDestChannels, readers.size());

    for (int i = 0; i < channels; ++i)
    {
        if (destChannels[i] == nullptr)
            continue;

        // Each member reader gets a one-channel array pointing at this channel's buffer. The first
        // failing read fails the whole call.
        int* const single[] { destChannels[i] };

        if (! readers.getUnchecked (i)->readSamples (single, 1, startOffsetInDestBuffer, startSampleInFile, numSamples))
            return false;
    }

    // Channels beyond the set read as silence.
    for (int i = channels; i < numDestChannels; ++i)
        if (destChannels[i] != nullptr)
            juce::zeromem (destChannels[i] + startOffsetInDestBuffer, sizeof (int) * (size_t) juce::jmax (0, numSamples));

    return true;
}
