/*
 * Sets up the program's audio formats and opens files by what their content holds.
 */
#include "formats/AppAudioFormats.h"

#include "formats/WavAudioFormat.h"

void registerAppAudioFormats (juce::AudioFormatManager& formatManager)
{
    // Registered as the default format; the others follow in the order the manager tries them.
    formatManager.registerFormat (new juce::mod::WavAudioFormat(), true);
    formatManager.registerFormat (new juce::AiffAudioFormat(), false);
    formatManager.registerFormat (new juce::FlacAudioFormat(), false);
    formatManager.registerFormat (new juce::OggVorbisAudioFormat(), false);
}

std::unique_ptr<juce::AudioFormatReader> openAudioFileByContent (juce::AudioFormatManager& formatManager, const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return {};

    // The stream moves to the manager, which asks each registered format in turn.
    return std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (std::move (stream)));
}
