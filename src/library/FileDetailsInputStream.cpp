/*
 * Wraps one read-only descriptor of a regular file in a juce::InputStream whose position moves
 * only through read and setPosition. read serves bytes from a single buffer of bufferSize bytes
 * that starts at bufferStart and holds bufferFill bytes. When the position falls outside it, read
 * refills it with readAt at that position, while requests of bufferSize or more bypass it. readAt
 * loops over pread, which leaves the descriptor's own offset alone, so seeking costs no system
 * call.
 */
#include "library/FileDetailsInputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileDetailsInputStream::FileDetailsInputStream (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // Each early return leaves handle at -1, so openedOk is false and read returns 0.
    if (path.isEmpty())
        return;

    // O_NONBLOCK: a pipe that took the file's name must not hold the reader.
    const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return;

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return;
    }

    handle = fd;
    // The length is fixed here, so later growth of the file is not seen by getTotalLength or
    // isExhausted.
    totalLength = (juce::int64) info.st_size;
    buffer.malloc (bufferSize);
}

FileDetailsInputStream::~FileDetailsInputStream()
{
    if (handle >= 0)
        ::close (handle);
}

bool FileDetailsInputStream::setPosition (juce::int64 newPosition)
{
    if (handle < 0 || newPosition < 0)
        return false;

    // Only the position moves; the buffer stays and is reused when the new position falls inside
    // it.
    position = newPosition;
    return true;
}

juce::int64 FileDetailsInputStream::readAt (juce::int64 filePosition, char* destination, juce::int64 numBytes) const
{
    juce::int64 done = 0;

    while (done < numBytes)
    {
        const auto got = ::pread (handle, destination + done, (size_t) (numBytes - done), (off_t) (filePosition + done));

        // An interrupted call is retried; zero means end of file, and an error stops with what was
        // read so far.
        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        done += got;
    }

    return done;
}

int FileDetailsInputStream::read (void* destination, int numBytes)
{
    jassert (destination != nullptr && numBytes >= 0);

    if (handle < 0 || destination == nullptr || numBytes <= 0)
        return 0;

    auto* out = static_cast<char*> (destination);
    juce::int64 done = 0;

    while (done < numBytes)
    {
        // What the buffer holds at the position.
        if (position >= bufferStart && position < bufferStart + bufferFill)
        {
            // Example: after a fill of 4096 bytes from 0, reading 8 bytes at 8 copies from buffer
            // offset 8 with no system call.
            const auto n = juce::jmin ((juce::int64) numBytes - done, bufferStart + bufferFill - position);
            std::memcpy (out + done, buffer.get() + (position - bufferStart), (size_t) n);
            done += n;
            position += n;
            continue;
        }

        const auto wanted = (juce::int64) numBytes - done;

        // Large reads go straight to the destination.
        if (wanted >= bufferSize)
        {
            const auto got = readAt (position, out + done, wanted);
            done += got;
            position += got;
            break;
        }

        bufferStart = position;
        bufferFill = readAt (position, buffer.get(), bufferSize);

        // End of file or an error: what was copied so far is returned, and the emptied buffer
        // matches no position.
        if (bufferFill <= 0)
        {
            bufferFill = 0;
            break;
        }
    }

    return (int) done;
}
