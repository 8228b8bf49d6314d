#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include <sys/stat.h>

/**
    Replaces a file, or the members of a multi-mono set together, without
    destroying what it replaces: the new contents are written into new hidden
    files beside the targets (".<name>.saving-<random>"), and only when all of
    them are complete are they put in place of the targets, each keeping the
    permissions of the file it replaces. While a set is put in place, its old
    members keep a second name (".<name>.previous-<random>"), so that a rename
    failing part-way can put back the members already replaced.

    What the object wrote and did not put in place goes with it, so a failed
    or cancelled save leaves every existing target as it was. Hidden new files
    that a killed save left beside a target are removed before new ones are
    made. One thread at a time.
*/
class WaveFileReplacement final
{
public:
    WaveFileReplacement() = default;

    /** Removes the new files not put in place, and the old files' second names. */
    ~WaveFileReplacement();

    /** What addTarget made of a file. */
    enum class TargetCheck
    {
        ok,
        invalid,        ///< no file, or one that is already a target
        notAFile        ///< a folder
    };

    /** Adds a file to replace (or create). Through a symbolic link the
        linked file is replaced and the link stays.
    */
    TargetCheck addTarget (const juce::File& file);

    /** Removes what earlier, killed saves of the targets left, then creates a
        new, empty hidden file beside every target that nobody else can have
        opened. False when one of them could not be created.
    */
    bool createNewFiles();

    int getNumTargets() const noexcept                              { return (int) items.size(); }

    /** The file a target stands for (a link's file, not the link). */
    const juce::File& getTarget (int index) const                   { return items[(size_t) index].target; }

    /** The new hidden file written for a target, until it is put in place. */
    const juce::File& getNewFile (int index) const                  { return items[(size_t) index].written; }

    /** Every new file, in the targets' order. */
    juce::Array<juce::File> getNewFiles() const;

    /** Pushes a new file's data and size to the disk. */
    bool syncNewFile (int index) const;

    /** Gives every new file the owner (as far as allowed) and mode of the
        file it replaces. False when a mode could not be set.
    */
    bool keepPermissions() const;

    /** Puts every new file in place of its target. On failure the targets
        already replaced get their old files back (as far as the file system
        allows second names) and the ones created are removed. The folders'
        entries are pushed to the disk either way.
    */
    bool replaceTargets();

private:
    /** One target and the new file written for it. */
    struct Replacement
    {
        juce::File target;   // the file to replace (a link's file, not the link)
        juce::File written;  // the new hidden file beside it
        juce::File backup;   // while a set is put in place: a second name of the old file
        bool existed = false;
        struct stat previous {};
    };

    std::vector<Replacement> items;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE (WaveFileReplacement)
};
