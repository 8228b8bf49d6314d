#pragma once

#include <juce_core/juce_core.h>

/**
    The name rule of multi-mono sets: mono WAV files whose names share a prefix
    and end in a track number, "take_1.wav", "take_2.wav" or "take_TR1.wav" ...

    A member name matches, whole and case-sensitively, ^(.+_)(TR)?(\d{1,2})\.wav$;
    the set prefix is the first two groups ("take_" or "take_TR"), the track
    digits the third as written ("01" stays "01"). Any thread.
*/

/** True when the file name (without folder) is a member name; then writes the
    set prefix and the track digits to the out-parameters that are not null.
    Leaves them unchanged otherwise.
*/
bool matchMultiMonoName (const juce::String& fileName, juce::String* prefix, juce::String* trackDigits);

/** The prefix unchanged when it ends with "_" or "_TR", otherwise with "_" added. */
juce::String ensureMultiMonoPrefixEnding (const juce::String& prefix);

/** The part of the name before its last "."; empty when that "." is the first
    character; the whole name when it has none.
*/
juce::String stripLastExtension (const juce::String& name);

/** The set name shown for a set: its prefix followed by ".wav". */
juce::String multiMonoSetName (const juce::String& prefix);

/** The new name of a set member when the set is renamed: the user's prefix
    text, then ensureMultiMonoPrefixEnding of the member's set prefix with the
    first occurrence of target replaced by replacement (an empty target puts the
    replacement at the start), then the member's track digits and extension,
    in the member's folder. An invalid file when the member's name does not
    match (the caller then renames it as a single file).
*/
juce::File renamedMultiMonoMember (const juce::File& member, const juce::String& userPrefix,
                                   const juce::String& target, const juce::String& replacement);

/** The files a set is saved to when the user chooses one file under a new
    name: derived from the chosen name and the track digits of the sources, in
    channel order. A document of one source file saves to the chosen file.
*/
juce::Array<juce::File> multiMonoSaveAsFiles (const juce::File& chosenFile, const juce::Array<juce::File>& sourceFiles);
