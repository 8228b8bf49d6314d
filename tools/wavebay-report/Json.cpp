/*
 * Turns inspection values into JSON text. jsonQuoted escapes a string byte by byte and uses
 * validSequenceLength to check each multibyte UTF-8 sequence. JsonObject appends quoted names and
 * values to one members string, and toString wraps that string in braces. Members come out in the
 * order the add methods are called, and nothing rejects a repeated name.
 */
#include "Json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace wavebay::inspect
{

namespace
{
    // The length of the valid UTF-8 sequence at the start of the bytes, or 0.
    std::size_t validSequenceLength (const unsigned char* bytes, std::size_t available) noexcept
    {
        // bytes[0] is read without a length check, so callers must pass at least one byte;
        // jsonQuoted only calls this with i < numBytes.
        const auto lead = bytes[0];
        std::size_t length = 0;
        std::uint32_t codePoint = 0;

        if (lead < 0x80)                 return 1;
        else if ((lead & 0xe0) == 0xc0)  { length = 2; codePoint = lead & 0x1fu; }
        else if ((lead & 0xf0) == 0xe0)  { length = 3; codePoint = lead & 0x0fu; }
        else if ((lead & 0xf8) == 0xf0)  { length = 4; codePoint = lead & 0x07u; }
        else                             return 0;

        // A sequence cut off by the end of the buffer is rejected rather than read past the end.
        if (length > available)
            return 0;

        for (std::size_t i = 1; i < length; ++i)
        {
            // Every continuation byte must have the form 10xxxxxx.
            if ((bytes[i] & 0xc0) != 0x80)
                return 0;

            codePoint = (codePoint << 6) | (bytes[i] & 0x3fu);
        }

        const std::uint32_t smallest[] { 0, 0, 0x80, 0x800, 0x10000 };

        // This rejects overlong forms, surrogates and values above U+10FFFF; for example, C0 80
        // decodes to 0 with length 2, which is below 0x80, so it fails.
        if (codePoint < smallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return 0;

        return length;
    }
}

std::string jsonQuoted (const char* utf8, std::size_t numBytes)
{
    static const char* const hexDigits = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*> (utf8);

    std::string out;
    out.reserve (numBytes + 2);
    out += '"';

    for (std::size_t i = 0; i < numBytes;)
    {
        const auto c = bytes[i];

        if (c == '"')        { out += "\\\""; ++i; continue; }
        if (c == '\\')       { out += "\\\\"; ++i; continue; }
        if (c == '\n')       { out += "\\n"; ++i; continue; }
        if (c == '\r')       { out += "\\r"; ++i; continue; }
        if (c == '\t')       { out += "\\t"; ++i; continue; }

        if (c < 0x20 || c == 0x7f)
        {
            out += "\\u00";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
            ++i;
            continue;
        }

        const auto length = validSequenceLength (bytes + i, numBytes - i);

        // Only one byte is replaced before scanning resumes. For example, a trailing E2 82 gives
        // two U+FFFD: E2 fails as truncated, then 82 fails as a lead byte.
        if (length == 0)
        {
            out += "\\ufffd";
            ++i;
            continue;
        }

        out.append (utf8 + i, length);
        i += length;
    }

    out += '"';
    return out;
}

std::string jsonQuoted (const juce::String& text)
{
    return jsonQuoted (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
void JsonObject::addName (const char* name)
{
    // Every member except the first is preceded by a comma.
    if (! members.empty())
        members += ',';

    members += jsonQuoted (name, std::strlen (name));
    members += ':';
}

void JsonObject::addString (const char* name, const juce::String& value)
{
    addName (name);
    members += jsonQuoted (value);
}

void JsonObject::addNull (const char* name)
{
    addName (name);
    members += "null";
}

void JsonObject::addBool (const char* name, bool value)
{
    addName (name);
    members += value ? "true" : "false";
}

void JsonObject::addInteger (const char* name, juce::int64 value)
{
    addName (name);
    members += std::to_string (value);
}

void JsonObject::addNumber (const char* name, double value)
{
    addName (name);

    // JSON has no NaN or infinity.
    if (! std::isfinite (value))
    {
        members += "null";
        return;
    }

    char text[64];
    // Without a format argument, to_chars writes the shortest text that reads back to the same
    // double; for example, 44100.0 becomes "44100".
    const auto result = std::to_chars (text, text + sizeof (text), value);
    members.append (text, result.ptr);
}

void JsonObject::addStringMap (const char* name, const juce::StringPairArray& map)
{
    addName (name);
    members += '{';

    // Keys and values are parallel arrays, so index i pairs each key with its value.
    const auto& keys = map.getAllKeys();
    const auto& values = map.getAllValues();

    for (int i = 0; i < keys.size(); ++i)
    {
        if (i > 0)
            members += ',';

        members += jsonQuoted (keys[i]);
        members += ':';
        members += jsonQuoted (values[i]);
    }

    members += '}';
}

void JsonObject::addJson (const char* name, const std::string& json)
{
    // The text is inserted unchecked, so the caller must pass well-formed JSON.
    addName (name);
    members += json;
}

std::string JsonObject::toString() const
{
    // An object with no members gives "{}".
    return "{" + members + "}";
}

} // namespace wavebay::inspect
