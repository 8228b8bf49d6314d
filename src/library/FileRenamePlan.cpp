#include "library/FileRenamePlan.h"

#include "library/FileOperations.h"
#include "formats/MultiMonoNames.h"

#include <sys/stat.h>

#include <set>

namespace
{
    bool lstatOf (const juce::File& file, struct stat& info)
    {
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    // True when the name is taken, also by a link that points nowhere.
    bool nameIsTaken (const juce::File& file)
    {
        struct stat info {};
        return lstatOf (file, info);
    }

    // True when both names lead to one file: what a file system that ignores
    // letter case reports for a name that differs only in case.
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        struct stat infoA {}, infoB {};
        return lstatOf (a, infoA) && lstatOf (b, infoB) && infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    }

    // The first occurrence of target replaced, case-sensitively; an empty target
    // puts the replacement at the start.
    juce::String replaceFirst (const juce::String& text, const juce::String& target, const juce::String& replacement)
    {
        return target.isEmpty() ? replacement + text : text.replaceFirstOccurrenceOf (target, replacement, false);
    }

    bool isValidFileName (const juce::String& name)
    {
        return ! FileOperations::hasInvalidNameCharacters (name);
    }
}

FileRenamePlan::FileRenamePlan (const juce::String& namePrefix, const juce::String& replacedText,
                                const juce::String& replacementText)
    : prefix (namePrefix),
      target (replacedText),
      replacement (replacementText),
      context (std::make_shared<FileListModel::RenameItemsContext>())
{
}

void FileRenamePlan::addRow (const juce::Array<juce::File>& files)
{
    using RenameItemsContext = FileListModel::RenameItemsContext;
    auto& errors = context->errors;
    const auto isSet = files.size() >= 2;

    for (const auto& file : files)
    {
        const auto extension = file.getFileExtension();

        // A set member keeps its track digits; anything else is renamed by its stem.
        juce::String setPrefix, trackDigits;
        const auto newStem = isSet && matchMultiMonoName (file.getFileName(), &setPrefix, &trackDigits)
                                 ? prefix + ensureMultiMonoPrefixEnding (replaceFirst (setPrefix, target, replacement)) + trackDigits
                                 : prefix + replaceFirst (file.getFileNameWithoutExtension(), target, replacement);

        if (newStem.isEmpty())
        {
            errors |= RenameItemsContext::emptyName;
            break;
        }

        if (! isValidFileName (newStem + extension))
        {
            errors |= RenameItemsContext::invalidCharacter;
            break;
        }

        const auto newFile = file.getParentDirectory().getChildFile (newStem + extension);

        // Names are case-sensitive here: only the very same name is no rename.
        if (newFile.getFullPathName() == file.getFullPathName())
            continue;

        if (nameIsTaken (newFile) && ! isSameFile (newFile, file))
            errors |= RenameItemsContext::nameExists;

        if ((errors & (RenameItemsContext::emptyName | RenameItemsContext::invalidCharacter)) == 0)
            context->pendingRenames.add ({ file, newFile });
    }
}

std::shared_ptr<FileListModel::RenameItemsContext> FileRenamePlan::finish()
{
    // Two files onto one name, or a file onto a name that another rename of
    // this batch frees first (chains and swaps): refused as taken names.
    std::set<juce::String> oldPaths, newPaths;

    for (const auto& pair : context->pendingRenames)
        oldPaths.insert (pair.oldFile.getFullPathName());

    for (const auto& pair : context->pendingRenames)
    {
        const auto& path = pair.newFile.getFullPathName();

        if (! newPaths.insert (path).second || oldPaths.count (path) > 0)
            context->errors |= FileListModel::RenameItemsContext::nameExists;
    }

    return context;
}
