#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/**
    Registers the audio formats the program reads, in the order in which the
    format manager tries them when it opens a file. Any thread, but only before
    the manager is shared.
*/
void registerAppAudioFormats (juce::AudioFormatManager& formatManager);
