#pragma once

#include "edit/MetadataNode.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/**
    One metadata change as an undo step: sets a key to a new value and, on
    undo, puts back the value the key had, or removes the key when it did not
    exist before. Keys are matched ignoring case, whatever case rule the array
    itself was made with, so that the spelling a key was stored with is kept.
*/
class MetadataEditUndoAction final : public juce::UndoableAction
{
public:
    /** Records the key's present state in target (whether it exists and its
        value) as what undo restores. The array must outlive the action.
    */
    MetadataEditUndoAction (juce::StringPairArray& target, const juce::String& key, const juce::String& newValue);

    /** Sets the key to the new value. Always true. */
    bool perform() override;

    /** Restores the old value, or removes the key if it did not exist. Always true. */
    bool undo() override;

    const juce::String& getKey() const noexcept         { return key; }
    const juce::String& getNewValue() const noexcept    { return newValue; }
    const juce::String& getOldValue() const noexcept    { return oldValue; }
    bool getHadValue() const noexcept                   { return hadValue; }

private:
    juce::StringPairArray* target;
    juce::String key;
    juce::String newValue;
    juce::String oldValue;
    bool hadValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetadataEditUndoAction)
};

//==============================================================================
/**
    The document's metadata node. It does not own or copy the values: it works
    on the document's array and records its changes in the document's undo
    history. Message thread only.
*/
class MetadataNodeImpl final : public MetadataNode
{
public:
    /** What the node needs from its document. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The undo history that metadata changes are recorded in. */
        virtual juce::UndoManager& getUndoManager() = 0;

        /** Opens an edit transaction; nested calls join the outermost one. */
        virtual void beginEditTransaction (const juce::String& name) = 0;

        /** Closes the edit transaction opened by the matching begin. */
        virtual void endEditTransaction() = 0;
    };

    /** The host and the values must outlive the node. */
    MetadataNodeImpl (Host& host, juce::StringPairArray& values);

    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;
    bool isAvailable() const override                   { return available; }
    juce::String getValue (const juce::String& key) const override;

    /** Does nothing and returns true when the key already has this value.
        Otherwise performs a MetadataEditUndoAction inside a "meta" edit
        transaction (which joins an edit transaction already open), then tells
        the listeners (last registered first) and calls onChange. Returns the
        undo manager's result.
    */
    bool setValue (const juce::String& key, const juce::String& value) override;

    /** Set by the document: whether the values came from a successful load. */
    void setAvailable (bool shouldBeAvailable) noexcept { available = shouldBeAvailable; }

    /** Tells the listeners (last registered first) that any value may have
        changed, with an empty key. The document calls it after loads and after
        undo and redo.
    */
    void notifyAllChanged();

    /** Called after every change made through setValue; the document marks
        itself modified here.
    */
    std::function<void()> onChange;

private:
    void notifyListeners (const juce::String& key);

    Host& host;
    juce::StringPairArray* values;
    juce::ListenerList<Listener> listeners;
    bool available = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetadataNodeImpl)
};
