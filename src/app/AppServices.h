#pragma once

#include "app/AppClipboard.h"
#include "app/AppNotificationCenter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

/**
    The application-wide objects that the models use, without any window: the
    settings file, the audio format manager, the notification centre and the
    clipboard. The GUI side's AppGlobals holds one and adds what only windows
    need. Members are constructed in declaration order and destroyed in
    reverse; everything that holds a reference is destroyed before it.
    Message thread only.
*/
class AppServices final
{
public:
    /** Loads the settings from the given file; a missing or unreadable file
        gives an empty set, so that every key takes its default. An unreadable
        file is first copied aside (see unreadableSettingsCopy) so that the
        first save cannot destroy what it held.
    */
    explicit AppServices (const juce::File& settingsFile);

    /** Pending setting changes are written as the settings file goes. */
    ~AppServices();

    /** Where an unreadable settings file is kept before it is replaced. */
    static juce::File unreadableSettingsCopy (const juce::File& settingsFile);

    juce::PropertiesFile settings;
    juce::AudioFormatManager formatManager;
    AppNotificationCenter notificationCenter;
    AppClipboard clipboard;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppServices)
};
