#pragma once

#include <juce_events/juce_events.h>

#include <map>

/** The files put on the program's clipboard by Copy or Cut, in selection order. */
struct CbFileList final : public juce::ReferenceCountedObject
{
    explicit CbFileList (juce::Array<juce::File> filesToHold) : files (std::move (filesToHold)) {}

    juce::Array<juce::File> files;
};

/** Present on the clipboard when its files were cut: a paste then moves them. */
struct CbCutMoveMarker final : public juce::ReferenceCountedObject
{
    explicit CbCutMoveMarker (bool cut = true) : isCut (cut) {}

    bool isCut = true;
};

//==============================================================================
/**
    The program's own clipboard for file operations, separate from the system
    clipboard. It maps an item kind to a reference-counted payload and sends an
    asynchronous change message after every change. Message thread only.
*/
class AppClipboard final : public juce::ChangeBroadcaster
{
public:
    /** The item kinds in use. */
    enum ItemKind
    {
        fileList = 1,      ///< a CbFileList
        cutMoveMarker = 2  ///< a CbCutMoveMarker
    };

    using Item = juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject>;

    AppClipboard() = default;

    /** Removes every item, then sends a change message. */
    void clear();

    /** Inserts the item under its kind, then sends a change message. An item
        already held under that kind stays and the new one is dropped, so
        writers call clear() first.
    */
    void setItem (int kind, Item item);

    /** The item of that kind, or null. */
    Item getItem (int kind) const;

    /** The item of that kind as the payload class, or null when it is absent
        or of another class.
    */
    template <typename Payload>
    juce::ReferenceCountedObjectPtr<Payload> getItemAs (int kind) const
    {
        return dynamic_cast<Payload*> (getItem (kind).get());
    }

private:
    std::map<int, Item> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppClipboard)
};
