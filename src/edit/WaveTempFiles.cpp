#include "edit/WaveTempFiles.h"

#include "formats/MultiMonoWavAudioFormatWriter.h"
#include "formats/WavAudioFormat.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Output buffering of a temporary file.
    constexpr size_t streamBufferBytes = 16384;

    // Temporary material keeps everything a float sample can hold, overs included.
    constexpr int tempBitsPerSample = 32;
    constexpr int floatingPointQuality = 0;

    // Attempts to find a free name before giving up (only a flood of collisions gets there).
    constexpr int maxNameAttempts = 1000;

    juce::File systemTempFolder()
    {
        const auto* tmpdir = std::getenv ("TMPDIR");

        if (tmpdir != nullptr && juce::File::isAbsolutePath (tmpdir))
            return juce::File (tmpdir);

        return juce::File ("/tmp");
    }

    /** True when the path is a real folder of this user that nobody else may
        enter; repairs the permissions of the user's own folder.
    */
    bool isPrivateFolderOfUser (const juce::File& folder)
    {
        const auto pathText = folder.getFullPathName();
        const auto* path = pathText.toRawUTF8();
        struct stat info {};

        if (lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != geteuid())
            return false;

        if ((info.st_mode & 077) != 0)
        {
            if (chmod (path, 0700) != 0 || lstat (path, &info) != 0)
                return false;

            if (! S_ISDIR (info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
                return false;
        }

        return true;
    }

    /** The next random prefix, "%08u" of the framework's system generator,
        which itself is not safe to share between threads.
    */
    juce::String nextRandomPrefix()
    {
        static juce::SpinLock lock;
        const juce::SpinLock::ScopedLockType scoped (lock);
        return juce::String::formatted ("%08u", (unsigned int) juce::Random::getSystemRandom().nextInt());
    }

    /** Creates the file only if no file of that name exists yet, atomically,
        so that two reservations never get the same name.
    */
    bool createExclusively (const juce::File& file)
    {
        const auto handle = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (handle < 0)
            return false;

        close (handle);
        return true;
    }
}

juce::File getWaveTempFolder()
{
    const auto base = systemTempFolder();

    // A $TMPDIR that names a folder not made yet is made, as a shell's mkdir -p would.
    if (! base.exists() && base.createDirectory().failed())
        return {};

    const auto folder = base.getChildFile ("varnix-wavebay-" + juce::String ((juce::uint32) geteuid()));

    if (mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return {};

    return isPrivateFolderOfUser (folder) ? folder : juce::File();
}

juce::Array<juce::File> createTempFileNames (int count)
{
    juce::Array<juce::File> names;

    if (count <= 0)
        return names;

    const auto folder = getWaveTempFolder();

    if (folder == juce::File())
        return names;

    while (names.size() < count)
    {
        bool reserved = false;

        for (int attempt = 0; attempt < maxNameAttempts && ! reserved; ++attempt)
        {
            const auto name = folder.getNonexistentChildFile (nextRandomPrefix(), ".wav", true);

            if (createExclusively (name))
            {
                names.add (name);
                reserved = true;
            }
            else if (errno != EEXIST)
            {
                break;
            }
        }

        if (! reserved)
        {
            for (const auto& name : names)
                name.deleteFile();

            return {};
        }
    }

    return names;
}

std::unique_ptr<juce::AudioFormatWriter> createTempWriter (const juce::Array<juce::File>& names, WaveFormat format)
{
    if (names.isEmpty() || format.numChannels <= 0 || format.sampleRate <= 0.0)
        return {};

    if (names.size() > 1)
    {
        if (names.size() != format.numChannels)
            return {};

        return MultiMonoWavAudioFormatWriter::create (names, tempBitsPerSample, {}, format.sampleRate);
    }

    auto stream = std::make_unique<juce::FileOutputStream> (names.getFirst(), streamBufferBytes);

    if (! stream->openedOk() || ! stream->setPosition (0) || stream->truncate().failed())
        return {};

    juce::mod::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), format.sampleRate,
                                                                          juce::mod::WavAudioFormat::canonicalChannelSet (format.numChannels),
                                                                          tempBitsPerSample, {}, floatingPointQuality));

    if (writer != nullptr)
        stream.release(); // now owned by the writer

    return writer;
}

void removeLeftoverTempFiles()
{
    const auto folder = getWaveTempFolder();

    if (folder == juce::File())
        return;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        entry.getFile().deleteFile();
}
