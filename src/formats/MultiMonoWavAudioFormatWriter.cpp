/*
 * Splits a multichannel stream into one mono WAV file per channel. create opens each file in order
 * and puts a mono writer from the program's WAV format on it, with that file's share of the
 * metadata. write passes channel i of each block to writer i, and flush passes on to each writer.
 * Destroying the set destroys the writers, which finishes the files.
 */
#include "formats/MultiMonoWavAudioFormatWriter.h"

#include "formats/WavAudioFormat.h"
#include "formats/WavChunks.h"

namespace
{
    // Output buffering per file of the set.
    constexpr size_t streamBufferBytes = 16384;
}

std::unique_ptr<MultiMonoWavAudioFormatWriter> MultiMonoWavAudioFormatWriter::create (const juce::Array<juce::File>& files,
                                                                                      int bitsPerSample,
                                                                                      const juce::StringPairArray& metadata,
                                                                                      double sampleRate)
{
    std::unique_ptr<MultiMonoWavAudioFormatWriter> writer (new MultiMonoWavAudioFormatWriter (files, bitsPerSample, sampleRate));
    juce::mod::WavAudioFormat wav;

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& file = files.getReference (i);
        auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);

        // A failed open, seek or truncate ends the loop instead of skipping the file, because
        // channel i must land in file i.
        if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
            break;

        auto* mono = wav.createWriterFor (stream.get(), sampleRate, juce::AudioChannelSet::mono(), bitsPerSample,
                                      juce::mod::WavChunks::metadataForMember (metadata, i), 0);

        if (mono == nullptr)
            break;

        stream.release(); // now owned by the mono writer
        writer->writers.add (mono);
    }

    // Example: three files where the second is refused leave one writer, so null is returned; an
    // empty file list also gives null.
    writer->valid = ! writer->writers.isEmpty() && writer->writers.size() == files.size();

    if (! writer->valid)
        return nullptr;

    return writer;
}

MultiMonoWavAudioFormatWriter::MultiMonoWavAudioFormatWriter (const juce::Array<juce::File>& filesOfSet, int bits, double rate)
    : juce::AudioFormatWriter (nullptr, formatName, rate, (unsigned int) filesOfSet.size(), (unsigned int) bits),
      files (filesOfSet)
{
    usesFloatingPointData = (bits == 32);
}

MultiMonoWavAudioFormatWriter::~MultiMonoWavAudioFormatWriter()
{
    // Each mono writer finalises its file's header as it goes, last file first.
    for (int i = writers.size(); --i >= 0;)
        writers.remove (i);
}

bool MultiMonoWavAudioFormatWriter::write (const int** samplesToWrite, int numSamples)
{
    bool endOfChannels = false;

    // The flag stays set after the first null, so no entry past it is read from the caller's
    // array.
    for (int i = 0; i < writers.size(); ++i)
    {
        // The channel array ends at its first null entry: later files get silence.
        endOfChannels = endOfChannels || samplesToWrite[i] == nullptr;
        const int* single[] { endOfChannels ? nullptr : samplesToWrite[i], nullptr };

        // The first failure ends the block, and files before it already hold that block.
        if (! writers.getUnchecked (i)->write (single, numSamples))
            return false;
    }

    return true;
}

bool MultiMonoWavAudioFormatWriter::flush()
{
    for (auto* writer : writers)
        if (! writer->flush())
            return false;

    return true;
}
