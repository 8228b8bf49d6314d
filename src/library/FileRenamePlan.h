#pragma once

#include "library/FileListModel.h"

#include <memory>

/**
    Plans a batch rename of file list rows: the new name of every file of the
    rows, and the errors that make the batch impossible. A new name is the
    prefix followed by the old stem with the first occurrence of the target
    replaced (case-sensitively; an empty target puts the replacement first),
    with the old extension. A member of a multi-mono set keeps its track
    digits and its set's prefix ending. Looks at the disk only to find names
    that are taken. Any thread.
*/
class FileRenamePlan final
{
public:
    FileRenamePlan (const juce::String& prefix, const juce::String& target, const juce::String& replacement);

    /** Plans the renames of one row's files; a row of two or more files is a
        multi-mono set. A name that would be empty or hold an invalid character
        is an error and ends the planning of the row.
    */
    void addRow (const juce::Array<juce::File>& files);

    /** The planned renames and their errors; two files onto one name, or a
        file onto a name that another rename of the batch frees first (chains
        and swaps), count as taken names.
    */
    std::shared_ptr<FileListModel::RenameItemsContext> finish();

private:
    const juce::String prefix, target, replacement;
    std::shared_ptr<FileListModel::RenameItemsContext> context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileRenamePlan)
};
