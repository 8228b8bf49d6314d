#pragma once

#include <juce_core/juce_core.h>

/**
    The "file://" URI of a file: "file://" followed by its absolute path, with
    every byte of the path's UTF-8 form percent-encoded (%XX, upper-case hex)
    except the unreserved characters A-Z a-z 0-9 - . _ ~ and the separator "/".

    This is what file managers, drag and drop targets and the freedesktop.org
    D-Bus interfaces expect; a path sent raw breaks on names with spaces, '#',
    '%' or '?'. Returns an empty string for an invalid (empty) File. Any thread.
*/
juce::String fileUriFor (const juce::File& file);

/** The URIs of several files, as fileUriFor makes them, in the same order.
    Invalid Files are left out. Any thread.
*/
juce::StringArray fileUrisFor (const juce::Array<juce::File>& files);

/**
    The local file that a "file:" URI names: "file:///path",
    "file://localhost/path" or "file:/path" (the scheme in any case), with the
    percent escapes decoded.

    Returns an invalid File (an empty path) for anything else: another scheme,
    another host, a relative path, a fragment ('#'), a malformed escape, an
    escape that decodes to '/' or to a zero byte, or a path that is not valid
    UTF-8. Any thread.
*/
juce::File fileFromUri (const juce::String& uri);
