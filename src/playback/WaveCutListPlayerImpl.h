#pragma once

#include "app/AppServices.h"
#include "edit/WaveCutListDocument.h"
#include "playback/ChannelMixerAudioSourceImpl.h"
#include "playback/WaveCutListAudioSourceImpl.h"
#include "playback/WaveCutListPlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

class AppGlobals;

/**
    The player; see WaveCutListPlayer. It is the device manager's audio
    callback, with the chain

        device <- resampler <- channel mixer <- cut-list source <- the document's cut list

    The resampler converts from the recording's rate to the device's, so a
    recording always plays at its own speed; it exists while a device runs.

    The audio thread reads the play state from an atomic flag and never calls
    into the message thread: it raises a flag at the end of a non-looping
    recording, once the resampler has played out what it held, and a timer on
    the message thread, running while playing, stops the transport.

    The master gain is the listener's volume: it is restored from the settings
    at construction and kept when another recording is loaded.
*/
class WaveCutListPlayerImpl final : public WaveCutListPlayer,
                                    private juce::Timer,
                                    private juce::ChangeListener,
                                    private WaveCutListDocument::Listener,
                                    private juce::AudioIODeviceCallback
{
public:
    /** Everything given must outlive the player. */
    WaveCutListPlayerImpl (AppServices& services, juce::AudioDeviceManager& deviceManager, WaveCutListDocument& document);

    /** The application's globals: their services and device manager. */
    WaveCutListPlayerImpl (AppGlobals& globals, WaveCutListDocument& document);

    ~WaveCutListPlayerImpl() override;

    int getSelectMode() const override { return selectMode; }
    void setSelectMode (int mode) override;
    void selectAudioFiles (const juce::Array<juce::File>& files, bool isExplicit) override;
    double getLength() const override;
    bool isLooping() const override;
    void setLooping (bool shouldLoop) override;
    double getPosition() const override;
    void setPosition (double seconds) override;
    bool isPlaying() const override { return playing.load(); }
    void setPlaying (bool shouldPlay) override;
    ChannelMixerAudioSource* getChannelMixer() override { return &mixer; }

    /** The source, for tests and measurements (its underrun counts). */
    WaveCutListAudioSource& getSource() noexcept { return source; }

    /** The longest the message thread waits for the first frames when playing starts. */
    static constexpr int startWaitMs = 200;

    /** "PlayerGain" as a gain: decibels back to a factor, full level for anything that is not a number. */
    static float gainFromSetting (const juce::var& stored);

    /** A gain as "PlayerGain" stores it: decibels, not below -60. */
    static double settingFromGain (float gain);

    //==============================================================================
    // The audio device's callback, public for tests that drive it without a device.
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Prepares the chain for an output of this rate, block size and channel
        count as a device start does (tests and measurements drive the callback
        themselves with it).
    */
    void prepareForOutput (double deviceRate, int blockSize, int numOutputChannels);

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* changed) override;
    void audioFilesChanged (WaveCutListDocument&) override;
    void sourceFileReplaced (WaveCutListDocument&, const WaveSourceFile::Ptr&, const WaveSourceFile::Ptr&) override;
    void cutListChanged (WaveCutListDocument&, WaveCutListChange kind, const WaveRange64& range) override;

    /** Takes the document's format and cut list; frames before firstChangedFrame are unchanged. */
    void syncWithDocument (bool sourceChanged, juce::int64 firstChangedFrame = 0);
    void updateResamplingRatio();
    void loadFiles (const juce::Array<juce::File>& files, bool playWhenLoaded);

    juce::PropertiesFile& settings;
    juce::AudioDeviceManager& deviceManager;
    WaveCutListDocument& document;
    WaveCutListAudioSourceImpl source;
    ChannelMixerAudioSourceImpl mixer;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    double sampleRate = 0.0;
    double deviceRate = 0.0;
    int numChannels = 0;
    int selectMode = 0;
    std::atomic<bool> playing { false };

    // The audio thread's end-of-recording report: the end was reached in the
    // previous block, and the resampler has since played out what it held.
    bool endSeenInLastBlock = false;
    std::atomic<bool> endPlayedOut { false };

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveCutListPlayerImpl)
};
