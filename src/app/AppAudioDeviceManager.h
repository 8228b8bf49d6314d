#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/**
    The application's device manager: it offers exactly one device type, the
    platform's native one (ALSA on Linux), so there is never a choice of driver.
*/
class AppAudioDeviceManager final : public juce::AudioDeviceManager
{
public:
    AppAudioDeviceManager() = default;

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppAudioDeviceManager)
};
