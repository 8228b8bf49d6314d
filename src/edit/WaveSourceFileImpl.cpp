/*
 * Opens one audio file, or a set of existing mono files as one multichannel recording, behind a
 * single reader, and serves frames with silence outside the recording. The constructor records
 * each file's size; every read checks that no file has since shrunk and fails with cleared buffers
 * if one has. read and readIntegers share readRaw, which fills the buffers with the reader's raw
 * samples; read then turns integer data into floats in place. A temporary source deletes its files
 * when destroyed.
 */
#include "edit/WaveSourceFileImpl.h"

#include "formats/AppAudioFormats.h"
#include "formats/MultiMonoWavAudioFormatReader.h"

#include <algorithm>

namespace
{
    // Integer samples arrive left-justified in 32 bits; full scale becomes 1.0.
    constexpr float integerToFloat = 1.0f / 2147483648.0f;

    void clearFrames (float* const* channels, int numChannels, int offset, int numFrames)
    {
        if (numFrames <= 0)
            return;

        for (int i = 0; i < numChannels; ++i)
            if (channels[i] != nullptr)
                juce::FloatVectorOperations::clear (channels[i] + offset, numFrames);
    }
}

WaveSourceFileImpl::WaveSourceFileImpl (juce::AudioFormatManager& formats, const juce::Array<juce::File>& filesToOpen,
                                        bool isTemporary)
    : temporary (isTemporary)
{
    // Several files are opened as a multi-mono set only if every one exists; a single file is
    // opened by its content.
    if (filesToOpen.size() == 1)
        reader = openAudioFileByContent (formats, filesToOpen.getFirst());
    else if (filesToOpen.size() > 1 && std::all_of (filesToOpen.begin(), filesToOpen.end(), [] (const juce::File& f) { return f.existsAsFile(); }))
        reader = MultiMonoWavAudioFormatReader::create (filesToOpen);

    // A reader without channels counts as failed; files then stays empty, so duplicate returns
    // null and the destructor deletes nothing.
    if (reader == nullptr || reader->numChannels == 0)
    {
        reader.reset();
        return;
    }

    files = filesToOpen;

    for (const auto& file : files)
        openedSizes.add (file.getSize());

    format.sampleRate = reader->sampleRate;
    format.numChannels = (int) reader->numChannels;
    // Only 32-bit integer data sets this; readIntegers accepts any non-float reader.
    integer32 = reader->bitsPerSample == 32 && ! reader->usesFloatingPointData;
}

WaveSourceFileImpl::~WaveSourceFileImpl()
{
    // Close the files before they go, so that no platform keeps them alive.
    reader.reset();

    if (temporary)
        for (const auto& file : files)
            if (file.existsAsFile())
                file.deleteFile();
}

juce::int64 WaveSourceFileImpl::getLengthInSamples() const
{
    return reader != nullptr ? reader->lengthInSamples : 0;
}

bool WaveSourceFileImpl::filesStillHoldTheirData() const
{
    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getSize() < openedSizes[i]) // a missing file has size 0
            return false;

    return true;
}

bool WaveSourceFileImpl::read (float* const* destChannels, int numChannels, juce::int64 startSample, int numSamples)
{
    if (! readRaw (destChannels, numChannels, startSample, numSamples))
        return false;

    // The reader filled the float buffers with integers, or with floats, as it delivers them.
    if (! reader->usesFloatingPointData)
        for (int i = 0; i < numChannels; ++i)
            if (destChannels[i] != nullptr)
                juce::FloatVectorOperations::convertFixedToFloat (destChannels[i], reinterpret_cast<const int*> (destChannels[i]),
                                                                  integerToFloat, numSamples);

    return true;
}

bool WaveSourceFileImpl::readIntegers (int* const* destChannels, int numChannels, juce::int64 startSample, int numSamples)
{
    if (reader == nullptr || reader->usesFloatingPointData)
        return false;

    return readRaw (reinterpret_cast<float* const*> (destChannels), numChannels, startSample, numSamples);
}

bool WaveSourceFileImpl::readRaw (float* const* destChannels, int numChannels, juce::int64 startSample, int numSamples)
{
    // Refused calls leave the buffers as they are.
    if (reader == nullptr || destChannels == nullptr || numChannels != format.numChannels || numSamples < 0)
        return false;

    if (numSamples == 0)
        return true;

    const auto length = reader->lengthInSamples;
    const auto end = startSample + numSamples;

    // Frames before the recording and past its end are silence (zero bits, as integer or float).
    const auto leading = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, -startSample);
    // Example: start -100, 300 frames, length 150 gives leading 100, end 200, trailing 200 - 150 =
    // 50, inside 150. A start past the end, say 200 with 50 frames, gives trailing 50 and inside
    // 0.
    const auto trailing = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - leading, end - juce::jmax (length, startSample));
    const auto inside = numSamples - leading - trailing;

    clearFrames (destChannels, numChannels, 0, leading);
    clearFrames (destChannels, numChannels, leading + inside, trailing);

    if (inside <= 0)
        return true;

    auto* const* asIntegers = reinterpret_cast<int* const*> (destChannels);

    // Samples land at offset leading from frame startSample + leading; the size check catches
    // files cut short while open.
    if (! reader->readSamples (asIntegers, numChannels, leading, startSample + leading, inside)
        || ! filesStillHoldTheirData())
    {
        // Which frames are genuine is unknown now: none of them may pass for the recording.
        clearFrames (destChannels, numChannels, 0, numSamples);
        return false;
    }

    return true;
}

WaveSourceFile::Ptr WaveSourceFileImpl::duplicate (juce::AudioFormatManager& formats) const
{
    if (files.isEmpty())
        return nullptr;

    // The duplicate is never temporary, so releasing it never deletes the files.
    Ptr copy (new WaveSourceFileImpl (formats, files, false));
    return copy->getReader() != nullptr ? copy : nullptr;
}
