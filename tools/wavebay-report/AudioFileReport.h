#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace wavebay::inspect
{

/** What the inspector reports about one file or one multi-mono set. */
struct Inspection
{
    juce::String file;
    bool ok = false;
    juce::String error;          ///< why the file could not be read, when not ok

    juce::String format;
    double sampleRate = 0.0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    juce::int64 frames = 0;
    juce::StringPairArray metadata;
    juce::String sha256;         ///< of the decoded samples, see decodedSampleSha256()
};

/** The number of frames decoded at once. */
inline constexpr int framesPerBlock = 65536;

/** Registers the program's formats in a new manager. */
std::unique_ptr<juce::AudioFormatManager> createFormatManager();

/** Opens a file by its content: every registered format is tried in order,
    whatever the file's extension. Returns null and a reason when no format
    reads it.
*/
std::unique_ptr<juce::AudioFormatReader> openByContent (juce::AudioFormatManager& formats,
                                                        const juce::File& file,
                                                        juce::String& error);

/** Decodes every frame of the reader, block by block, and returns the SHA-256
    (lowercase hex) of the samples as interleaved little-endian 32-bit floats,
    integers scaled so that full scale is 1.0. Returns an empty string and a
    reason when a block cannot be read.
*/
juce::String decodedSampleSha256 (juce::AudioFormatReader& reader, juce::String& error);

/** Fills the description of an open reader, decoding it for the checksum. */
Inspection inspectReader (juce::AudioFormatReader& reader, const juce::File& file);

/** Opens and inspects one file. */
Inspection inspectFile (juce::AudioFormatManager& formats, const juce::File& file);

/** Opens the files as one multi-mono set and inspects it; "file" is the first. */
Inspection inspectMultiMono (const juce::Array<juce::File>& files);

/** The bit depth the WAV writer is given for a source: 32 for floating-point
    sources, otherwise the smallest of 8, 16, 24 and 32 that holds the source's
    bits, so that no bit of a sample is lost.
*/
int rewriteBitDepth (const juce::AudioFormatReader& source);

/** Reads the source and writes it to the target through the program's WAV
    writer with the same rate, channels, bit depth and metadata, streaming in
    blocks. The target is written beside itself under a temporary name, checked,
    and only then moved into place; on failure it is left as it was. Returns
    the inspection of the target, or an inspection that is not ok with the
    reason.
*/
Inspection rewriteFile (juce::AudioFormatManager& formats, const juce::File& source, const juce::File& target);

/** The inspection as one line of JSON, without the line break. */
std::string toJson (const Inspection& inspection);

/** Runs the inspector's command line, printing to the stream. Returns the
    exit status: 0 when everything was read (or written), 1 otherwise, 2 for
    a usage error.
*/
int runCommandLine (const juce::StringArray& arguments, std::ostream& out, std::ostream& errors);

} // namespace wavebay::inspect
