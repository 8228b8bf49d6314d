/*
 * Describes the program's WAV format to JUCE and builds its readers and writers. It lists the
 * rates, depths and layouts it accepts, maps a channel count to the layout it writes, and picks a
 * bit depth for a source. createReaderFor hands an Ogg Vorbis stream in a WAV wrapper to JUCE's
 * Ogg reader and refuses unreadable files. The memory-mapped path parses the header with the
 * stream reader, then maps the file.
 */
#include "formats/WavAudioFormat.h"

#include "formats/MemoryMappedWavReader.h"
#include "formats/WavAudioFormatReader.h"
#include "formats/WavAudioFormatWriter.h"

namespace juce::mod
{

const char* const WavAudioFormat::formatName = "WAV file";

WavAudioFormat::WavAudioFormat()
    : AudioFormat (formatName, ".wav .bwf .rf64")
{
}

WavAudioFormat::~WavAudioFormat() = default;

Array<int> WavAudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
}

Array<int> WavAudioFormat::getPossibleBitDepths()   { return { 8, 16, 24, 32 }; }
bool WavAudioFormat::canDoStereo()                   { return true; }
bool WavAudioFormat::canDoMono()                     { return true; }

bool WavAudioFormat::isChannelLayoutSupported (const AudioChannelSet& channelSet)
{
    if (channelSet.isDiscreteLayout())
        return true;

    // Apart from discrete sets, a layout passes only when every channel type lies between left and
    // topRearRight in JUCE's enumeration.
    for (auto type : channelSet.getChannelTypes())
        if (type < AudioChannelSet::left || type > AudioChannelSet::topRearRight)
            return false;

    return true;
}

int WavAudioFormat::bitDepthHolding (const AudioFormatReader& source)
{
    if (source.usesFloatingPointData)
        return 32;

    // Example: a 20-bit source gives 24, a 12-bit one gives 16, and anything over 24 bits gives
    // 32.
    for (const auto depth : { 8, 16, 24 })
        if ((int) source.bitsPerSample <= depth)
            return depth;

    return 32;
}

AudioChannelSet WavAudioFormat::canonicalChannelSet (int numChannels)
{
    switch (numChannels)
    {
        case 1:  return AudioChannelSet::mono();
        case 2:  return AudioChannelSet::stereo();
        case 3:  return AudioChannelSet::createLCR();
        case 4:  return AudioChannelSet::quadraphonic();
        case 5:  return AudioChannelSet::create5point0();
        case 6:  return AudioChannelSet::create5point1();
        // JUCE's own canonical 7.0 and 7.1 use channel types a WAV mask cannot
        // express; the SDDS layouts can.
        case 7:  return AudioChannelSet::create7point0SDDS();
        case 8:  return AudioChannelSet::create7point1SDDS();
        // Counts above 8 become discrete channels; a negative count gives an empty set.
        default: return AudioChannelSet::discreteChannels (jmax (0, numChannels));
    }
}

AudioFormatReader* WavAudioFormat::createReaderFor (InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    // The start is kept so that the Ogg reader sees the stream from where the WAV reader began.
    const auto start = sourceStream->getPosition();
    auto reader = std::make_unique<WavAudioFormatReader> (sourceStream);

    // Nulling the WAV reader's input keeps its destructor from deleting the stream that the Ogg
    // reader is then given.
    if (reader->isWrappedOggVorbis)
    {
        // An Ogg Vorbis stream in a WAV wrapper goes to the Ogg reader, on the same stream.
        reader->input = nullptr;
        sourceStream->setPosition (start);
        OggVorbisAudioFormat ogg;

        if (auto* oggReader = ogg.createReaderFor (sourceStream, deleteStreamIfOpeningFails))
            return oggReader;

        return nullptr;
    }

    if (reader->isReadable())
        return reader.release();

    // Detaching leaves the stream with the caller; otherwise the reader's destructor deletes it
    // along with the reader.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

MemoryMappedAudioFormatReader* WavAudioFormat::createMemoryMappedReader (const File& file)
{
    return createMemoryMappedReader (file.createInputStream().release());
}

MemoryMappedAudioFormatReader* WavAudioFormat::createMemoryMappedReader (FileInputStream* fin)
{
    if (fin == nullptr)
        return nullptr;

    // The file is taken from the stream first, since the stream does not outlive the header
    // reader.
    const auto file = fin->getFile();
    WavAudioFormatReader header (fin); // owns and deletes the stream

    // A header with no whole frame of sample data is refused as well as an unreadable one.
    if (! header.isReadable() || header.lengthInSamples <= 0)
        return nullptr;

    return new MemoryMappedWavReader (file, header);
}

AudioFormatWriter* WavAudioFormat::createWriterFor (OutputStream* streamToWriteTo, double sampleRateToUse,
                                                    unsigned int numberOfChannels, int bitsPerSample,
                                                    const StringPairArray& metadataValues, int qualityOptionIndex)
{
    return createWriterFor (streamToWriteTo, sampleRateToUse, canonicalChannelSet ((int) numberOfChannels),
                            bitsPerSample, metadataValues, qualityOptionIndex);
}

AudioFormatWriter* WavAudioFormat::createWriterFor (OutputStream* streamToWriteTo, double sampleRateToUse,
                                                    const AudioChannelSet& channelLayout, int bitsPerSample,
                                                    const StringPairArray& metadataValues, int qualityOptionIndex)
{
    // A WAV format chunk stores the channel count in 16 bits, hence the 0xffff bound.
    if (streamToWriteTo == nullptr
        || ! getPossibleBitDepths().contains (bitsPerSample)
        || channelLayout.size() <= 0
        || channelLayout.size() > 0xffff
        || ! isChannelLayoutSupported (channelLayout))
        return nullptr;

    return new WavAudioFormatWriter (streamToWriteTo, sampleRateToUse, channelLayout, (unsigned int) bitsPerSample,
                                     metadataValues, qualityOptionIndex == 1);
}

} // namespace juce::mod
