#include "formats/MultiMonoNames.h"

#include <regex>
#include <string>

namespace
{
    // File systems limit a name to 255 bytes or UTF-16 units. Far longer text
    // is no file name, and the pattern, which backtracks recursively over the
    // base, is kept off it: its stack use grows with the length.
    constexpr int longestFileName = 1024;

    // Compiled on first use and shared by every caller; a function-local
    // static is initialised once, also when several threads get here at once.
    const std::wregex& memberNamePattern()
    {
        static const std::wregex pattern (L"^(.+_)(TR)?(\\d{1,2})\\.wav$", std::regex_constants::ECMAScript);
        return pattern;
    }

    juce::String toJuceString (const std::wssub_match& group)
    {
        const auto text = group.str();
        return juce::String (text.c_str(), text.size());
    }

    // The file of that name in the folder. Unlike File::getChildFile, a name
    // that starts with "~" or "../" is taken as it is, not as a path.
    juce::File fileNamedIn (const juce::File& folder, const juce::String& name)
    {
        return juce::File (juce::File::addTrailingSeparator (folder.getFullPathName()) + name);
    }
}

bool matchMultiMonoName (const juce::String& fileName, juce::String* prefix, juce::String* trackDigits)
{
    // Most names in a folder are no member names; those that do not even end
    // in ".wav" are turned away before the pattern runs.
    if (! fileName.endsWith (".wav") || fileName.length() > longestFileName)
        return false;

    const std::wstring wideName (fileName.toWideCharPointer());
    std::wsmatch match;

    if (! std::regex_match (wideName, match, memberNamePattern()))
        return false;

    if (prefix != nullptr)
        *prefix = toJuceString (match[1]) + toJuceString (match[2]);

    if (trackDigits != nullptr)
        *trackDigits = toJuceString (match[3]);

    return true;
}

juce::String ensureMultiMonoPrefixEnding (const juce::String& prefix)
{
    if (prefix.endsWith ("_") || prefix.endsWith ("_TR"))
        return prefix;

    return prefix + "_";
}

juce::String stripLastExtension (const juce::String& name)
{
    const auto lastDot = name.lastIndexOfChar ('.');

    if (lastDot < 0)
        return name;

    return name.substring (0, lastDot);
}

juce::String multiMonoSetName (const juce::String& prefix)
{
    return prefix + ".wav";
}

juce::File renamedMultiMonoMember (const juce::File& member, const juce::String& userPrefix,
                                   const juce::String& target, const juce::String& replacement)
{
    juce::String setPrefix, trackDigits;

    if (! matchMultiMonoName (member.getFileName(), &setPrefix, &trackDigits))
        return {};

    const auto replaced = target.isEmpty() ? replacement + setPrefix
                                           : setPrefix.replaceFirstOccurrenceOf (target, replacement, false);

    const auto newStem = userPrefix + ensureMultiMonoPrefixEnding (replaced) + trackDigits;
    return fileNamedIn (member.getParentDirectory(), newStem + member.getFileExtension());
}

juce::Array<juce::File> multiMonoSaveAsFiles (const juce::File& chosenFile, const juce::Array<juce::File>& sourceFiles)
{
    // A document of one file (or of none yet) is saved to the chosen file itself.
    if (sourceFiles.size() <= 1)
        return { chosenFile };

    const auto folder = chosenFile.getParentDirectory();

    juce::String base;

    if (! matchMultiMonoName (chosenFile.getFileName(), &base, nullptr))
        base = chosenFile.getFileNameWithoutExtension();

    base = ensureMultiMonoPrefixEnding (base);

    juce::StringArray collectedDigits;

    for (const auto& source : sourceFiles)
    {
        juce::String digits;

        if (! matchMultiMonoName (source.getFileName(), nullptr, &digits))
            break;

        collectedDigits.add (digits);
    }

    juce::Array<juce::File> files;

    for (int channel = 0; channel < sourceFiles.size(); ++channel)
        files.add (fileNamedIn (folder, base + collectedDigits[channel] + ".wav"));

    return files;
}
