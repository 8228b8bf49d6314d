/*
 * Parses a RIFF or RF64 WAVE stream once, at construction, then serves sample reads from it.
 * parseHeader walks the chunks within the declared or actual size and hands the format chunk to
 * parseFormatChunk. It records where the sample data lies and keeps other chunks' bytes, within
 * size bounds, for WavChunks to turn into metadata. A refused format is marked by a zero
 * bytesPerFrame, which isReadable checks. readSamples reads whole frames in blocks, and
 * convertFrames turns them into left-justified ints or float bit patterns, with silence outside
 * the data.
 */
#include "formats/WavAudioFormatReader.h"

#include "formats/WavAudioFormat.h"
#include "formats/WavChunks.h"
#include "formats/WavMetadata.h"

namespace juce::mod
{

namespace
{
    // Packs the four characters with the first in the low byte, so the value equals what readInt
    // returns for those bytes in the file; "RIFF" puts 'R' lowest.
    constexpr uint32 chunkId (const char (&name)[5]) noexcept
    {
        return (uint32) (uint8) name[0] | ((uint32) (uint8) name[1] << 8) | ((uint32) (uint8) name[2] << 16) | ((uint32) (uint8) name[3] << 24);
    }

    // No chunk is read into memory beyond this, whatever its size field says,
    // and no more than the second bound is kept of all a file's chunks.
    constexpr int64 maxMetadataChunkBytes = 64 * 1024 * 1024;
    constexpr int64 maxCarriedBytes = 256 * 1024 * 1024;

    constexpr uint16 tagPcm = 1, tagFloat = 3, tagExtensible = 0xfffe;

    bool isOggVorbisTag (uint16 tag) noexcept
    {
        return tag == 0x674f || tag == 0x6750 || tag == 0x6751 || tag == 0x676f || tag == 0x6770 || tag == 0x6771;
    }

    // Sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE, as stored in the file.
    const uint8 guidPcm[16] { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    const uint8 guidFloat[16] { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    const uint8 guidAmbisonicPcm[16] { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    const uint8 guidAmbisonicFloat[16] { 0x03, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

    // True when all four bytes of the id are printable ASCII; past the RIFF size, this decides
    // whether the bytes still look like a chunk.
    bool isPrintableId (uint32 id) noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            const auto c = (uint8) (id >> (8 * i));

            if (c < 0x20 || c > 0x7e)
                return false;
        }

        return true;
    }

    // Bit n of the extensible channel mask becomes channel type n + 1, so a mask of 3 gives left
    // and right; bits from 18 up are ignored.
    AudioChannelSet layoutFromMask (uint32 mask)
    {
        AudioChannelSet layout;

        for (int bit = 0; bit < 18; ++bit)
            if ((mask & (1u << bit)) != 0)
                layout.addChannel ((AudioChannelSet::ChannelType) (bit + 1));

        return layout;
    }
}

//==============================================================================
WavAudioFormatReader::WavAudioFormatReader (InputStream* sourceStream)
    : AudioFormatReader (sourceStream, WavAudioFormat::formatName)
{
    parseHeader();
}

WavAudioFormatReader::~WavAudioFormatReader() = default;

bool WavAudioFormatReader::isReadable() const noexcept
{
    const bool supportedDepth = usesFloatingPointData ? (bitsPerSample == 32 || isDoublePrecision)
                                                      : (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);

    // Fails on the zero bytesPerFrame that parseFormatChunk leaves on a refused format, on a
    // missing data chunk and on an Ogg Vorbis wrapper.
    return ! isWrappedOggVorbis && foundDataChunk
        && sampleRate > 0 && numChannels > 0 && bytesPerFrame > 0
        && supportedDepth
        && bytesPerFrame == (int) numChannels * bytesPerSample;
}

MemoryBlock WavAudioFormatReader::readChunkContent (int64 chunkStart, int64 chunkSize, int64 streamEnd)
{
    // Reads at most the chunk's size, what the stream still holds, and 64 MiB; a short read trims
    // the block, so the result may be smaller than asked.
    const auto available = jmin (chunkSize, streamEnd - chunkStart, maxMetadataChunkBytes);

    if (available <= 0 || ! input->setPosition (chunkStart))
        return {};

    MemoryBlock content ((size_t) available, true);
    const auto bytesRead = input->read (content.getData(), (int) available);
    content.setSize ((size_t) jmax (0, bytesRead), true);
    return content;
}

void WavAudioFormatReader::parseFormatChunk (const MemoryBlock& content)
{
    const auto* d = static_cast<const uint8*> (content.getData());
    const auto size = content.getSize();

    // Sixteen bytes hold the fixed fields read below; anything shorter, or a zero channel count,
    // leaves bytesPerFrame at zero and the file unreadable.
    if (size < 16)
    {
        bytesPerFrame = 0;
        return;
    }

    const auto tag = ByteOrder::littleEndianShort (d);
    numChannels = ByteOrder::littleEndianShort (d + 2);
    sampleRate = ByteOrder::littleEndianInt (d + 4);
    const auto averageBytesPerSecond = ByteOrder::littleEndianInt (d + 8);
    const auto blockAlign = (int) ByteOrder::littleEndianShort (d + 12);
    int bits = ByteOrder::littleEndianShort (d + 14);

    if (numChannels == 0)
    {
        bytesPerFrame = 0;
        return;
    }

    // Example: 48000 Hz stereo with a byte rate of 288000 gives 6-byte frames and 3-byte samples,
    // so 24 bits; a rate that does not split into whole samples per channel gives 0.
    if (bits > 64 && sampleRate > 0)
    {
        // Some writers put nonsense in the bits field; the byte rate then tells
        // the frame size. Anything but whole bytes of up to 8 per sample is refused.
        const auto frameBytes = (int64) averageBytesPerSecond / (int64) sampleRate;
        const auto sampleBytes = frameBytes / (int64) numChannels;
        bits = (frameBytes % (int64) numChannels == 0 && sampleBytes >= 1 && sampleBytes <= 8) ? (int) sampleBytes * 8 : 0;
    }
    else if (bits > 64)
    {
        // Nonsense, and no byte rate to tell the frame size.
        bits = 0;
    }
    else if (bits % 8 != 0)
    {
        // Samples of 12 or 20 valid bits sit left-justified in whole bytes; the
        // block alignment tells the container size.
        const auto containerBits = (bits + 7) / 8 * 8;
        // Example: 20-bit stereo gets 24-bit containers and is accepted only with a block
        // alignment of 6; otherwise bits becomes 0 and the frame size 0.
        bits = ((int64) blockAlign == (int64) numChannels * containerBits / 8) ? containerBits : 0;
    }

    bitsPerSample = (unsigned int) bits;
    bytesPerSample = bits / 8;
    bytesPerFrame = (int) numChannels * bytesPerSample;
    usesFloatingPointData = false;

    if (tag == tagFloat)
    {
        usesFloatingPointData = true;
    }
    else if (tag == tagExtensible)
    {
        if (size < 40)
        {
            bytesPerFrame = 0;
            return;
        }

        const auto mask = ByteOrder::littleEndianInt (d + 20);
        metadataValues.set (WavMetadata::Keys::channelMask, String (mask));

        const auto layout = layoutFromMask (mask);

        // A mask whose bit count differs from the channel count stays in the metadata but is not
        // used as the layout.
        if (layout.size() == (int) numChannels)
            channelLayout = layout;

        const auto* guid = d + 24;

        if (std::memcmp (guid, guidFloat, 16) == 0 || std::memcmp (guid, guidAmbisonicFloat, 16) == 0)
            usesFloatingPointData = true;
        else if (std::memcmp (guid, guidPcm, 16) != 0 && std::memcmp (guid, guidAmbisonicPcm, 16) != 0)
            bytesPerFrame = 0;
    }
    else if (isOggVorbisTag (tag))
    {
        isWrappedOggVorbis = true;
        // A zero rate also makes isReadable refuse the file, whatever else parsing finds.
        sampleRate = 0;
    }
    else if (tag != tagPcm)
    {
        bytesPerFrame = 0;
    }

    // 64-bit float is read as double and narrowed later in convertFrames; any float depth other
    // than 32 or 64 is refused.
    if (usesFloatingPointData && bits == 64)
    {
        isDoublePrecision = true;
    }
    else if (usesFloatingPointData && bits != 32)
    {
        bytesPerFrame = 0;
    }
}

void WavAudioFormatReader::parseHeader()
{
    const auto totalLength = input->getTotalLength();
    const auto streamEnd = totalLength >= 0 ? totalLength : std::numeric_limits<int64>::max();

    int64 end = 0;
    int64 ds64DataSize = 0;
    const auto firstWord = (uint32) input->readInt();

    if (firstWord == chunkId ("RIFF"))
    {
        // The RIFF size counts everything after its own 8-byte header, hence the 8 added below.
        const auto riffSize = (uint32) input->readInt();

        // Recorders that never finished a file leave 0 or 0xFFFFFFFF here.
        end = (riffSize == 0 || riffSize == 0xffffffff) ? streamEnd : (int64) riffSize + 8;
    }
    else if (firstWord == chunkId ("RF64"))
    {
        input->readInt();
        isRF64 = true;
        end = streamEnd;
    }
    else
    {
        return;
    }

    if ((uint32) input->readInt() != chunkId ("WAVE"))
        return;

    if (isRF64)
    {
        const auto id = (uint32) input->readInt();
        const auto size = (uint32) input->readInt();

        if (id != chunkId ("ds64") || size < 28)
            return;

        const auto riffSize = input->readInt64();
        ds64DataSize = input->readInt64();

        if (riffSize > 0)
            end = riffSize + 8;

        // 20 is the 12-byte file header plus the ds64 chunk header; an odd size is padded to even,
        // as every RIFF chunk is.
        if (! input->setPosition (20 + (int64) size + (size & 1)))
            return;
    }

    end = jmin (end, streamEnd);

    WavMetadata::MetadataMap found;
    WavChunks::ChunkList chunks;   // every chunk but padding, "fmt " and "data" as place marks
    StringArray notKept;
    int64 carriedBytes = 0;
    bool foundFormatChunk = false;
    bool onlyWholeChunks = false;   // past the end the RIFF size gives

    for (;;)
    {
        if (input->getPosition() + 8 > end || input->isExhausted())
        {
            if (end >= streamEnd || isWrappedOggVorbis || input->isExhausted())
                break;

            // A RIFF size that ends before the sample data (a writer that never
            // finished the file) does not hide the data that follows; nor does
            // one that leaves out chunks after the data, as long as what
            // follows is plainly a chunk.
            end = streamEnd;
            // Set only if the data chunk was already found; if not, whatever lies past the old end
            // is walked without those checks until the data turns up.
            onlyWholeChunks = foundDataChunk;
            continue;
        }

        const auto position = input->getPosition();
        const auto id = (uint32) input->readInt();
        const auto size = (uint32) input->readInt();
        const auto chunkStart = position + 8;
        // Example: a 5-byte chunk whose content starts at 100 is followed by one at 106, one pad
        // byte included.
        auto next = chunkStart + (int64) size + (size & 1);

        if (onlyWholeChunks && (chunkStart + (int64) size > streamEnd || ! isPrintableId (id)))
            break;

        if (id == chunkId ("fmt "))
        {
            if (! foundFormatChunk)
                chunks.push_back ({ id, {} });

            foundFormatChunk = true;
            parseFormatChunk (readChunkContent (chunkStart, size, streamEnd));

            if (isWrappedOggVorbis)
            {
                input->setPosition (streamEnd == std::numeric_limits<int64>::max() ? chunkStart : streamEnd);
                break;
            }
        }
        else if (id == chunkId ("data"))
        {
            auto length = (int64) size;

            // The 32-bit data size of an RF64 file gives way to the 64-bit size from ds64 when
            // that is set.
            if (isRF64 && ds64DataSize > 0)
            {
                length = ds64DataSize;
                next = chunkStart + length + (length & 1);
            }

            // Only the first data chunk is used; a later one is stepped over. Example: content at
            // 44 claiming 1,000,000 bytes in a 500,044-byte file keeps 500,000 bytes.
            if (! foundDataChunk)
            {
                chunks.push_back ({ id, {} });
                foundDataChunk = true;
                dataChunkStart = chunkStart;
                // A size beyond the end of the file is limited to what is there.
                dataLength = jmax ((int64) 0, jmin (length, streamEnd - chunkStart));
            }
        }
        else if (id == chunkId ("ds64") || WavChunks::isPadding (id))
        {
            // Rewritten by every writer: nothing to keep.
        }
        else if (const auto available = jmin ((int64) size, streamEnd - chunkStart);
                 available > maxMetadataChunkBytes || carriedBytes + available > maxCarriedBytes)
        {
            // The chunk is skipped but noted by id and size; available counts only the bytes
            // actually in the file, so a cut-off chunk is judged by what is there.
            notKept.add (WavChunks::idToString (id) + " " + String (size));
        }
        else
        {
            if (id == chunkId ("bext"))
            {
                bwavChunkStart = chunkStart;
                bwavSize = size;
            }

            chunks.push_back ({ id, readChunkContent (chunkStart, size, streamEnd) });
            carriedBytes += chunks.back().content.getSize();
        }

        // Stops when the next position would not move forward, so a wrapped size cannot loop over
        // the same chunk.
        if (next <= position)
            break;

        if (! input->setPosition (next))
            break;
    }

    // readMetadata turns the kept chunks into metadata values before the chunk list is encoded
    // under its own key.
    WavChunks::readMetadata (chunks, found);

    // Only "fmt " and "data": the writer's own layout is the same.
    if (std::any_of (chunks.begin(), chunks.end(), [] (const auto& c) { return c.id != chunkId ("fmt ") && c.id != chunkId ("data"); }))
        found[WavChunks::Keys::chunks] = WavChunks::encode (chunks);

    if (! notKept.isEmpty())
        found[WavChunks::Keys::chunksNotKept] = notKept.joinIntoString (", ");

    metadataValues.addMap (found);

    if (metadataValues.size() > 0)
        metadataValues.set (WavMetadata::Keys::metaDataSource, "WAV");

    // A trailing partial frame is dropped: 1001 data bytes of 4-byte frames give 250 samples; a
    // refused format gives 0.
    lengthInSamples = bytesPerFrame > 0 ? dataLength / bytesPerFrame : 0;

}

AudioChannelSet WavAudioFormatReader::getChannelLayout()
{
    // The layout from the extensible mask is used only when it has one channel per file channel;
    // otherwise the canonical layout for the count.
    if (channelLayout.size() == (int) numChannels)
        return channelLayout;

    return WavAudioFormat::canonicalChannelSet ((int) numChannels);
}

//==============================================================================
bool WavAudioFormatReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                        int64 startSampleInFile, int numSamples)
{
    // Nothing left inside the data after clearing means the whole request was silence, which
    // counts as success.
    if (! clearOutsideData (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples, lengthInSamples))
        return true;

    if (! input->setPosition (dataChunkStart + startSampleInFile * bytesPerFrame))
        return false;

    // At least one frame per pass, even when a frame is larger than the block size.
    const auto framesPerBlock = jmax (1, blockSizeBytes / bytesPerFrame);

    // Made at the first read, so that a reader opened only for its header
    // (as the file list opens thousands) costs no block.
    if (block == nullptr)
        block.allocate ((size_t) (framesPerBlock * bytesPerFrame), false);

    while (numSamples > 0)
    {
        const auto frames = jmin (numSamples, framesPerBlock);
        const auto bytesWanted = frames * bytesPerFrame;
        const auto bytesRead = jmax (0, input->read (block.get(), bytesWanted));

        // A short read, as at a truncated file end, yields silence for the missing bytes rather
        // than failing.
        if (bytesRead < bytesWanted)
            zeromem (block.get() + bytesRead, (size_t) (bytesWanted - bytesRead));

        convertFrames (block.get(), bytesPerSample, isDoublePrecision, (int) numChannels,
                       destChannels, numDestChannels, startOffsetInDestBuffer, frames);

        startOffsetInDestBuffer += frames;
        numSamples -= frames;
    }

    return true;
}

bool WavAudioFormatReader::clearOutsideData (int* const* destChannels, int numDestChannels, int& startOffsetInDestBuffer,
                                             int64& startSampleInFile, int& numSamples, int64 lengthInSamples) noexcept
{
    if (numSamples <= 0)
        return false;

    // Samples before the start of the file read as silence.
    if (startSampleInFile < 0)
    {
        // Example: start -10 with 100 samples clears 10, moving the offset by 10 and the start to
        // 0 with 90 left.
        const auto silent = (int) jmin ((int64) numSamples, -startSampleInFile);

        for (int i = 0; i < numDestChannels; ++i)
            if (destChannels[i] != nullptr)
                zeromem (destChannels[i] + startOffsetInDestBuffer, sizeof (int) * (size_t) silent);

        startOffsetInDestBuffer += silent;
        startSampleInFile += silent;
        numSamples -= silent;
    }

    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                       startSampleInFile, numSamples, lengthInSamples);
    return numSamples > 0;
}

void WavAudioFormatReader::convertFrames (const void* source, int bytesPerSample, bool isDouble,
                                          int numFileChannels, int* const* dest, int numDestChannels,
                                          int destOffset, int numFrames) noexcept
{
    const auto* bytes = static_cast<const uint8*> (source);
    const auto stride = (size_t) (numFileChannels * bytesPerSample);

    for (int channel = 0; channel < numDestChannels; ++channel)
    {
        auto* out = dest[channel];

        if (out == nullptr)
            continue;

        out += destOffset;

        if (channel >= numFileChannels)
        {
            zeromem (out, sizeof (int) * (size_t) numFrames);
            continue;
        }

        const auto* in = bytes + (size_t) (channel * bytesPerSample);

        // Doubles are narrowed to float and stored as the float's bit pattern in the int buffer,
        // the way float data travels through JUCE readers.
        if (isDouble)
        {
            for (int i = 0; i < numFrames; ++i, in += stride)
            {
                uint64 bits = ByteOrder::littleEndianInt64 (in);
                double value;
                std::memcpy (&value, &bits, sizeof (value));
                const auto asFloat = (float) value;
                std::memcpy (out + i, &asFloat, sizeof (float));
            }

            continue;
        }

        switch (bytesPerSample)
        {
            case 1:
                // 8-bit WAV is unsigned: subtracting 128 centres it, so byte 0x80 reads as 0 and
                // 0xff as 127 in the top byte.
                for (int i = 0; i < numFrames; ++i, in += stride)
                    out[i] = (int) (((uint32) in[0] - 128u) << 24);
                break;

            case 2:
                // Integer samples are left-justified in 32 bits: 16-bit ones move up 16 bits.
                for (int i = 0; i < numFrames; ++i, in += stride)
                    out[i] = (int) ((uint32) ByteOrder::littleEndianShort (in) << 16);
                break;

            case 3:
                // The three bytes fill the top 24 bits, leaving a zero low byte.
                for (int i = 0; i < numFrames; ++i, in += stride)
                    out[i] = (int) (((uint32) in[0] << 8) | ((uint32) in[1] << 16) | ((uint32) in[2] << 24));
                break;

            case 4:
                for (int i = 0; i < numFrames; ++i, in += stride)
                    out[i] = (int) ByteOrder::littleEndianInt (in); // floats keep their bit pattern
                break;

            default:
                zeromem (out, sizeof (int) * (size_t) numFrames);
                break;
        }

    }
}

} // namespace juce::mod
