#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

/**
    Turns the channels of a recording into a stereo pair: each channel has its
    own gain, pan, mute and solo switch, and a master channel scales the mix.

    Mute beats solo; solo is not exclusive (every soloed channel is heard, the
    others not). The pan law is constant power: full left gives 1 and 0, the
    centre 0.70710677 on both sides.

    The mix goes to destination channels 0 and 1; a destination of one channel
    gets the two sides summed at 0.70710677 each (a centred channel reaches it
    at its own level), and channels from 2 upward are silent.

    getNextAudioBlock runs on the audio thread; setSource and reset (true) are
    called with the audio callback lock held, so the channels and the buffers
    never change during a block. Gains, pans and the mute and solo flags are
    changed on the message thread without that lock: they are atomic, and a
    block uses either the old or the new value.
*/
class ChannelMixerAudioSource : public juce::AudioSource,
                                public juce::ChangeBroadcaster
{
public:
    /** One channel's controls, or the master's (index -1). Its change message
        follows every change of its pan or gain, and every mute or solo change
        of any channel of the mixer. Message thread.
    */
    class Channel : public juce::ReferenceCountedObject,
                    public juce::ChangeBroadcaster
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Channel>;

        ~Channel() override = default;

        /** 0 upward, or -1 for the master. */
        virtual int getIndex() const = 0;

        virtual bool getDefaultMuted() const = 0;
        virtual bool getDefaultSoloed() const = 0;

        /** Full left and full right for the two channels of a stereo recording, else the centre. */
        virtual float getDefaultPan() const = 0;
        virtual float getDefaultGain() const = 0;

        /** The channel's flag; for the master, whether any channel's flag is set. */
        virtual bool isMuted() const = 0;
        virtual bool isSoloed() const = 0;

        virtual float getPan() const = 0;

        /** A linear factor, 1 for full level. */
        virtual float getGain() const = 0;

        /** On the master: sets the flag of every channel. */
        virtual void setMuted (bool shouldBeMuted) = 0;
        virtual void setSoloed (bool shouldBeSoloed) = 0;

        /** Clamped to [-1, 1]; a change smaller than 2^-23 is ignored. */
        virtual void setPan (float newPan) = 0;

        /** Clamped to [0, 10]; a change smaller than 2^-23 is ignored. */
        virtual void setGain (float newGain) = 0;
    };

    ~ChannelMixerAudioSource() override = default;

    /** Takes a new input with its channel count, rebuilding the channels and
        returning each to its defaults; the master keeps its gain. Sends a
        change message. Called with the audio callback lock held.
    */
    virtual void setSource (juce::AudioSource* newSource, int numChannels) = 0;

    /** Every channel back to its defaults; with includeMaster also the
        master's gain (and every mute and solo flag).
    */
    virtual void reset (bool includeMaster) = 0;

    virtual const juce::ReferenceCountedArray<Channel>& getChannels() const = 0;
    virtual Channel::Ptr getMasterChannel() const = 0;
};
