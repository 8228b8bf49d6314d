#pragma once

#include "AppAudioDeviceManager.h"
#include "AppClipboard.h"
#include "AppLookAndFeel.h"
#include "AppNotificationCenter.h"

#include <juce_audio_utils/juce_audio_utils.h>

/**
    The one bundle of application-wide objects, passed by reference to every
    model, pane and window. Members are constructed in declaration order and
    destroyed in reverse; everything that holds a reference is destroyed
    before it. Message thread only.
*/
class AppGlobals final
{
public:
    /** Loads the settings from the given file; a missing or unreadable file
        gives an empty set, so that every key takes its default. An unreadable
        file is first copied aside (see unreadableSettingsCopy) so that the
        first save cannot destroy what it held.
    */
    explicit AppGlobals (const juce::File& settingsFile);

    /** Pending setting changes are written as the settings file goes. */
    ~AppGlobals();

    /** Where an unreadable settings file is kept before it is replaced. */
    static juce::File unreadableSettingsCopy (const juce::File& settingsFile);

    /** The most thumbnails the cache holds. */
    static constexpr int maxThumbnails = 1024;

    juce::PropertiesFile settings;
    juce::ApplicationCommandManager commandManager;
    AppAudioDeviceManager audioDeviceManager;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { maxThumbnails };
    AppLookAndFeel lookAndFeel;
    AppNotificationCenter notificationCenter;
    AppClipboard clipboard;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppGlobals)
};
