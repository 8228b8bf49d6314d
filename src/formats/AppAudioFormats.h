#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/**
    Registers the audio formats the program reads, in the order in which the
    format manager tries them when it opens a file. Any thread, but only before
    the manager is shared.
*/
void registerAppAudioFormats (juce::AudioFormatManager& formatManager);

/**
    Opens a file with whichever registered format recognises its content,
    whatever its extension says. Null for anything but a regular file (a
    folder opens as a stream on this platform, and some decoders wait forever
    for the bytes it never gives) and for content no format reads. Any thread.
*/
std::unique_ptr<juce::AudioFormatReader> openAudioFileByContent (juce::AudioFormatManager& formatManager, const juce::File& file);
