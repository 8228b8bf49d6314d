#include "FileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    constexpr size_t copyBlockSize = 1 << 20;

    // Longest file name (in bytes) that still gets its own name inside the
    // temporary name of a copy; longer ones would not fit into NAME_MAX.
    constexpr size_t longestNameInTemporaryName = 200;

    const char* pathOf (const juce::File& file)
    {
        return file.getFullPathName().toRawUTF8();
    }

    bool lstatOf (const juce::File& file, struct stat& info)
    {
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    bool existsOrIsLink (const juce::File& file)
    {
        struct stat info {};
        return lstatOf (file, info);
    }

    juce::String describe (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    /** Renames without ever replacing an existing name; 0, or the errno of the failure. */
    int renameNoReplace (const juce::File& from, const juce::File& to)
    {
        if (from.getFullPathName().isEmpty() || to.getFullPathName().isEmpty())
            return ENOENT;

        // Renaming a file onto its own name would "succeed" without doing anything.
        if (from.getFullPathName() == to.getFullPathName())
            return EEXIST;

        struct stat source {};

        if (! lstatOf (from, source))
            return errno;

        struct stat existing {};

        if (lstatOf (to, existing) && existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
        {
            // Two hard links of one file: rename() would quietly leave both.
            if (existing.st_nlink > 1)
                return EEXIST;

            // The same file under a name that differs only in letter case, on a
            // file system that ignores case: only a plain rename changes the case.
            return ::rename (pathOf (from), pathOf (to)) == 0 ? 0 : errno;
        }

        const juce::String fromPath (from.getFullPathName()), toPath (to.getFullPathName());

        if (::renameat2 (AT_FDCWD, fromPath.toRawUTF8(), AT_FDCWD, toPath.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return 0;

        const auto error = errno;

        if (error != EINVAL && error != ENOSYS)
            return error;

        // The file system cannot rename without replacing: a hard link cannot
        // replace anything either. Regular files only.
        if (! S_ISREG (source.st_mode))
            return error;

        if (::link (fromPath.toRawUTF8(), toPath.toRawUTF8()) != 0)
            return errno;

        if (::unlink (fromPath.toRawUTF8()) != 0)
        {
            const auto unlinkError = errno;
            ::unlink (toPath.toRawUTF8());
            return unlinkError;
        }

        return 0;
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            data += written;
            size -= (size_t) written;
        }

        return true;
    }

    /** Closes the descriptor when it goes out of scope. */
    struct ScopedDescriptor
    {
        explicit ScopedDescriptor (int descriptor) noexcept : fd (descriptor) {}
        ~ScopedDescriptor() { close(); }

        bool close() noexcept
        {
            if (fd < 0)
                return true;

            const auto result = ::close (fd);
            fd = -1;
            return result == 0;
        }

        int fd;

        JUCE_DECLARE_NON_COPYABLE (ScopedDescriptor)
    };

    /** A hidden name in the target's folder for a copy in progress. */
    juce::File temporaryFileFor (const juce::File& target, juce::Random& random)
    {
        const auto name = target.getFileName();
        const auto suffix = ".partial-" + juce::String::toHexString (random.nextInt64());
        const auto shortEnough = std::strlen (name.toRawUTF8()) <= longestNameInTemporaryName;

        return target.getParentDirectory().getChildFile ("." + (shortEnough ? name : juce::String ("wavebay")) + suffix);
    }

    /** Copies the source to the target block by block through a temporary file
        that is synced and checked before it gets the target's name; the target
        is never replaced. Nothing is left behind on failure.
    */
    bool copyVerified (const juce::File& source, const juce::File& target)
    {
        if (existsOrIsLink (target))
            return false;

        ScopedDescriptor input (::open (pathOf (source), O_RDONLY | O_CLOEXEC));

        if (input.fd < 0)
            return false;

        struct stat sourceInfo {};

        if (::fstat (input.fd, &sourceInfo) != 0 || ! S_ISREG (sourceInfo.st_mode))
            return false;

        juce::Random random;
        juce::File temporary;
        int outputFd = -1;

        for (int attempt = 0; attempt < 10 && outputFd < 0; ++attempt)
        {
            temporary = temporaryFileFor (target, random);
            outputFd = ::open (pathOf (temporary), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sourceInfo.st_mode & 0777);

            if (outputFd < 0 && errno != EEXIST)
                return false;
        }

        if (outputFd < 0)
            return false;

        ScopedDescriptor output (outputFd);

        const auto copied = [&]
        {
            std::vector<char> block (copyBlockSize);
            juce::int64 total = 0;

            for (;;)
            {
                const auto numRead = ::read (input.fd, block.data(), block.size());

                if (numRead < 0)
                {
                    if (errno == EINTR)
                        continue;

                    return false;
                }

                if (numRead == 0)
                    break;

                if (! writeAll (output.fd, block.data(), (size_t) numRead))
                    return false;

                total += numRead;
            }

            // The recording's times travel with it.
            const struct timespec times[2] { sourceInfo.st_atim, sourceInfo.st_mtim };
            ::futimens (output.fd, times);

            struct stat copyInfo {};

            return ::fsync (output.fd) == 0
                && ::fstat (output.fd, &copyInfo) == 0
                && total == (juce::int64) sourceInfo.st_size
                && copyInfo.st_size == sourceInfo.st_size;
        }();

        if (! output.close() || ! copied || renameNoReplace (temporary, target) != 0)
        {
            ::unlink (pathOf (temporary));
            return false;
        }

        // Make the new name itself durable before anyone relies on it.
        ScopedDescriptor folder (::open (pathOf (target.getParentDirectory()), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        if (folder.fd >= 0)
            ::fsync (folder.fd);

        return true;
    }

    juce::String failureMessage (bool move, const juce::File& source, const juce::File& target)
    {
        return juce::String (move ? "Could not move " : "Could not copy ") + source.getFullPathName().quoted()
             + " to " + target.getFullPathName().quoted() + ".";
    }
}

namespace FileOperations
{
    bool hasInvalidNameCharacters (const juce::String& name)
    {
        return name.containsAnyOf ("\"<>|:*?\\/") || name == "." || name == "..";
    }

    juce::Result renameWithoutReplacing (const juce::File& from, const juce::File& to)
    {
        const auto error = renameNoReplace (from, to);

        if (error == 0)
            return juce::Result::ok();

        return juce::Result::fail ("Could not rename " + from.getFullPathName().quoted() + " to "
                                   + to.getFullPathName().quoted() + ": " + describe (error));
    }

    juce::String checkTarget (const juce::File& source, const juce::File& destination)
    {
        if (source.getFullPathName().isEmpty() || destination.getFullPathName().isEmpty())
            return "The specified file name is invalid.";

        if (existsOrIsLink (destination.getChildFile (source.getFileName())))
            return "A file with the same name already exists.";

        return {};
    }

    TransferResult transferFiles (const juce::Array<juce::File>& files, const juce::File& destination, bool move)
    {
        TransferResult result;

        for (const auto& file : files)
        {
            const auto target = destination.getChildFile (file.getFileName());

            // Folders are refused before anything is transferred; one that
            // slipped through is left alone.
            if (file.getFullPathName().isEmpty() || destination.getFullPathName().isEmpty() || file.isDirectory())
            {
                result.failures.add (failureMessage (move, file, target));
                continue;
            }

            if (! move)
            {
                if (copyVerified (file, target))
                    result.created.add (target);
                else
                    result.failures.add (failureMessage (move, file, target));

                continue;
            }

            const auto error = renameNoReplace (file, target);

            if (error == 0)
            {
                result.moved.add (file);
                result.created.add (target);
                continue;
            }

            // Another file system: the source goes only once its copy is complete.
            if (error != EXDEV || ! copyVerified (file, target))
            {
                result.failures.add (failureMessage (move, file, target));
                continue;
            }

            result.created.add (target);

            if (::unlink (pathOf (file)) == 0)
                result.moved.add (file);
            else
                result.failures.add (failureMessage (move, file, target));
        }

        return result;
    }
}
