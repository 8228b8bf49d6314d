#include "edit/MetadataNodeImpl.h"

namespace
{
    /** The index of the key in the array, ignoring case whatever the array's
        own rule, or -1. The first match wins, as in the array's own lookups.
    */
    int indexOfKey (const juce::StringPairArray& array, const juce::String& key)
    {
        return array.getAllKeys().indexOf (key, true);
    }

    /** Sets the value of the key, keeping the spelling an existing key was
        stored with. Setting through the stored spelling finds that same entry
        under either case rule of the array.
    */
    void setKeepingSpelling (juce::StringPairArray& array, const juce::String& key, const juce::String& value)
    {
        const auto index = indexOfKey (array, key);
        array.set (index >= 0 ? array.getAllKeys()[index] : key, value);
    }
}

//==============================================================================
MetadataEditUndoAction::MetadataEditUndoAction (juce::StringPairArray& targetToUse,
                                                const juce::String& keyToSet,
                                                const juce::String& valueToSet)
    : target (&targetToUse), key (keyToSet), newValue (valueToSet)
{
    const auto index = indexOfKey (*target, key);
    hadValue = index >= 0;

    if (hadValue)
        oldValue = target->getAllValues()[index];
}

bool MetadataEditUndoAction::perform()
{
    setKeepingSpelling (*target, key, newValue);
    return true;
}

bool MetadataEditUndoAction::undo()
{
    if (hadValue)
    {
        setKeepingSpelling (*target, key, oldValue);
    }
    else
    {
        const auto index = indexOfKey (*target, key);

        if (index >= 0)
            target->remove (index);
    }

    return true;
}

//==============================================================================
MetadataNodeImpl::MetadataNodeImpl (Host& hostToUse, juce::StringPairArray& valuesToUse)
    : host (hostToUse), values (&valuesToUse)
{
}

void MetadataNodeImpl::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void MetadataNodeImpl::removeListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.remove (listener);
}

juce::String MetadataNodeImpl::getValue (const juce::String& key) const
{
    const auto index = indexOfKey (*values, key);
    return index >= 0 ? values->getAllValues()[index] : juce::String();
}

bool MetadataNodeImpl::setValue (const juce::String& key, const juce::String& value)
{
    // An exact comparison: a change of letter case in a value is a change.
    if (getValue (key) == value)
        return true;

    host.beginEditTransaction ("meta");

    const auto performed = host.getUndoManager().perform (new MetadataEditUndoAction (*values, key, value));

    if (performed)
    {
        notifyListeners (key);

        if (onChange != nullptr)
            onChange();
    }

    host.endEditTransaction();
    return performed;
}

void MetadataNodeImpl::notifyAllChanged()
{
    notifyListeners ({});
}

void MetadataNodeImpl::notifyListeners (const juce::String& key)
{
    // The list calls the last registered listener first and copes with
    // listeners that remove themselves or others while it runs.
    listeners.call ([this, &key] (Listener& l) { l.metadataChanged (*this, key); });
}
