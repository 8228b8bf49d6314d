#include "library/FileOperations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr size_t copyBlockSize = 1 << 20;

    // Longest file name (in bytes) that still gets its own name inside the
    // temporary name of a copy; longer ones would not fit into NAME_MAX.
    constexpr size_t longestNameInTemporaryName = 200;

    // Paths are handled as the bytes the file system holds, so that a name
    // that is not valid UTF-8 inside a copied folder is copied as it is.
    using Path = std::string;

    Path pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    Path childOf (const Path& folder, const Path& name)
    {
        return ! folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
    }

    Path parentOf (const Path& path)
    {
        const auto slash = path.find_last_of ('/');

        if (slash == Path::npos)
            return ".";

        return slash == 0 ? Path ("/") : path.substr (0, slash);
    }

    Path nameOf (const Path& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == Path::npos ? path : path.substr (slash + 1);
    }

    bool lstatOf (const Path& path, struct stat& info)
    {
        return ::lstat (path.c_str(), &info) == 0;
    }

    bool existsOrIsLink (const Path& path)
    {
        struct stat info {};
        return lstatOf (path, info);
    }

    bool isSameEntry (const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    bool isSameTime (const struct timespec& a, const struct timespec& b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    juce::String describe (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    /** Renames without ever replacing an existing name; 0, or the errno of the failure. */
    int renameNoReplace (const Path& from, const Path& to)
    {
        if (from.empty() || to.empty())
            return ENOENT;

        // Renaming a file onto its own name would "succeed" without doing anything.
        if (from == to)
            return EEXIST;

        struct stat source {};

        if (! lstatOf (from, source))
            return errno;

        struct stat existing {};

        if (lstatOf (to, existing) && isSameEntry (existing, source))
        {
            // Two hard links of one file: rename() would quietly leave both.
            if (! S_ISDIR (existing.st_mode) && existing.st_nlink > 1)
                return EEXIST;

            // The same file under a name that differs only in letter case, on a
            // file system that ignores case: only a plain rename changes the case.
            return ::rename (from.c_str(), to.c_str()) == 0 ? 0 : errno;
        }

        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;

        const auto error = errno;

        if (error != EINVAL && error != ENOSYS)
            return error;

        // The file system cannot rename without replacing.
        if (S_ISDIR (source.st_mode))
        {
            // A folder may replace only an empty folder: one made here for it,
            // which fails when the name is taken. Anything that appears inside
            // it meanwhile makes the rename fail, and stays.
            if (::mkdir (to.c_str(), 0700) != 0)
                return errno;

            struct stat made {};
            lstatOf (to, made);

            if (::rename (from.c_str(), to.c_str()) == 0)
                return 0;

            const auto renameError = errno;
            struct stat now {};

            if (lstatOf (to, now) && isSameEntry (now, made))
                ::rmdir (to.c_str());

            return renameError;
        }

        // A hard link cannot replace anything either. Regular files only.
        if (! S_ISREG (source.st_mode))
            return error;

        if (::link (from.c_str(), to.c_str()) != 0)
            return errno;

        if (::unlink (from.c_str()) != 0)
        {
            const auto unlinkError = errno;
            ::unlink (to.c_str());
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

    void syncFolder (const Path& folder)
    {
        ScopedDescriptor descriptor (::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

        if (descriptor.fd >= 0)
            ::fsync (descriptor.fd);
    }

    /** A hidden name in the target's folder for a copy in progress. */
    Path temporaryFileFor (const Path& target, juce::Random& random)
    {
        const auto name = nameOf (target);
        const auto suffix = ".partial-" + juce::String::toHexString (random.nextInt64()).toStdString();
        const auto base = name.size() <= longestNameInTemporaryName ? name : Path ("wavebay");

        return childOf (parentOf (target), "." + base + suffix);
    }

    /** How copyFileVerified opens its source. */
    enum class SourceLink
    {
        follow,     ///< a link given by the user: its file is copied
        refuse      ///< an entry inside a copied folder that was a file when listed: never leave the tree
    };

    /** Copies the source to the target block by block through a temporary file
        that is synced and checked before it gets the target's name; the target
        is never replaced. Nothing is left behind on failure. On success
        copiedInfo holds what the source was as it was copied, and madeInfo
        the identity of the new file.
    */
    bool copyFileVerified (const Path& source, const Path& target, SourceLink sourceLink,
                           struct stat& copiedInfo, struct stat& madeInfo)
    {
        if (existsOrIsLink (target))
            return false;

        // Not blocking: a pipe that took a file's place must not hang the copy.
        const auto flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (sourceLink == SourceLink::refuse ? O_NOFOLLOW : 0);
        ScopedDescriptor input (::open (source.c_str(), flags));

        if (input.fd < 0)
            return false;

        struct stat sourceInfo {};

        if (::fstat (input.fd, &sourceInfo) != 0 || ! S_ISREG (sourceInfo.st_mode))
            return false;

        juce::Random random;
        Path temporary;
        int outputFd = -1;

        for (int attempt = 0; attempt < 10 && outputFd < 0; ++attempt)
        {
            temporary = temporaryFileFor (target, random);
            outputFd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sourceInfo.st_mode & 0777);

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

            return ::fsync (output.fd) == 0
                && ::fstat (output.fd, &madeInfo) == 0
                && total == (juce::int64) sourceInfo.st_size
                && madeInfo.st_size == sourceInfo.st_size;
        }();

        if (! output.close() || ! copied || renameNoReplace (temporary, target) != 0)
        {
            ::unlink (temporary.c_str());
            return false;
        }

        // Make the new name itself durable before anyone relies on it.
        syncFolder (parentOf (target));

        copiedInfo = sourceInfo;
        return true;
    }

    /** The text of a symbolic link. */
    bool readLink (const Path& link, std::string& text)
    {
        std::vector<char> buffer (256);

        for (;;)
        {
            const auto length = ::readlink (link.c_str(), buffer.data(), buffer.size());

            if (length < 0)
                return false;

            if ((size_t) length < buffer.size())
            {
                text.assign (buffer.data(), (size_t) length);
                return true;
            }

            if (buffer.size() >= (1u << 20))
                return false;

            buffer.resize (buffer.size() * 2);
        }
    }

    /** The names in a folder, without "." and "..", sorted. */
    bool listNames (const Path& folder, std::vector<Path>& names)
    {
        auto* listing = ::opendir (folder.c_str());

        if (listing == nullptr)
            return false;

        auto error = 0;

        for (;;)
        {
            errno = 0;
            const auto* entry = ::readdir (listing);

            if (entry == nullptr)
            {
                error = errno;
                break;
            }

            const Path name (entry->d_name);

            if (name != "." && name != "..")
                names.push_back (name);
        }

        ::closedir (listing);
        std::sort (names.begin(), names.end());
        return error == 0;
    }

    /** Counts every entry below a folder, without following links. */
    bool countEntries (const Path& folder, size_t& count)
    {
        std::vector<Path> names;

        if (! listNames (folder, names))
            return false;

        for (const auto& name : names)
        {
            ++count;
            const auto path = childOf (folder, name);
            struct stat info {};

            if (! lstatOf (path, info))
                return false;

            if (S_ISDIR (info.st_mode) && ! countEntries (path, count))
                return false;
        }

        return true;
    }

    //==============================================================================
    /**
        The copy of one folder tree. It keeps what it made, so that a failed
        copy takes back exactly that and nothing that was there before, and
        what it copied, so that a move deletes nothing that was not copied.
    */
    class FolderCopy
    {
    public:
        FolderCopy (Path sourceFolder, Path targetFolder)
            : source (std::move (sourceFolder)), target (std::move (targetFolder))
        {
        }

        /** Copies the tree and verifies the copy; on failure takes back what
            it made and returns false.
        */
        bool run()
        {
            // The folder a link given by the user leads to is copied; links
            // inside are copied as links.
            if (::stat (source.c_str(), &sourceRoot) != 0 || ! S_ISDIR (sourceRoot.st_mode))
                return false;

            if (! makeFolder (target, sourceRoot))
                return false;

            if (copyContents (source, target) && verify())
            {
                finish();
                return true;
            }

            takeBack();
            return false;
        }

        /** True when the target folder that this copy made is still there: a
            failed copy could not take all of it back, e.g. because something
            else was put into it meanwhile.
        */
        bool leftTargetBehind() const
        {
            if (made.empty())
                return false;

            struct stat now {};
            return lstatOf (made.front().path, now) && isSameEntry (now, made.front().info);
        }

        /** After a successful copy: deletes the source tree's entries that were
            copied and have not changed since, and the source folder itself.
            False when anything of it is left.
        */
        bool deleteSource() const
        {
            auto complete = true;

            for (auto entry = copied.rbegin(); entry != copied.rend(); ++entry)
            {
                struct stat now {};

                // Gone already: its copy is in the target.
                if (! lstatOf (entry->source, now))
                    continue;

                const auto unchanged = isSameEntry (now, entry->info)
                                    && (! S_ISREG (now.st_mode)
                                        || (now.st_size == entry->info.st_size && isSameTime (now.st_mtim, entry->info.st_mtim)));

                if (! unchanged)
                {
                    complete = false;
                    continue;
                }

                if ((S_ISDIR (now.st_mode) ? ::rmdir (entry->source.c_str()) : ::unlink (entry->source.c_str())) != 0)
                    complete = false;
            }

            struct stat now {};

            if (! lstatOf (source, now) || ! isSameEntry (now, sourceRoot) || ::rmdir (source.c_str()) != 0)
                return false;

            syncFolder (parentOf (source));
            return complete;
        }

    private:
        /** A name this copy made. */
        struct Made
        {
            Path path;
            struct stat info;
        };

        /** A source entry this copy copied, as it was copied. */
        struct Copied
        {
            Path source, target;
            struct stat info;
            std::string linkText;
        };

        /** A folder this copy made, with the source folder's times and permissions. */
        struct MadeFolder
        {
            Path path;
            struct stat sourceInfo;
        };

        bool makeFolder (const Path& path, const struct stat& sourceInfo)
        {
            // Open to this process until the copy is complete; mkdir never
            // takes an existing name.
            if (::mkdir (path.c_str(), 0700) != 0)
                return false;

            struct stat info {};

            if (! lstatOf (path, info))
            {
                ::rmdir (path.c_str());
                return false;
            }

            made.push_back ({ path, info });
            madeFolders.push_back ({ path, sourceInfo });
            madeFolderIds.insert ({ info.st_dev, info.st_ino });
            return true;
        }

        bool copyContents (const Path& from, const Path& to)
        {
            std::vector<Path> names;

            if (! listNames (from, names))
                return false;

            for (const auto& name : names)
            {
                const auto sourcePath = childOf (from, name);
                const auto targetPath = childOf (to, name);
                struct stat info {};

                if (! lstatOf (sourcePath, info))
                    return false;

                if (S_ISDIR (info.st_mode))
                {
                    // The copy itself, reached through another way into the
                    // source (a bind mount): never copied into itself.
                    if (madeFolderIds.count ({ info.st_dev, info.st_ino }) > 0)
                        return false;

                    copied.push_back ({ sourcePath, targetPath, info, {} });

                    if (! makeFolder (targetPath, info) || ! copyContents (sourcePath, targetPath))
                        return false;
                }
                else if (S_ISREG (info.st_mode))
                {
                    struct stat copiedInfo {}, madeInfo {};

                    if (! copyFileVerified (sourcePath, targetPath, SourceLink::refuse, copiedInfo, madeInfo))
                        return false;

                    made.push_back ({ targetPath, madeInfo });
                    copied.push_back ({ sourcePath, targetPath, copiedInfo, {} });
                }
                else if (S_ISLNK (info.st_mode))
                {
                    std::string text;

                    // symlink() never replaces an existing name.
                    if (! readLink (sourcePath, text) || ::symlink (text.c_str(), targetPath.c_str()) != 0)
                        return false;

                    struct stat madeInfo {};

                    if (! lstatOf (targetPath, madeInfo))
                        return false;

                    made.push_back ({ targetPath, madeInfo });
                    copied.push_back ({ sourcePath, targetPath, info, text });

                    const struct timespec times[2] { info.st_atim, info.st_mtim };
                    ::utimensat (AT_FDCWD, targetPath.c_str(), times, AT_SYMLINK_NOFOLLOW);
                }
                else
                {
                    // A device, pipe or socket holds nothing that could be copied.
                    return false;
                }
            }

            return true;
        }

        /** Every copied entry is in the copy with its kind, size or link text,
            and both trees hold exactly as many entries as were copied.
        */
        bool verify() const
        {
            for (const auto& entry : copied)
            {
                struct stat info {};

                if (! lstatOf (entry.target, info) || (info.st_mode & S_IFMT) != (entry.info.st_mode & S_IFMT))
                    return false;

                if (S_ISREG (info.st_mode) && info.st_size != entry.info.st_size)
                    return false;

                std::string text;

                if (S_ISLNK (info.st_mode) && (! readLink (entry.target, text) || text != entry.linkText))
                    return false;
            }

            size_t inTarget = 0, inSource = 0;

            return countEntries (target, inTarget) && inTarget == copied.size()
                && countEntries (source, inSource) && inSource == copied.size();
        }

        /** Gives the made folders the times and permissions of their sources,
            innermost first (a folder's time changes with its entries), and
            makes their entries durable.
        */
        void finish() const
        {
            for (auto folder = madeFolders.rbegin(); folder != madeFolders.rend(); ++folder)
            {
                ::chmod (folder->path.c_str(), folder->sourceInfo.st_mode & 07777);
                const struct timespec times[2] { folder->sourceInfo.st_atim, folder->sourceInfo.st_mtim };
                ::utimensat (AT_FDCWD, folder->path.c_str(), times, AT_SYMLINK_NOFOLLOW);
                syncFolder (folder->path);
            }

            syncFolder (parentOf (target));
        }

        /** Removes what this copy made, the last first, as long as it is still
            what was made; a folder only when it is empty.
        */
        void takeBack() const
        {
            for (auto entry = made.rbegin(); entry != made.rend(); ++entry)
            {
                struct stat now {};

                if (! lstatOf (entry->path, now) || ! isSameEntry (now, entry->info))
                    continue;

                if (S_ISDIR (now.st_mode))
                    ::rmdir (entry->path.c_str());
                else
                    ::unlink (entry->path.c_str());
            }
        }

        const Path source, target;
        struct stat sourceRoot {};
        std::vector<Made> made;
        std::vector<MadeFolder> madeFolders;
        std::set<std::pair<dev_t, ino_t>> madeFolderIds;
        std::vector<Copied> copied;

        JUCE_DECLARE_NON_COPYABLE (FolderCopy)
    };

    //==============================================================================
    juce::String failureMessage (bool move, const juce::File& source, const juce::File& target)
    {
        return juce::String (move ? "Could not move " : "Could not copy ") + source.getFullPathName().quoted()
             + " to " + target.getFullPathName().quoted() + ".";
    }

    juce::String partlyDeletedMessage (const juce::File& source, const juce::File& target)
    {
        return "Could not move " + source.getFullPathName().quoted() + " to " + target.getFullPathName().quoted()
             + " completely: the copy is complete, but some of the original could not be deleted.";
    }

    /** The folder a path leads to, links resolved, or an empty string. */
    juce::String resolvedPath (const juce::File& file)
    {
        auto* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);

        if (resolved == nullptr)
            return {};

        const auto path = juce::String::fromUTF8 (resolved);
        std::free (resolved);
        return path;
    }

    /** Why a folder may not go into the destination, or an empty string. */
    juce::String folderIntoItself (const juce::File& source, const juce::File& destination)
    {
        if (! source.isDirectory())
            return {};

        const juce::String itself ("Copying a folder to itself is not allowed.");
        const juce::String descendant ("Copying a folder to it's descendant folder is not allowed");

        if (destination == source)
            return itself;

        if (destination.isAChildOf (source))
            return descendant;

        // The same through links: the folders the paths lead to.
        const auto realSource = resolvedPath (source), realDestination = resolvedPath (destination);

        if (realSource.isEmpty() || realDestination.isEmpty())
            return {};

        if (realDestination == realSource)
            return itself;

        if (juce::File (realDestination).isAChildOf (juce::File (realSource)))
            return descendant;

        return {};
    }

    //==============================================================================
    struct HookHolder
    {
        std::mutex lock;
        FileOperations::BeforeTransferHook hook;
    };

    HookHolder& hookHolder()
    {
        static HookHolder holder;
        return holder;
    }

    void callBeforeTransferHook (const juce::File& source, const juce::File& target)
    {
        FileOperations::BeforeTransferHook hook;

        {
            auto& holder = hookHolder();
            const std::lock_guard<std::mutex> guard (holder.lock);
            hook = holder.hook;
        }

        if (hook != nullptr)
            hook (source, target);
    }

    //==============================================================================
    void copyOne (const juce::File& file, const juce::File& target, FileOperations::TransferResult& result)
    {
        const auto source = pathOf (file), destination = pathOf (target);
        struct stat info {};

        if (::stat (source.c_str(), &info) == 0 && S_ISDIR (info.st_mode))
        {
            FolderCopy copy (source, destination);

            if (copy.run())
            {
                result.created.add (target);
                return;
            }

            // Whatever could not be taken back is still shown.
            if (copy.leftTargetBehind())
                result.created.add (target);
        }
        else
        {
            struct stat copiedInfo {}, madeInfo {};

            if (copyFileVerified (source, destination, SourceLink::follow, copiedInfo, madeInfo))
            {
                result.created.add (target);
                return;
            }
        }

        result.failures.add (failureMessage (false, file, target));
    }

    /** A move to another file system: a verified copy, then the source goes. */
    void moveByCopy (const juce::File& file, const juce::File& target, FileOperations::TransferResult& result)
    {
        const auto source = pathOf (file), destination = pathOf (target);
        struct stat entry {}, followed {};

        if (! lstatOf (source, entry) || ::stat (source.c_str(), &followed) != 0)
        {
            result.failures.add (failureMessage (true, file, target));
            return;
        }

        // A link given by the user: what it leads to is copied, and only the
        // link itself goes, as long as it is the one that was copied.
        const auto removeLink = [&]
        {
            struct stat now {};
            return lstatOf (source, now) && isSameEntry (now, entry) && ::unlink (source.c_str()) == 0;
        };

        if (S_ISDIR (followed.st_mode))
        {
            FolderCopy copy (source, destination);

            if (! copy.run())
            {
                if (copy.leftTargetBehind())
                    result.created.add (target);

                result.failures.add (failureMessage (true, file, target));
                return;
            }

            result.created.add (target);

            if (S_ISLNK (entry.st_mode) ? removeLink() : copy.deleteSource())
                result.moved.add (file);
            else
                result.failures.add (partlyDeletedMessage (file, target));

            return;
        }

        struct stat copiedInfo {}, madeInfo {};

        if (! copyFileVerified (source, destination, SourceLink::follow, copiedInfo, madeInfo))
        {
            result.failures.add (failureMessage (true, file, target));
            return;
        }

        result.created.add (target);

        // The source goes only while it is the file that was copied.
        const auto removed = [&]
        {
            if (S_ISLNK (entry.st_mode))
                return removeLink();

            struct stat now {};
            return lstatOf (source, now) && isSameEntry (now, copiedInfo) && now.st_size == copiedInfo.st_size
                && isSameTime (now.st_mtim, copiedInfo.st_mtim) && ::unlink (source.c_str()) == 0;
        }();

        if (removed)
            result.moved.add (file);
        else
            result.failures.add (failureMessage (true, file, target));
    }

    void moveOne (const juce::File& file, const juce::File& target, FileOperations::TransferResult& result)
    {
        const auto error = renameNoReplace (pathOf (file), pathOf (target));

        if (error == 0)
        {
            result.moved.add (file);
            result.created.add (target);
            return;
        }

        // Another file system: the source goes only once its copy is complete.
        if (error == EXDEV)
            moveByCopy (file, target, result);
        else
            result.failures.add (failureMessage (true, file, target));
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
        const auto error = renameNoReplace (pathOf (from), pathOf (to));

        if (error == 0)
            return juce::Result::ok();

        return juce::Result::fail ("Could not rename " + from.getFullPathName().quoted() + " to "
                                   + to.getFullPathName().quoted() + ": " + describe (error));
    }

    juce::String checkTarget (const juce::File& source, const juce::File& destination)
    {
        if (source.getFullPathName().isEmpty() || destination.getFullPathName().isEmpty())
            return "The specified file name is invalid.";

        if (const auto refusal = folderIntoItself (source, destination); refusal.isNotEmpty())
            return refusal;

        if (existsOrIsLink (pathOf (destination.getChildFile (source.getFileName()))))
            return "A file with the same name already exists.";

        return {};
    }

    TransferResult transferFiles (const juce::Array<juce::File>& files, const juce::File& destination, bool move)
    {
        TransferResult result;

        for (const auto& file : files)
        {
            const auto target = destination.getChildFile (file.getFileName());

            if (file.getFullPathName().isEmpty() || destination.getFullPathName().isEmpty())
            {
                result.failures.add (failureMessage (move, file, target));
                continue;
            }

            if (const auto refusal = folderIntoItself (file, destination); refusal.isNotEmpty())
            {
                result.failures.add (refusal);
                continue;
            }

            callBeforeTransferHook (file, target);

            if (move)
                moveOne (file, target, result);
            else
                copyOne (file, target, result);
        }

        return result;
    }

    void setBeforeTransferHook (BeforeTransferHook hook)
    {
        auto& holder = hookHolder();
        const std::lock_guard<std::mutex> guard (holder.lock);
        holder.hook = std::move (hook);
    }
}
