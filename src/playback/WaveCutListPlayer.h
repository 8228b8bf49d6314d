#pragma once

#include "playback/ChannelMixerAudioSource.h"

#include <juce_events/juce_events.h>

#include <functional>

/**
    The wave editor's transport: plays the document's cut list through the
    audio device, keeps position, looping and play state, and decides what a
    selection of files in the file list does. Positions and lengths are in
    seconds of the recording. Sends a change message after every change of
    select mode, looping, position or play state. Message thread only.
*/
class WaveCutListPlayer : public juce::ChangeBroadcaster
{
public:
    /** How a file selection drives the player; any other value behaves as inactive. */
    enum SelectMode
    {
        selectModeInactive = 0,     ///< only an explicit choice loads and plays
        selectModeClickToLoad = 1,  ///< a selection loads; it plays when explicit or already playing
        selectModeClickToPlay = 2   ///< a selection loads and plays
    };

    ~WaveCutListPlayer() override = default;

    virtual int getSelectMode() const = 0;

    /** Stored as given (no range check) and remembered in the settings. */
    virtual void setSelectMode (int mode) = 0;

    /** Files chosen in the file list: explicit for a double click, Return or
        the Playback command, not for a plain selection change.
    */
    virtual void selectAudioFiles (const juce::Array<juce::File>& files, bool isExplicit) = 0;

    /** 0 while nothing is loaded. */
    virtual double getLength() const = 0;

    virtual bool isLooping() const = 0;
    virtual void setLooping (bool shouldLoop) = 0;

    /** 0 while nothing is loaded. */
    virtual double getPosition() const = 0;

    /** Clamped to the recording. */
    virtual void setPosition (double seconds) = 0;

    virtual bool isPlaying() const = 0;

    /** Starts only when audio is loaded; starting at the end starts from the beginning. */
    virtual void setPlaying (bool shouldPlay) = 0;

    virtual ChannelMixerAudioSource* getChannelMixer() = 0;

    /** Called when files chosen in the list could not be opened as a recording
        (the editor is then empty), so that the user interface can say so.
        Not for a load given up at the question about unsaved changes.
    */
    std::function<void (const juce::Array<juce::File>& files)> onLoadFailed;
};
