/*
 * Writes a WAV file whose header is always complete and never changes length. The constructor
 * plans the extra chunks and writes the header, and samples are converted into a scratch block and
 * appended after it. writeHeader() rewrites the header in place on flush(), after a failed write
 * and on destruction. The header always has room for both an RF64 ds64 chunk and an extensible
 * format chunk, so changing to RF64 or to an extensible format never moves the data. Sizes, the
 * fact frame count and carried PEAK values all come from bytesWritten, samplesWritten and the peak
 * vectors, which grow only after a successful write.
 */
#include "formats/WavAudioFormatWriter.h"

#include "formats/WavAudioFormat.h"
#include "formats/WavMetadata.h"

#include <cmath>
#include <limits>

namespace juce::mod
{

namespace
{
    // The size fields of a RIFF file are 32 bits; this value marks an RF64 file.
    constexpr uint64 rf64Marker = 0xffffffffu;

    // Byte counts of the two format chunk bodies and of the ds64 body. The extensible body is the
    // plain 16 bytes, plus 2 for the extension size, plus the 22-byte extension: 16 + 2 + 22 = 40.
    constexpr uint32 extensibleFormatSize = 40, plainFormatSize = 16;
    constexpr uint32 ds64Size = 28;
    // The header without any planned chunks. It has 12 bytes of RIFF or RF64 id, size and "WAVE".
    // Then come 36 bytes for the ds64 chunk or the JUNK chunk holding its place. Then come 48
    // bytes for the extensible format chunk, or for a plain one together with the JUNK that fills
    // the difference. 12 + 36 + 48 = 96.
    constexpr int64 fixedHeaderSize = 96;

    // The subformat identifiers of the extensible format chunk, picked by the same float test as
    // the format tag.
    const uint8 guidPcm[16] { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    const uint8 guidFloat[16] { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    // Discrete, mono and stereo layouts give 0, which keeps the plain format chunk unless RF64
    // forces the extensible one. Otherwise JUCE channel types 1 to 18 each set bit type - 1, and
    // any other type adds nothing: types 1, 2 and 3 give 0x7.
    uint32 maskOf (const AudioChannelSet& layout)
    {
        if (layout.isDiscreteLayout() || layout == AudioChannelSet::mono() || layout == AudioChannelSet::stereo())
            return 0;

        uint32 mask = 0;

        for (auto type : layout.getChannelTypes())
            if (type >= 1 && type <= 18)
                mask |= 1u << (type - 1);

        return mask;
    }

    void writeWord (OutputStream& out, const char* id)  { out.write (id, 4); }
    // JUCE streams write these little-endian, as RIFF needs. The casts keep the bit pattern of
    // values above the signed range, such as rf64Marker.
    void writeU32 (OutputStream& out, uint32 value)     { out.writeInt ((int) value); }
    void writeU16 (OutputStream& out, uint16 value)     { out.writeShort ((short) value); }

    // The chunk takes size + 8 bytes in the stream: its 8-byte header and size zero bytes.
    void writeJunk (OutputStream& out, uint32 size)
    {
        writeWord (out, "JUNK");
        writeU32 (out, size);

        for (uint32 i = 0; i < size; ++i)
            out.writeByte (0);
    }
}

WavAudioFormatWriter::WavAudioFormatWriter (OutputStream* destStream, double rate, const AudioChannelSet& layout,
                                            unsigned int bits, const StringPairArray& metadata, bool integerPcmAt32Bits)
    : AudioFormatWriter (destStream, WavAudioFormat::formatName, rate, layout, bits),
      integerPcm (integerPcmAt32Bits)
{
    channelMask = maskOf (layout);
    // For example, 2 channels at 24 bits give 6 bytes per frame.
    bytesPerFrame = (int) (numChannels * bitsPerSample / 8);
    // Only 32-bit files without integerPcm hold floats. At 32 bits, the ints passed to write() are
    // then float bit patterns.
    usesFloatingPointData = (bitsPerSample == 32 && ! integerPcm);

    // With no metadata the plan stays empty, and the header holds only the format and data chunks.
    if (metadata.size() > 0)
        chunks = WavChunks::plan (metadata, rate);

    // Bytes a chunk list takes in the file: 8 for each chunk header, then the content, then a pad
    // byte when the content is odd. A 13-byte chunk takes 22.
    const auto bytesOf = [] (const std::vector<WavChunks::PlannedChunk>& list)
    {
        uint64 total = 0;

        for (const auto& chunk : list)
            total += 8 + chunk.content.getSize() + (chunk.content.getSize() & 1);

        return total;
    };

    for (const auto* list : { &chunks.beforeFormat, &chunks.beforeData, &chunks.afterData })
        for (const auto& chunk : *list)
        {
            // A carried PEAK chunk is tracked only when its size is exactly 8 bytes of version and
            // time stamp plus 8 per channel. Rewriting it with the current peaks then keeps its
            // size, so the data never moves.
            if (chunk.id == WavChunks::idOf ("PEAK") && chunk.content.getSize() == 8 + 8 * (size_t) numChannels)
            {
                peakValues.assign (numChannels, 0.0f);
                peakFrames.assign (numChannels, 0);
            }
        }

    beforeFormatBytes = bytesOf (chunks.beforeFormat);
    beforeDataBytes = bytesOf (chunks.beforeData);
    afterDataBytes = bytesOf (chunks.afterData);

    // Every later position, including the data's end, is measured from where the stream stands
    // now.
    headerPosition = output->getPosition();
    writeHeader();
}

WavAudioFormatWriter::~WavAudioFormatWriter()
{
    // The chunks after the data go on once the data is complete, after its pad byte.
    if (! writeFailed && ! chunks.afterData.empty() && output->setPosition (dataEndPosition()))
    {
        auto* fileStream = dynamic_cast<FileOutputStream*> (output);

        // Odd data needs its pad byte before the next chunk. afterDataWritten is set only when
        // every chunk went out and a file stream reports no error, so only then does the header's
        // RIFF size count these chunks.
        if (((bytesWritten & 1) == 0 || output->writeByte (0)) && writeChunks (chunks.afterData))
            afterDataWritten = fileStream == nullptr || fileStream->getStatus().wasOk();
    }

    // The final sizes, fact count and peaks; this call also writes the pad byte of odd data.
    writeHeader();
}

int64 WavAudioFormatWriter::dataEndPosition() const
{
    // The pad byte is not counted. With the header at 0, no planned chunks and 1000 data bytes,
    // this gives 0 + 96 + 0 + 8 + 1000 = 1104.
    return headerPosition + fixedHeaderSize + (int64) (beforeFormatBytes + beforeDataBytes) + 8 + (int64) bytesWritten;
}

bool WavAudioFormatWriter::writeChunks (const std::vector<WavChunks::PlannedChunk>& list)
{
    auto& out = *output;

    for (const auto& chunk : list)
    {
        const auto* content = static_cast<const char*> (chunk.content.getData());
        const auto size = chunk.content.getSize();
        // The size field is the planned one, which can differ from the content's length, as for
        // the 8-byte inst content written with size 7.
        bool ok = out.writeInt ((int) chunk.id) && out.writeInt ((int) chunk.sizeField);

        // The first 4 bytes of a fact chunk become the frame count, clamped to 32 bits. A fact
        // chunk shorter than 4 bytes is written as it is.
        if (chunk.id == WavChunks::idOf ("fact") && size >= 4)
        {
            // The frame count of a carried fact chunk follows the data written.
            ok = ok && out.writeInt ((int) (uint32) jmin (samplesWritten, (uint64) 0xffffffffu))
                    && out.write (content + 4, size - 4);
        }
        else if (chunk.id == WavChunks::idOf ("PEAK") && ! peakValues.empty())
        {
            // So do the peaks of a carried PEAK chunk: version and time stamp
            // as they were, then each channel's peak and its frame.
            ok = ok && out.write (content, 8);

            // 8 bytes per channel, matching the size the constructor checked, so the chunk keeps
            // its length.
            for (size_t channel = 0; channel < peakValues.size(); ++channel)
                ok = ok && out.writeFloat (peakValues[channel]) && out.writeInt ((int) peakFrames[channel]);
        }
        else if (size > 0)
        {
            ok = ok && out.write (content, size);
        }

        // The pad byte follows the parity of the content, not of the size field, so the 8-byte
        // inst content gets no extra byte.
        if (! ok || ((size & 1) != 0 && ! out.writeByte (0)))
            return false;
    }

    return true;
}

bool WavAudioFormatWriter::writeHeader()
{
    // The pad byte after odd-length data goes at the end of the data, wherever
    // the stream happens to stand.
    if ((bytesWritten & 1) != 0)
        if (! output->setPosition (dataEndPosition())
            || ! output->writeByte (0))
            return false;

    // From here, each call writes the whole header again at the same offsets.
    if (! output->setPosition (headerPosition))
        return false;

    // Chunks after the data count towards the RIFF size only once the destructor has written them.
    const auto chunkBytes = beforeFormatBytes + beforeDataBytes + (afterDataWritten ? afterDataBytes : 0);

    // The RIFF size covers everything after its own 8-byte header. It is 4 for "WAVE", 48 for the
    // format chunk, 8 for the data header, the data and its pad, the planned chunks, and 36 for
    // ds64 or its JUNK. With 1000 data bytes and no chunks this is 1096, the file size 1104 less
    // 8.
    auto riffSize = 4 + 8 + extensibleFormatSize + 8 + bytesWritten + (bytesWritten & 1) + chunkBytes + 8 + ds64Size;
    riffSize += riffSize & 1;

    // A size that does not fit a 32-bit field needs RF64, whether it is the
    // data's or the whole file's.
    const bool isRF64 = bytesWritten >= rf64Marker || riffSize >= rf64Marker;
    // RF64 needs the 40-byte format chunk as well. It fits because that room is always reserved,
    // and bytesWritten only grows, so a file never goes back from RF64.
    const bool isExtensible = isRF64 || channelMask != 0;
    const auto formatSize = isExtensible ? extensibleFormatSize : plainFormatSize;

    auto& out = *output;
    writeWord (out, isRF64 ? "RF64" : "RIFF");
    writeU32 (out, isRF64 ? (uint32) rf64Marker : (uint32) riffSize);
    writeWord (out, "WAVE");

    if (isRF64)
    {
        writeWord (out, "ds64");
        writeU32 (out, ds64Size);
        // The true 64-bit sizes go here, while the 32-bit fields above and in "data" hold the
        // marker.
        out.writeInt64 ((int64) riffSize);
        out.writeInt64 ((int64) bytesWritten);
        out.writeInt64 (0); // sample count
        writeU32 (out, 0);  // table length
    }
    else
    {
        // Room for the ds64 chunk and the larger format chunk, so the header
        // never moves. With chunks between the two, the room for the format
        // chunk is a second JUNK chunk just before it.
        const auto junkSize = ds64Size + (chunks.beforeFormat.empty() ? extensibleFormatSize - formatSize : 0);
        writeJunk (out, junkSize);
    }

    if (! writeChunks (chunks.beforeFormat))
        return false;

    // A 16-byte JUNK chunk, 24 bytes with its header, makes up the 40 - 16 difference right before
    // "fmt ".
    if (! chunks.beforeFormat.empty() && ! isExtensible)
        writeJunk (out, extensibleFormatSize - formatSize - 8);

    // The extensible tag whenever the 40-byte body is written; otherwise the float tag for 32-bit
    // float files and the PCM tag for the rest.
    const auto tag = isExtensible ? (uint16) 0xfffe : ((bitsPerSample == 32 && ! integerPcm) ? (uint16) 3 : (uint16) 1);

    writeWord (out, "fmt ");
    writeU32 (out, formatSize);
    writeU16 (out, tag);
    writeU16 (out, (uint16) numChannels);
    writeU32 (out, (uint32) sampleRate);
    // The byte rate: 6 bytes per frame at 48000 Hz gives 288000.
    writeU32 (out, (uint32) bytesPerFrame * (uint32) sampleRate);
    writeU16 (out, (uint16) bytesPerFrame);
    writeU16 (out, (uint16) bitsPerSample);

    if (isExtensible)
    {
        // 22 extension bytes: 2 for valid bits, 4 for the mask, 16 for the subformat.
        writeU16 (out, 22);
        writeU16 (out, (uint16) bitsPerSample);
        writeU32 (out, channelMask);
        out.write ((bitsPerSample == 32 && ! integerPcm) ? guidFloat : guidPcm, 16);
    }

    if (! writeChunks (chunks.beforeData))
        return false;

    writeWord (out, "data");
    // The stream now stands at the first data byte, which is where write() continues after the
    // constructor.
    writeU32 (out, isRF64 ? (uint32) rf64Marker : (uint32) bytesWritten);

    usesFloatingPointData = (bitsPerSample == 32 && ! integerPcm);
    return true;
}

// Fills the scratch block with interleaved little-endian frames from left-justified 32-bit ints,
// writing each channel's bytes at a stride of bytesPerFrame. The scratch block only grows and is
// reused between calls.
void WavAudioFormatWriter::convert (const int** samples, int numSamples)
{
    const auto bytesNeeded = (size_t) bytesPerFrame * (size_t) numSamples;

    if (scratch.getSize() < bytesNeeded)
        scratch.setSize (bytesNeeded, false);

    auto* base = static_cast<uint8*> (scratch.getData());
    const auto bytesPerSample = (int) bitsPerSample / 8;
    const auto stride = (size_t) bytesPerFrame;
    bool endOfChannels = false;

    for (int channel = 0; channel < (int) numChannels; ++channel)
    {
        // The channel array ends at its first null entry; channels from there on are silent.
        const int* in = endOfChannels ? nullptr : samples[channel];
        endOfChannels = endOfChannels || in == nullptr;
        auto* out = base + channel * bytesPerSample;

        if (in == nullptr)
        {
            // 8-bit WAV is unsigned, so its silence is the middle value.
            const uint8 silence = bitsPerSample == 8 ? 0x80 : 0x00;

            for (int i = 0; i < numSamples; ++i, out += stride)
                std::memset (out, silence, (size_t) bytesPerSample);

            continue;
        }

        switch (bytesPerSample)
        {
            case 1:
                // The top byte with its sign bit flipped: 0 gives 0x80, the smallest int gives
                // 0x00, and the largest gives 0xff.
                for (int i = 0; i < numSamples; ++i, out += stride)
                    out[0] = (uint8) (((uint32) in[i] >> 24) ^ 0x80u);
                break;

            case 2:
                // The top 16 bits, low byte first, with no rounding: 0x12345678 gives the bytes
                // 0x34, 0x12.
                for (int i = 0; i < numSamples; ++i, out += stride)
                {
                    const auto v = (uint32) in[i];
                    out[0] = (uint8) (v >> 16);
                    out[1] = (uint8) (v >> 24);
                }
                break;

            case 3:
                for (int i = 0; i < numSamples; ++i, out += stride)
                {
                    const auto v = (uint32) in[i];
                    out[0] = (uint8) (v >> 8);
                    out[1] = (uint8) (v >> 16);
                    out[2] = (uint8) (v >> 24);
                }
                break;

            default:
                // The whole word, so a float file's bit patterns pass through unchanged.
                for (int i = 0; i < numSamples; ++i, out += stride)
                {
                    const auto v = ByteOrder::swapIfBigEndian ((uint32) in[i]);
                    std::memcpy (out, &v, 4);
                }
                break;
        }
    }
}

bool WavAudioFormatWriter::write (const int** samplesToWrite, int numSamples)
{
    if (writeFailed)
        return false;

    if (numSamples <= 0)
        return true;

    jassert (samplesToWrite != nullptr);
    convert (samplesToWrite, numSamples);
    // Taken before writeConverted() advances samplesWritten, so the peaks get the frame numbers of
    // this block.
    const auto firstFrame = samplesWritten;

    if (! writeConverted (numSamples))
        return false;

    // Peaks count only samples that reached the stream.
    if (! peakValues.empty())
        trackPeaks (samplesToWrite, numSamples, firstFrame);

    return true;
}

bool WavAudioFormatWriter::writeConverted (int numSamples)
{
    const auto bytes = (size_t) bytesPerFrame * (size_t) numSamples;
    auto* fileStream = dynamic_cast<FileOutputStream*> (output);

    // A FileOutputStream can report a failure through its status even when write() returned true,
    // so both are checked.
    if (! output->write (scratch.getData(), bytes) || (fileStream != nullptr && fileStream->getStatus().failed()))
    {
        // Keep a valid file of what was written before: drop what this call
        // may have left behind the counted data, then rewrite the header.
        writeFailed = true;
        // dataEndPosition() still uses the old bytesWritten, so truncating cuts exactly what this
        // call added. Streams other than files are not truncated, and every later write() returns
        // false at once.
        if (output->setPosition (dataEndPosition()) && fileStream != nullptr)
            fileStream->truncate();

        writeHeader();
        return false;
    }

    bytesWritten += bytes;
    samplesWritten += (uint64) numSamples;
    return true;
}

namespace
{
    // Full scale is the largest integer, -1 and below the smallest, the rest
    // rounded to the nearest (halves to even) by the sum with 1.5 * 2^52, as
    // AudioFormatWriter::writeFromFloatArrays converts: the same integer for
    // every float, NaN included.
    inline int32 floatToInt32 (float sample) noexcept
    {
        const double value = sample;

        if (value <= -1.0)
            return std::numeric_limits<int32>::min();

        if (value >= 1.0)
            return std::numeric_limits<int32>::max();

        // 0.5 gives 1073741823.5, which rounds to the even 1073741824. Adding 1.5 × 2^52 places
        // the rounded integer in the low mantissa bits, whose low 32 bits are its two's complement
        // form, for negative values too.
        const double shifted = (double) std::numeric_limits<int32>::max() * value + 6755399441055744.0;
        uint64 bits;
        std::memcpy (&bits, &shifted, sizeof (bits));
        return (int32) (uint32) bits;
    }

    template <int bytesPerSample>
    void convertFloatChannel (const float* in, uint8* out, size_t stride, int numSamples) noexcept
    {
        // The same byte layouts as convert(), with the size chosen at compile time.
        for (int i = 0; i < numSamples; ++i, out += stride)
        {
            const auto v = (uint32) floatToInt32 (in[i]);

            if constexpr (bytesPerSample == 1)
            {
                out[0] = (uint8) ((v >> 24) ^ 0x80u);
            }
            else if constexpr (bytesPerSample == 2)
            {
                out[0] = (uint8) (v >> 16);
                out[1] = (uint8) (v >> 24);
            }
            else if constexpr (bytesPerSample == 3)
            {
                out[0] = (uint8) (v >> 8);
                out[1] = (uint8) (v >> 16);
                out[2] = (uint8) (v >> 24);
            }
            else
            {
                const auto le = ByteOrder::swapIfBigEndian (v);
                std::memcpy (out, &le, 4);
            }
        }
    }
}

void WavAudioFormatWriter::trackPeaks (const int** samples, int numSamples, uint64 firstFrame) noexcept
{
    const bool isFloat = bitsPerSample == 32 && ! integerPcm;

    for (size_t channel = 0; channel < peakValues.size(); ++channel)
    {
        // Channels end at the first null entry, as in convert().
        const int* in = samples[channel];

        if (in == nullptr)
            break;

        for (int i = 0; i < numSamples; ++i)
        {
            float value;

            if (isFloat)
                std::memcpy (&value, in + i, sizeof (value));
            else
                value = (float) in[i] * (1.0f / 2147483648.0f);

            value = std::abs (value);

            // The strict comparison keeps the first frame of a repeated maximum. Frames past 32
            // bits are clamped.
            if (value > peakValues[channel])
            {
                peakValues[channel] = value;
                peakFrames[channel] = (uint32) jmin (firstFrame + (uint64) i, (uint64) 0xffffffffu);
            }
        }
    }
}

bool WavAudioFormatWriter::writeFloats (const float* const* channels, int numSourceChannels, int numSamples)
{
    // Nothing to write: this succeeds unless an earlier write failed.
    if (numSamples <= 0)
        return ! writeFailed;

    if (usesFloatingPointData)
    {
        // The float bit patterns pass through as they are.
        floatChannels.assign (numChannels + 1, nullptr);

        for (int c = 0; c < jmin (numSourceChannels, (int) numChannels); ++c)
            floatChannels[(size_t) c] = reinterpret_cast<const int*> (channels[c]);

        return write (floatChannels.data(), numSamples);
    }

    // A carried PEAK chunk follows the integers: the general path keeps it.
    if (! peakValues.empty())
        return writeFromFloatArrays (channels, numSourceChannels, numSamples);

    // The path below bypasses write(), so it checks the failed state itself.
    if (writeFailed)
        return false;

    // Straight from floats to the file's bytes, a block at a time.
    constexpr int framesPerBlock = 16384;
    const auto bytesPerSample = (int) bitsPerSample / 8;
    const auto stride = (size_t) bytesPerFrame;
    const auto sourceChannels = jmin (numSourceChannels, (int) numChannels);

    for (int done = 0; done < numSamples;)
    {
        const auto n = jmin (framesPerBlock, numSamples - done);
        const auto bytesNeeded = (size_t) bytesPerFrame * (size_t) n;

        if (scratch.getSize() < bytesNeeded)
            scratch.setSize (bytesNeeded, false);

        auto* base = static_cast<uint8*> (scratch.getData());

        for (int c = 0; c < (int) numChannels; ++c)
        {
            auto* out = base + c * bytesPerSample;
            const float* in = c < sourceChannels ? channels[c] : nullptr;

            if (in == nullptr)
            {
                // Silence, as the integer path writes it.
                const uint8 silence = bitsPerSample == 8 ? 0x80 : 0x00;

                for (int i = 0; i < n; ++i, out += stride)
                    std::memset (out, silence, (size_t) bytesPerSample);

                continue;
            }

            in += done;

            switch (bytesPerSample)
            {
                case 1:  convertFloatChannel<1> (in, out, stride, n); break;
                case 2:  convertFloatChannel<2> (in, out, stride, n); break;
                case 3:  convertFloatChannel<3> (in, out, stride, n); break;
                default: convertFloatChannel<4> (in, out, stride, n); break;
            }
        }

        // Each block is written and counted before the next one. A failure keeps the earlier
        // blocks in a valid file.
        if (! writeConverted (n))
            return false;

        done += n;
    }

    return true;
}

bool WavAudioFormatWriter::writeFloatFrames (AudioFormatWriter& writer, const float* const* channels,
                                             int numSourceChannels, int numSamples)
{
    if (auto* wav = dynamic_cast<WavAudioFormatWriter*> (&writer))
        return wav->writeFloats (channels, numSourceChannels, numSamples);

    return writer.writeFromFloatArrays (channels, numSourceChannels, numSamples);
}

bool WavAudioFormatWriter::flush()
{
    // The header rewrite can write the pad byte at the end of the data, which is where the stream
    // stands after the last write. Going back there lets the next write overwrite that pad byte.
    const auto position = output->getPosition();

    if (! writeHeader())
        return false;

    if (! output->setPosition (position))
        return false;

    output->flush();
    return true;
}

} // namespace juce::mod
