#include "library/FileUris.h"

namespace
{
    bool isUnreservedOrSlash (unsigned char c) noexcept
    {
        // Only ASCII bytes can match, so each byte of a multi-byte character (0x80 and above) is
        // escaped.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
               || c == '_' || c == '~' || c == '/';
    }

    int hexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';

        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;

        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;

        // The terminating zero also gives -1, so an escape cut short at the end of the text fails
        // here.
        return -1;
    }

    // Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
    bool isValidUtf8 (const unsigned char* bytes, size_t size) noexcept
    {
        for (size_t i = 0; i < size;)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            juce::uint32 codePoint = 0, minimum = 0;

            // The lead byte gives the length; a stray continuation byte (10xxxxxx) or 0xF8 and
            // above fails. For 0xC3 0xA9, extra is 1 and codePoint becomes (0x03 << 6) | 0x29 =
            // 0xE9.
            if ((lead & 0xe0) == 0xc0)      { extra = 1; codePoint = lead & 0x1fu; minimum = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; minimum = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; minimum = 0x10000; }
            else                            return false;

            // The last continuation byte sits at i + extra, which must be below size; a sequence
            // cut off at the end fails.
            if (i + extra >= size)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
            }

            // The minimum rejects overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80.
            if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }

    bool startsWithIgnoringCase (const char* text, const char* prefix) noexcept
    {
        // Only the text is lowered, so each prefix must be written in lower case.
        for (; *prefix != 0; ++text, ++prefix)
            if (*text == 0 || juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) *text)
                                  != (juce::juce_wchar) (unsigned char) *prefix)
                return false;

        return true;
    }
}

juce::String fileUriFor (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return {};

    static const char* const hexDigits = "0123456789ABCDEF";

    juce::MemoryOutputStream uri;
    uri << "file://";

    // Example: a space becomes "%20", and "é" (0xC3 0xA9) becomes "%C3%A9".
    for (const auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        if (isUnreservedOrSlash (c))
        {
            uri.writeByte ((char) c);
        }
        else
        {
            uri.writeByte ('%');
            uri.writeByte (hexDigits[c >> 4]);
            uri.writeByte (hexDigits[c & 15]);
        }
    }

    return uri.toString();
}

juce::StringArray fileUrisFor (const juce::Array<juce::File>& files)
{
    juce::StringArray uris;

    for (const auto& file : files)
    {
        const auto uri = fileUriFor (file);

        if (uri.isNotEmpty())
            uris.add (uri);
    }

    return uris;
}

juce::File fileFromUri (const juce::String& uri)
{
    const auto* text = uri.toRawUTF8();

    // The slash is required, so "file:relative/path" gives an invalid File.
    if (! startsWithIgnoringCase (text, "file:/"))
        return {};

    const auto* path = text + 5; // just after "file:"

    // The text holds at least "file:/", so path[1] is either a character or the terminator.
    if (path[1] == '/')
    {
        // An authority: empty ("file:///path") or this machine ("file://localhost/path").
        const auto* authority = path + 2;
        const auto* authorityEnd = std::strchr (authority, '/');

        if (authorityEnd == nullptr)
            return {};

        const auto authorityLength = (size_t) (authorityEnd - authority);

        // The length test plus the prefix test make an exact, case-free match, so
        // "localhost.example" is refused.
        if (authorityLength != 0
            && ! (authorityLength == 9 && startsWithIgnoringCase (authority, "localhost")))
            return {};

        // The path keeps its leading '/'.
        path = authorityEnd;
    }

    // A '#' starts a fragment, which no file name in a URI can contain unescaped.
    if (std::strchr (path, '#') != nullptr)
        return {};

    juce::MemoryBlock bytes;

    for (const auto* p = path; *p != 0; ++p)
    {
        if (*p != '%')
        {
            bytes.append (p, 1);
            continue;
        }

        const auto high = hexValue (p[1]);
        // p[2] is read only when p[1] was a hex digit, so the terminator is never passed.
        const auto low = high >= 0 ? hexValue (p[2]) : -1;

        if (low < 0)
            return {};

        // Example: "%C3" gives 12 * 16 + 3 = 195.
        const auto decoded = (char) (high * 16 + low);

        // A name cannot hold a '/' or a zero byte; such an escape is not a path.
        if (decoded == '/' || decoded == 0)
            return {};

        bytes.append (&decoded, 1);
        // Skips the two hex digits; the loop's ++p moves past the second.
        p += 2;
    }

    // Escapes can produce any byte sequence, so the decoded bytes are checked before they become
    // text.
    if (! isValidUtf8 (static_cast<const unsigned char*> (bytes.getData()), bytes.getSize()))
        return {};

    // The size is passed because the block has no terminating zero.
    return juce::File (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
}
