#pragma once

#include <juce_core/juce_core.h>

/**
    The editing view of a recording's metadata values (the broadcast extension
    and the other values its reader gave): read them, change them undoably in
    the document's history, and hear about changes. Message thread only.
*/
class MetadataNode
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The value of key changed; an empty key: any value may have changed. */
        virtual void metadataChanged (MetadataNode& node, const juce::String& key) = 0;
    };

    virtual ~MetadataNode() = default;

    /** Ignores null and listeners already added. */
    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener (Listener* listener) = 0;

    /** True when the values came from a successful load. */
    virtual bool isAvailable() const = 0;

    /** The value of the key (ignoring case), or an empty string. */
    virtual juce::String getValue (const juce::String& key) const = 0;

    /** Sets the value as one undoable step of the document; setting the value
        a key already has does nothing. Returns whether it was done.
    */
    virtual bool setValue (const juce::String& key, const juce::String& value) = 0;
};
