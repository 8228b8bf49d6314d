/*
 * Implements the wavebay-inspect command line. It opens audio files by their content with the
 * program's registered formats and describes each one: format, layout, metadata and a SHA-256 of
 * the decoded samples, printed as one JSON line per result. runCommandLine sends plain files
 * through inspectFile, sets through inspectMultiMono and --rewrite through rewriteFile.
 * rewriteFile writes a temporary file with the program's WAV writer, checks it against the source
 * by the sample hash, and only then moves it over the target. Failures are Inspections too, built
 * by failure, and every result ends in toJson.
 */
#include "AudioFileReport.h"

#include "formats/WavChunks.h"

#include "formats/AppAudioFormats.h"
#include "Json.h"
#include "formats/MultiMonoWavAudioFormatReader.h"
#include "Sha256.h"
#include "formats/WavAudioFormat.h"
#include "formats/WavChunks.h"

#include <cstring>
#include <ostream>
#include <vector>

namespace wavebay::inspect
{

namespace
{
    // The format is left empty, which toJson takes as the sign to print only file, ok and error.
    Inspection failure (const juce::String& file, const juce::String& reason)
    {
        Inspection result;
        result.file = file;
        result.ok = false;
        result.error = reason;
        return result;
    }

    juce::File fileFromArgument (const juce::String& argument)
    {
        // A relative argument is resolved against the working folder; an absolute one is kept as
        // it is.
        return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }

    // Returns empty when the file can be tried, and the reason otherwise, so callers can tell a
    // missing file from an unreadable one.
    juce::String whyNotReadable (const juce::File& file)
    {
        if (! file.exists())
            return "file not found";

        if (file.isDirectory())
            return "is a folder, not a file";

        return {};
    }

    const char* const usage =
        "Usage:\n"
        "  wavebay-inspect FILE...                  one line of JSON per file\n"
        "  wavebay-inspect --multi-mono FILE...     the files read as one multi-mono set\n"
        "  wavebay-inspect --rewrite IN OUT         IN written to OUT by the program's WAV writer\n"
        "Exit status: 0 when every file was read (or written), 1 otherwise, 2 for a usage error.\n";
}

//==============================================================================
std::unique_ptr<juce::AudioFormatManager> createFormatManager()
{
    auto formats = std::make_unique<juce::AudioFormatManager>();
    registerAppAudioFormats (*formats);
    return formats;
}

std::unique_ptr<juce::AudioFormatReader> openByContent (juce::AudioFormatManager& formats,
                                                        const juce::File& file,
                                                        juce::String& error)
{
    // The existence and folder checks come first, so that their plain reasons are reported instead
    // of a generic stream error.
    error = whyNotReadable (file);

    if (error.isNotEmpty())
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
    {
        error = "cannot open the file: " + stream->getStatus().getErrorMessage();
        return {};
    }

    // The manager tries its registered formats on the stream's content, so the file's extension
    // plays no part; the stream is handed over with the call.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        error = "not a readable audio file";

    return reader;
}

juce::String decodedSampleSha256 (juce::AudioFormatReader& reader, juce::String& error)
{
    // The decoded float samples are hashed, so two files that decode to the same samples in the
    // same channel count get the same checksum, whatever their encoding.
    const auto numChannels = (int) reader.numChannels;
    const auto length = reader.lengthInSamples;

    if (numChannels <= 0)
    {
        error = "the file has no channels";
        return {};
    }

    if (length < 0)
    {
        error = "the file has a negative length";
        return {};
    }

    // The buffer always holds at least one frame. A file of zero frames gets a one-frame buffer,
    // the loop never runs, and the hash of no input is returned. A longer file is read in blocks
    // of framesPerBlock frames, with the last block shorter.
    const auto blockFrames = (int) juce::jlimit ((juce::int64) 1, (juce::int64) framesPerBlock, length);
    juce::AudioBuffer<float> buffer (numChannels, blockFrames);
    std::vector<std::uint8_t> interleaved ((size_t) blockFrames * (size_t) numChannels * 4);
    Sha256 hash;

    for (juce::int64 position = 0; position < length;)
    {
        const auto frames = (int) juce::jmin ((juce::int64) blockFrames, length - position);

        if (! reader.read (buffer.getArrayOfWritePointers(), numChannels, position, frames))
        {
            error = "read error in the block starting at frame " + juce::String (position);
            return {};
        }

        auto* out = interleaved.data();

        for (int frame = 0; frame < frames; ++frame)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                // Each float's bit pattern is stored lowest byte first, so the hashed bytes are
                // the same on hosts of either byte order. Frames are interleaved channel by
                // channel.
                std::uint32_t bits;
                std::memcpy (&bits, buffer.getReadPointer (channel, frame), sizeof (bits));

                *out++ = (std::uint8_t) bits;
                *out++ = (std::uint8_t) (bits >> 8);
                *out++ = (std::uint8_t) (bits >> 16);
                *out++ = (std::uint8_t) (bits >> 24);
            }
        }

        // Only the bytes filled for this block are hashed, which on the last, shorter block is
        // less than the whole vector.
        hash.update (interleaved.data(), (size_t) (out - interleaved.data()));
        position += frames;
    }

    return juce::String (hash.finishHex());
}

Inspection inspectReader (juce::AudioFormatReader& reader, const juce::File& file)
{
    Inspection result;
    result.file = file.getFullPathName();
    result.format = reader.getFormatName();
    result.sampleRate = reader.sampleRate;
    result.channels = (int) reader.numChannels;
    result.bitsPerSample = (int) reader.bitsPerSample;
    result.isFloat = reader.usesFloatingPointData;
    result.frames = reader.lengthInSamples;
    result.metadata = reader.metadataValues;

    juce::String error;
    result.sha256 = decodedSampleSha256 (reader, error);
    result.ok = error.isEmpty();
    result.error = error;
    return result;
}

Inspection inspectFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    juce::String error;
    const auto reader = openByContent (formats, file, error);

    if (reader == nullptr)
        return failure (file.getFullPathName(), error);

    return inspectReader (*reader, file);
}

Inspection inspectMultiMono (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return failure ({}, "no files given");

    // Each file is checked first so that the error names the file at fault; the reported file is
    // always the first of the set.
    for (const auto& file : files)
    {
        const auto reason = whyNotReadable (file);

        if (reason.isNotEmpty())
            return failure (files.getFirst().getFullPathName(), file.getFullPathName() + ": " + reason);
    }

    const auto reader = MultiMonoWavAudioFormatReader::create (files);

    if (reader == nullptr)
        return failure (files.getFirst().getFullPathName(),
                        "not a readable multi-mono set: every file must be a readable mono WAV file");

    return inspectReader (*reader, files.getFirst());
}

int rewriteBitDepth (const juce::AudioFormatReader& source)
{
    return juce::mod::WavAudioFormat::bitDepthHolding (source);
}

Inspection rewriteFile (juce::AudioFormatManager& formats, const juce::File& source, const juce::File& target)
{
    const auto targetName = target.getFullPathName();
    juce::String error;
    auto reader = openByContent (formats, source, error);

    if (reader == nullptr)
        return failure (targetName, "cannot read " + source.getFullPathName() + ": " + error);

    if (reader->numChannels == 0 || reader->sampleRate <= 0.0)
        return failure (targetName, "cannot read " + source.getFullPathName() + ": no channels or no sample rate");

    if (target.isDirectory())
        return failure (targetName, "is a folder, not a file");

    // The source's checksum is taken before writing; the written file must match it further down.
    const auto sourceChecksum = decodedSampleSha256 (*reader, error);

    if (sourceChecksum.isEmpty())
        return failure (targetName, "cannot read " + source.getFullPathName() + ": " + error);

    const auto bits = rewriteBitDepth (*reader);
    const auto qualityIndex = (! reader->usesFloatingPointData && bits == 32) ? 1 : 0; // 32-bit integers stay integers
    // The hidden temporary file lies beside the target. The target stays untouched until the
    // checks below pass, and the temporary file is removed when this object goes.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

        if (! stream->openedOk())
            return failure (targetName, "cannot create " + temporary.getFile().getFullPathName() + ": "
                                            + stream->getStatus().getErrorMessage());

        juce::mod::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        const auto layout = reader->getChannelLayout();

        // The channel layout is tried first so that the written file keeps it. When the layout
        // does not match the channel count, or the writer refuses it, a writer is made from the
        // count alone.
        if (layout.size() == (int) reader->numChannels && wav.isChannelLayoutSupported (layout))
            writer.reset (wav.createWriterFor (stream.get(), reader->sampleRate, layout, bits,
                                               reader->metadataValues, qualityIndex));

        if (writer == nullptr)
            writer.reset (wav.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels, bits,
                                               reader->metadataValues, qualityIndex));

        if (writer == nullptr)
            return failure (targetName, "the WAV writer refused " + juce::String (reader->numChannels) + " channels of "
                                            + juce::String (bits) + " bits at " + juce::String (reader->sampleRate) + " Hz");

        stream.release(); // the writer owns it now

        // A start of 0 and a length of -1 ask for all of the reader's samples.
        if (! writer->writeFromAudioReader (*reader, 0, -1))
            return failure (targetName, "writing the samples failed");

        writer.reset(); // finalises the file
    }

    // Check what was written before it replaces anything.
    const auto written = openByContent (formats, temporary.getFile(), error);

    if (written == nullptr)
        return failure (targetName, "the written file cannot be read back: " + error);

    if (written->lengthInSamples != reader->lengthInSamples || written->numChannels != reader->numChannels
        || written->sampleRate != reader->sampleRate)
        return failure (targetName, "the written file does not match the source (frames, channels or rate)");

    const auto writtenChecksum = decodedSampleSha256 (*written, error);

    // A failed read leaves writtenChecksum empty, which differs from the source's non-empty
    // checksum, so a read error also ends here, with its reason appended.
    if (writtenChecksum != sourceChecksum)
        return failure (targetName, "the written samples differ from the source"
                                        + (error.isNotEmpty() ? ": " + error : juce::String()));

    // The source reader, with its stream on the source file, is closed before the target is
    // replaced; IN and OUT may name the same file.
    reader.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        return failure (targetName, "cannot move the written file into place");

    // The result describes the file now in place, read afresh, so what is printed is what was
    // written.
    return inspectFile (formats, target);
}

//==============================================================================
namespace
{
    // The kept chunks of a chunk list as [{"id":..,"size":..,"place":..}], in file order.
    std::string chunkListJson (const juce::String& encoded)
    {
        // For example, the chunks "fmt ", LIST, data, smpl give [LIST before data, smpl after
        // data]. "fmt " and data are left out; data only switches the place for the chunks after
        // it.
        juce::mod::WavChunks::ChunkList chunks;
        juce::mod::WavChunks::decode (encoded, chunks);
        std::string list = "[";
        const char* place = "before data";

        for (const auto& chunk : chunks)
        {
            if (chunk.id == juce::mod::WavChunks::idOf ("fmt "))
                continue;

            if (chunk.id == juce::mod::WavChunks::idOf ("data"))
            {
                place = "after data";
                continue;
            }

            JsonObject entry;
            entry.addString ("id", juce::mod::WavChunks::idToString (chunk.id));
            entry.addInteger ("size", (juce::int64) chunk.content.getSize());
            entry.addString ("place", place);
            // The list holds only "[" until the first entry, so a size above one means a comma is
            // needed.
            list += (list.size() > 1 ? "," : "") + entry.toString();
        }

        return list + "]";
    }
}

std::string toJson (const Inspection& inspection)
{
    JsonObject json;
    json.addString ("file", inspection.file);
    json.addBool ("ok", inspection.ok);

    // A result from failure has no format and prints only file, ok and error. A reader whose
    // samples could not be read does have a format, so it prints every field, with ok false and
    // sha256 null.
    if (! inspection.ok)
    {
        json.addString ("error", inspection.error.isNotEmpty() ? inspection.error : juce::String ("unknown error"));

        if (inspection.format.isEmpty())
            return json.toString();
    }
    else
    {
        json.addNull ("error");
    }

    json.addString ("format", inspection.format);
    json.addNumber ("sampleRate", inspection.sampleRate);
    json.addInteger ("channels", inspection.channels);
    json.addInteger ("bitsPerSample", inspection.bitsPerSample);
    json.addBool ("float", inspection.isFloat);
    json.addInteger ("frames", inspection.frames);
    // The chunk lists are bytes, not values: they are shown as lists of chunks.
    juce::StringPairArray values (inspection.metadata);

    // The keys are taken from the original map while entries are removed from the copy, so the
    // loop never walks a map it is changing.
    for (const auto& key : inspection.metadata.getAllKeys())
        if (juce::mod::WavChunks::isChunkListKey (key))
            values.remove (juce::StringRef (key));

    json.addStringMap ("metadata", values);

    if (inspection.metadata.containsKey (juce::mod::WavChunks::Keys::ixml))
        json.addString ("iXML", inspection.metadata[juce::mod::WavChunks::Keys::ixml]);
    else
        json.addNull ("iXML");

    json.addJson ("chunks", chunkListJson (inspection.metadata[juce::mod::WavChunks::Keys::chunks]));

    if (inspection.metadata.containsKey (juce::mod::WavChunks::memberKey (1)))
    {
        std::string members = "[";

        // Members are numbered from 1 and read until the first missing number, so a gap ends the
        // list.
        for (int i = 1; inspection.metadata.containsKey (juce::mod::WavChunks::memberKey (i)); ++i)
            members += (i > 1 ? "," : "") + chunkListJson (inspection.metadata[juce::mod::WavChunks::memberKey (i)]);

        json.addJson ("chunksOfFurtherFiles", members + "]");
    }

    if (inspection.sha256.isNotEmpty())
        json.addString ("sha256", inspection.sha256);
    else
        json.addNull ("sha256");

    return json.toString();
}

int runCommandLine (const juce::StringArray& arguments, std::ostream& out, std::ostream& errors)
{
    if (arguments.isEmpty())
    {
        errors << usage;
        return 2;
    }

    if (arguments[0] == "--help" || arguments[0] == "-h")
    {
        out << usage;
        return 0;
    }

    // The manager is made once and shared by every file of the run; the multi-mono mode does not
    // use it.
    auto formats = createFormatManager();
    const auto print = [&out] (const Inspection& inspection, const juce::String& shownName)
    {
        // The file is shown as the user typed it, not as the full path the inspection holds.
        auto shown = inspection;
        shown.file = shownName;
        out << toJson (shown) << '\n';
        // Each line is flushed so that every result appears as soon as its file is done.
        out.flush();
        return shown.ok;
    };

    if (arguments[0] == "--multi-mono")
    {
        if (arguments.size() < 2)
        {
            errors << "--multi-mono needs at least one file\n" << usage;
            return 2;
        }

        juce::Array<juce::File> files;

        for (int i = 1; i < arguments.size(); ++i)
            files.add (fileFromArgument (arguments[i]));

        // A set is reported under the name of its first file.
        return print (inspectMultiMono (files), arguments[1]) ? 0 : 1;
    }

    if (arguments[0] == "--rewrite")
    {
        if (arguments.size() != 3)
        {
            errors << "--rewrite needs exactly two files, IN and OUT\n" << usage;
            return 2;
        }

        return print (rewriteFile (*formats, fileFromArgument (arguments[1]), fileFromArgument (arguments[2])),
                      arguments[2]) ? 0 : 1;
    }

    auto first = 0;

    // "--" lets file names that start with a dash follow it. Given alone, with no file after it,
    // it is a usage error below.
    if (arguments[0] == "--")
        first = 1;
    else if (arguments[0].startsWith ("-"))
    {
        errors << "unknown option " << arguments[0].toStdString() << '\n' << usage;
        return 2;
    }

    if (first >= arguments.size())
    {
        errors << usage;
        return 2;
    }

    bool allRead = true;

    // print runs before the && so that every file is printed even after a failure; the run ends
    // with 1 when any file failed.
    for (int i = first; i < arguments.size(); ++i)
        allRead = print (inspectFile (*formats, fileFromArgument (arguments[i])), arguments[i]) && allRead;

    return allRead ? 0 : 1;
}

} // namespace wavebay::inspect
