#pragma once

#include "edit/WaveFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

/**
    Temporary material of the edit engine: 32-bit WAV files in a private
    folder of the user (mode 0700, owned by the user) inside the system's
    temporary folder ($TMPDIR, else /tmp). Any thread.
*/

/** The user's private folder for temporary copies, created when missing; an
    invalid File when it cannot be created or is not safely the user's own.
*/
juce::File getWaveTempFolder();

/** Reserves count new, empty temporary WAV files in the private folder (name
    i receives channel i of a multi-mono set); empty when that fails.
*/
juce::Array<juce::File> createTempFileNames (int count);

/** A 32-bit WAV writer over the reserved names (one file, or one mono member
    per channel), or null.
*/
std::unique_ptr<juce::AudioFormatWriter> createTempWriter (const juce::Array<juce::File>& names, WaveFormat format);

/** Removes what earlier runs left in the private folder (after a crash). Only
    for the start of the program, which runs once per user.
*/
void removeLeftoverTempFiles();
