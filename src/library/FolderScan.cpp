#include "library/FolderScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace
{
    // The iterator counts as a folder whatever has the folder bit in its mode
    // (st_mode & S_IFDIR), which block devices and sockets have as well.
    bool hasFolderBit (mode_t mode) noexcept
    {
        return (mode & S_IFDIR) != 0;
    }

    bool looksLikeFolder (const struct dirent& entry, const juce::String& path)
    {
        switch (entry.d_type)
        {
            case DT_DIR:
            case DT_BLK:
            case DT_SOCK:
                return true;

            case DT_REG:
            case DT_FIFO:
            case DT_CHR:
                return false;

            default:
                break;   // a link or an unknown type: what it leads to decides
        }

        struct stat info {};
        return ::stat (path.toRawUTF8(), &info) == 0 && hasFolderBit (info.st_mode);
    }

    struct OpenFolder
    {
        DIR* handle = nullptr;
        juce::String pathWithSeparator;
    };

    OpenFolder openFolder (const juce::File& folder)
    {
        return { ::opendir (folder.getFullPathName().toRawUTF8()),
                 juce::File::addTrailingSeparator (folder.getFullPathName()) };
    }
}

juce::Array<juce::File> findFilesToList (const juce::File& folder, bool recursive)
{
    juce::Array<juce::File> found;

    // The folders being read, the innermost last: a folder is read as soon
    // as it is met, and the one that holds it goes on after it.
    std::vector<OpenFolder> open;
    open.push_back (openFolder (folder));

    while (! open.empty())
    {
        auto& current = open.back();
        const auto* entry = current.handle != nullptr ? ::readdir (current.handle) : nullptr;

        if (entry == nullptr)
        {
            if (current.handle != nullptr)
                ::closedir (current.handle);

            open.pop_back();
            continue;
        }

        const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

        if (name.containsOnly ("."))
            continue;

        const auto path = current.pathWithSeparator + name;
        const auto hidden = name.startsWithChar ('.');

        if (looksLikeFolder (*entry, path))
        {
            if (recursive && ! hidden)
                open.push_back (openFolder (juce::File (path)));
        }
        else if (! hidden)
        {
            // The folder's path is a File's own, and a name read from a folder holds
            // no separator and is not "." or "..": nothing to tidy, and tidying
            // 10,000 paths is a third of listing a large folder.
            found.add (juce::File::createFileWithoutCheckingPath (path));
        }
    }

    return found;
}
