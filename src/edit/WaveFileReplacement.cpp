#include "edit/WaveFileReplacement.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Characters of the target's name kept in a hidden name, so that even four
    // bytes per character stay below the file system's 255 bytes a name.
    constexpr int maxNameCharacters = 50;

    const char* pathOf (const juce::File& file)
    {
        return file.getFullPathName().toRawUTF8();
    }

    // The file a target stands for: through a symbolic link the linked file is
    // replaced and the link stays.
    juce::File resolveTarget (const juce::File& target)
    {
        if (! target.isSymbolicLink())
            return target;

        if (auto* resolved = ::realpath (pathOf (target), nullptr))
        {
            const juce::File file (juce::CharPointer_UTF8 { resolved });
            std::free (resolved);
            return file;
        }

        return target;
    }

    juce::File hiddenSibling (const juce::File& target, const char* purpose, juce::Random& random)
    {
        return target.getSiblingFile ("." + target.getFileName().substring (0, maxNameCharacters) + purpose
                                      + juce::String::toHexString (random.nextInt64()));
    }

    /** Removes the hidden new files that an earlier save of this target
        left when it was killed part-way (the program runs once per user and
        saves one recording at a time, so none of them is being written now).
        Only regular files of this user's are touched, never a backup of an
        old file.
    */
    void removeStaleSavingFiles (const juce::File& target)
    {
        const auto prefix = "." + target.getFileName().substring (0, maxNameCharacters) + ".saving-";

        for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles,
                                                                 juce::File::FollowSymlinks::no))
        {
            const auto file = entry.getFile();
            struct stat info {};

            if (file.getFileName().startsWith (prefix)
                && ::lstat (pathOf (file), &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::getuid())
                file.deleteFile();
        }
    }

    // Creates a new, empty hidden file beside the target that nobody else can
    // have opened; an invalid File when that fails.
    juce::File createHiddenFile (const juce::File& target, juce::Random& random)
    {
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            const auto candidate = hiddenSibling (target, ".saving-", random);
            const auto fd = ::open (pathOf (candidate), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

            if (fd >= 0)
            {
                ::close (fd);
                return candidate;
            }

            if (errno != EEXIST)
                break;
        }

        return {};
    }

    // Pushes a folder's entries (the renames) to the disk, as far as it can.
    void syncFolder (const juce::File& folder)
    {
        const auto fd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

//==============================================================================
WaveFileReplacement::~WaveFileReplacement()
{
    for (auto& item : items)
    {
        if (item.written != juce::File())
            item.written.deleteFile();

        if (item.backup != juce::File())
            item.backup.deleteFile();
    }
}

WaveFileReplacement::TargetCheck WaveFileReplacement::addTarget (const juce::File& file)
{
    Replacement item;
    item.target = resolveTarget (file);

    if (item.target == juce::File())
        return TargetCheck::invalid;

    for (const auto& other : items)
        if (other.target == item.target)
            return TargetCheck::invalid;

    if (item.target.isDirectory())
        return TargetCheck::notAFile;

    item.existed = ::stat (pathOf (item.target), &item.previous) == 0;
    items.push_back (item);
    return TargetCheck::ok;
}

bool WaveFileReplacement::createNewFiles()
{
    for (auto& item : items)
    {
        removeStaleSavingFiles (item.target);
        item.written = createHiddenFile (item.target, random);

        if (item.written == juce::File())
            return false;
    }

    return true;
}

juce::Array<juce::File> WaveFileReplacement::getNewFiles() const
{
    juce::Array<juce::File> files;

    for (const auto& item : items)
        files.add (item.written);

    return files;
}

bool WaveFileReplacement::syncNewFile (int index) const
{
    const auto fd = ::open (pathOf (getNewFile (index)), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto synced = ::fsync (fd) == 0;
    return ::close (fd) == 0 && synced;
}

bool WaveFileReplacement::keepPermissions() const
{
    for (const auto& item : items)
    {
        if (! item.existed)
            continue;

        // Only root may give a file away; anyone else saves as its owner.
        if (item.previous.st_uid != ::geteuid() || item.previous.st_gid != ::getegid())
        {
            [[maybe_unused]] const auto ignored = ::chown (pathOf (item.written), item.previous.st_uid, item.previous.st_gid);
        }

        if (::chmod (pathOf (item.written), item.previous.st_mode & 07777) != 0)
            return false;
    }

    return true;
}

bool WaveFileReplacement::replaceTargets()
{
    // For a set, the old members keep a second name meanwhile, so that a
    // rename failing part-way can put back the members already replaced.
    if (items.size() > 1)
    {
        for (auto& item : items)
        {
            if (! item.existed)
                continue;

            for (int attempt = 0; attempt < 64 && item.backup == juce::File(); ++attempt)
            {
                const auto candidate = hiddenSibling (item.target, ".previous-", random);

                if (::link (pathOf (item.target), pathOf (candidate)) == 0)
                    item.backup = candidate;
                else if (errno != EEXIST)
                    break; // no hard links here: the member is replaced without a way back
            }
        }
    }

    size_t replaced = 0;

    while (replaced < items.size()
           && ::rename (pathOf (items[replaced].written), pathOf (items[replaced].target)) == 0)
    {
        items[replaced].written = juce::File();
        ++replaced;
    }

    if (replaced < items.size())
    {
        for (size_t i = 0; i < replaced; ++i)
        {
            auto& item = items[i];

            if (item.backup != juce::File())
            {
                if (::rename (pathOf (item.backup), pathOf (item.target)) == 0)
                    item.backup = juce::File();
            }
            else if (! item.existed)
            {
                item.target.deleteFile();
            }
        }
    }

    for (auto& item : items)
        syncFolder (item.target.getParentDirectory());

    return replaced == items.size();
}
