#pragma once

#include "playback/ChannelMixerAudioSource.h"

#include <atomic>
#include <memory>

/**
    The mute and solo switches of every channel of a mixer, with the two
    summaries "any muted" and "any soloed". A change sends a change message,
    which every channel of the mixer passes on as its own.

    The flags are atomic: the audio thread reads them while the message thread
    changes them. resize runs with the audio callback lock held.
*/
class MuteSoloController final : public juce::ReferenceCountedObject,
                                 public juce::ChangeBroadcaster
{
public:
    MuteSoloController() = default;

    int size() const noexcept { return numStates; }

    /** Keeps the flags of the first channels; new ones start off. Sends a change message. */
    void resize (int numChannels);

    bool isMuted (int index) const noexcept;
    bool isSoloed (int index) const noexcept;

    bool isAnyMuted() const noexcept  { return anyMuted.load (std::memory_order_relaxed); }
    bool isAnySoloed() const noexcept { return anySoloed.load (std::memory_order_relaxed); }

    /** Not muted, and either nothing is soloed or this channel is. Audio thread too. */
    bool isAudible (int index) const noexcept;

    /** False when the flag already had that value (then nothing is sent). */
    bool setMuted (int index, bool muted);
    bool setSoloed (int index, bool soloed);

    /** Sets the flag of every channel and always sends a change message. */
    void setAllMuted (bool muted);
    void setAllSoloed (bool soloed);

private:
    struct State
    {
        std::atomic<bool> muted { false }, soloed { false };
    };

    void updateSummaries();

    std::unique_ptr<State[]> states;
    int numStates = 0;
    std::atomic<bool> anyMuted { false }, anySoloed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MuteSoloController)
};

class ChannelMixerAudioSourceImpl;

/** A channel of the mixer, or its master; see ChannelMixerAudioSource::Channel. */
class CMASChannelImpl final : public ChannelMixerAudioSource::Channel,
                              private juce::ChangeListener
{
public:
    CMASChannelImpl (ChannelMixerAudioSourceImpl& owner, MuteSoloController& muteSolo, int channelIndex);
    ~CMASChannelImpl() override;

    int getIndex() const override { return index; }
    bool getDefaultMuted() const override  { return false; }
    bool getDefaultSoloed() const override { return false; }
    float getDefaultPan() const override;
    float getDefaultGain() const override  { return 1.0f; }
    bool isMuted() const override;
    bool isSoloed() const override;
    float getPan() const override  { return pan.load (std::memory_order_relaxed); }
    float getGain() const override { return gain.load (std::memory_order_relaxed); }
    void setMuted (bool shouldBeMuted) override;
    void setSoloed (bool shouldBeSoloed) override;
    void setPan (float newPan) override;
    void setGain (float newGain) override;

    /** Left and right factors of the pan law times the gain. */
    std::pair<float, float> getSideGains (float masterGain) const noexcept;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    ChannelMixerAudioSourceImpl& mixer;
    MuteSoloController& controller;
    const int index;
    std::atomic<float> pan { 0.0f }, gain { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CMASChannelImpl)
};

/** The channel mixer; see ChannelMixerAudioSource. */
class ChannelMixerAudioSourceImpl final : public ChannelMixerAudioSource
{
public:
    ChannelMixerAudioSourceImpl();
    ~ChannelMixerAudioSourceImpl() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void setSource (juce::AudioSource* newSource, int numChannels) override;
    void reset (bool includeMaster) override;
    const juce::ReferenceCountedArray<Channel>& getChannels() const override { return channels; }
    Channel::Ptr getMasterChannel() const override { return masterChannel; }

    /** The number of channels, as the channels' defaults need it. */
    int getNumChannels() const noexcept { return channels.size(); }

private:
    void mixChunk (const juce::AudioSourceChannelInfo& info, int offset, int numSamples);

    MuteSoloController muteSoloController;
    juce::ReferenceCountedArray<Channel> channels;
    Channel::Ptr masterChannel;
    juce::AudioSource* source = nullptr;
    juce::AudioBuffer<float> mixBuffer;
    int blockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelMixerAudioSourceImpl)
};
