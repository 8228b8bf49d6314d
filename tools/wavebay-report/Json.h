#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace wavebay::inspect
{

/** The text as a quoted JSON string: quotes and backslashes escaped, control
    characters as \uXXXX, valid UTF-8 passed through and any byte that is not
    part of valid UTF-8 replaced by U+FFFD.
*/
std::string jsonQuoted (const char* utf8, std::size_t numBytes);

/** The string as a quoted JSON string. */
std::string jsonQuoted (const juce::String& text);

/**
    Builds one JSON object on one line, members in the order they are added.
*/
class JsonObject
{
public:
    void addString (const char* name, const juce::String& value);
    void addNull (const char* name);
    void addBool (const char* name, bool value);
    void addInteger (const char* name, juce::int64 value);
    void addNumber (const char* name, double value);

    /** Adds every pair of the map as a member of a nested object. */
    void addStringMap (const char* name, const juce::StringPairArray& map);

    /** Adds a member whose value is JSON text made elsewhere. */
    void addJson (const char* name, const std::string& json);

    /** The object's text, without a line break. */
    std::string toString() const;

private:
    void addName (const char* name);

    std::string members;
};

} // namespace wavebay::inspect
