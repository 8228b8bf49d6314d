#include "formats/AppAudioFormats.h"

#include "formats/WavAudioFormat.h"

void registerAppAudioFormats (juce::AudioFormatManager& formatManager)
{
    formatManager.registerFormat (new juce::mod::WavAudioFormat(), true);
    formatManager.registerFormat (new juce::AiffAudioFormat(), false);
    formatManager.registerFormat (new juce::FlacAudioFormat(), false);
    formatManager.registerFormat (new juce::OggVorbisAudioFormat(), false);
}
