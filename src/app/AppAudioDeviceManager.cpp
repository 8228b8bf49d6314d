/*
 * Registers only the platform's native audio device type: CoreAudio on macOS, ALSA on Linux and
 * BSD, WASAPI in shared mode on Windows, and none elsewhere.
 */
#include "app/AppAudioDeviceManager.h"

void AppAudioDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
   #if JUCE_MAC
    types.add (juce::AudioIODeviceType::createAudioIODeviceType_CoreAudio());
   #elif JUCE_LINUX || JUCE_BSD
    types.add (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
   #elif JUCE_WINDOWS
    types.add (juce::AudioIODeviceType::createAudioIODeviceType_WASAPI (juce::WASAPIDeviceMode::shared));
   #endif
}
