#pragma once

#include "app/AppAudioDeviceManager.h"
#include "app/AppLookAndFeel.h"
#include "app/AppServices.h"
#include "app/AppUIBehaviour.h"
#include "library/WaveformSummaryCache.h"

#include <juce_audio_utils/juce_audio_utils.h>

/**
    The one bundle of application-wide objects, passed by reference to every
    pane and window. The models' part of it is the services object, which the
    models receive alone; the settings, format manager, notification centre
    and clipboard below are its own, named here for the panes' convenience.
    Members are constructed in declaration order and destroyed in reverse;
    everything that holds a reference is destroyed before it.
    Message thread only.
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

    /** Where an unreadable settings file is kept before it is replaced. */
    static juce::File unreadableSettingsCopy (const juce::File& settingsFile)
    {
        return AppServices::unreadableSettingsCopy (settingsFile);
    }

    AppServices services;
    juce::PropertiesFile& settings { services.settings };
    juce::AudioFormatManager& formatManager { services.formatManager };
    AppNotificationCenter& notificationCenter { services.notificationCenter };
    AppClipboard& clipboard { services.clipboard };

    juce::ApplicationCommandManager commandManager;
    AppAudioDeviceManager audioDeviceManager;
    /** The waveforms of the file list and the editor, kept in "thumbnails.dat" between runs. */
    WaveformSummaryCache waveformSummaries { services.formatManager };
    AppLookAndFeel lookAndFeel;

    /** The models' way to the user: message boxes, file choosers, progress dialogs. */
    AppUIBehaviour ui;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppGlobals)
};
