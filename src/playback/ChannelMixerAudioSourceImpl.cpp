/*
 * Mixes each input channel into a stereo or mono destination. MuteSoloController keeps every
 * channel's mute and solo flags with their two summaries. Each CMASChannelImpl holds one channel's
 * atomic pan and gain and passes on the controller's change messages as its own.
 * ChannelMixerAudioSourceImpl owns the controller and the channels, and pulls the input into
 * mixBuffer in chunks no longer than that buffer. It asks the controller which channels are
 * audible and adds each audible one to the destination with the factors from getSideGains.
 * setSource and prepareToPlay both size mixBuffer, so either may come first, but blocks stay
 * silent until both have run.
 */
#include "playback/ChannelMixerAudioSourceImpl.h"

namespace
{
    // Changes smaller than this are not changes: the last bit of a float near 1.
    constexpr float smallestChange = 1.1920929e-7f;

    // The constant-power pan law's centre, and a mono destination's share of each side.
    constexpr float halfPower = 0.70710677f;

    // The difference is absolute, so the same threshold holds at every size: near a gain of 10 a
    // one-bit step (about 9.5e-7) still counts, but a change of 1e-8 near 0 is dropped.
    bool differs (float a, float b) noexcept
    {
        return std::abs (a - b) >= smallestChange;
    }
}

//==============================================================================
void MuteSoloController::resize (int numChannels)
{
    // A negative count becomes 0, which gives an empty array.
    numChannels = juce::jmax (0, numChannels);
    // The new array is filled beside the old one and swapped in, so the audio thread never reads a
    // half-copied array; its flags start false.
    auto resized = std::make_unique<State[]> ((size_t) numChannels);

    // Only indices that both arrays have are copied: growing from 2 to 4 keeps flags 0 and 1, and
    // 2 and 3 start off; shrinking drops the tail.
    for (int i = 0; i < juce::jmin (numChannels, numStates); ++i)
    {
        resized[(size_t) i].muted.store (states[(size_t) i].muted.load());
        resized[(size_t) i].soloed.store (states[(size_t) i].soloed.load());
    }

    states = std::move (resized);
    numStates = numChannels;
    // The dropped channels may have been the only muted or soloed ones, so the summaries are
    // rebuilt.
    updateSummaries();
    sendChangeMessage();
}

bool MuteSoloController::isMuted (int index) const noexcept
{
    // An index out of range reads as not muted and not soloed.
    return juce::isPositiveAndBelow (index, numStates) && states[(size_t) index].muted.load (std::memory_order_relaxed);
}

bool MuteSoloController::isSoloed (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numStates) && states[(size_t) index].soloed.load (std::memory_order_relaxed);
}

bool MuteSoloController::isAudible (int index) const noexcept
{
    // With channel 0 muted and soloed, channel 1 soloed and channel 2 plain, only 1 is heard: mute
    // beats solo, and 2 loses to the solo. With nothing soloed, 2 is heard.
    return ! isMuted (index) && (! isAnySoloed() || isSoloed (index));
}

bool MuteSoloController::setMuted (int index, bool muted)
{
    // A bad index and a repeated value both return early, so neither rescans nor sends.
    if (! juce::isPositiveAndBelow (index, numStates) || states[(size_t) index].muted.load() == muted)
        return false;

    states[(size_t) index].muted.store (muted);
    // The summaries are set before the message, so listeners that read isAnyMuted see the new
    // state.
    updateSummaries();
    sendChangeMessage();
    return true;
}

bool MuteSoloController::setSoloed (int index, bool soloed)
{
    if (! juce::isPositiveAndBelow (index, numStates) || states[(size_t) index].soloed.load() == soloed)
        return false;

    states[(size_t) index].soloed.store (soloed);
    updateSummaries();
    sendChangeMessage();
    return true;
}

void MuteSoloController::setAllMuted (bool muted)
{
    // Unlike setMuted, this sends even when no flag changed, and even with zero channels.
    for (int i = 0; i < numStates; ++i)
        states[(size_t) i].muted.store (muted);

    updateSummaries();
    sendChangeMessage();
}

void MuteSoloController::setAllSoloed (bool soloed)
{
    for (int i = 0; i < numStates; ++i)
        states[(size_t) i].soloed.store (soloed);

    updateSummaries();
    sendChangeMessage();
}

void MuteSoloController::updateSummaries()
{
    // Every flag is rescanned rather than counted, so after any mix of calls the summaries match
    // the flags once this returns.
    bool muted = false, soloed = false;

    for (int i = 0; i < numStates; ++i)
    {
        muted = muted || states[(size_t) i].muted.load();
        soloed = soloed || states[(size_t) i].soloed.load();
    }

    anyMuted.store (muted);
    anySoloed.store (soloed);
}

//==============================================================================
CMASChannelImpl::CMASChannelImpl (ChannelMixerAudioSourceImpl& owner, MuteSoloController& muteSolo, int channelIndex)
    : mixer (owner), controller (muteSolo), index (channelIndex)
{
    // Every channel, the master included, listens to the one shared controller, so a mute or solo
    // change anywhere reaches every channel's listeners.
    controller.addChangeListener (this);
}

CMASChannelImpl::~CMASChannelImpl()
{
    // Unregisters so that the controller never calls back a deleted channel.
    controller.removeChangeListener (this);
}

float CMASChannelImpl::getDefaultPan() const
{
    // Uses the mixer's channel count at call time. setSource resizes the channels before its
    // reset, so a new stereo input gets channel 0 full left and channel 1 full right.
    if (mixer.getNumChannels() == 2 && index >= 0)
        return index == 0 ? -1.0f : 1.0f;

    return 0.0f;
}

bool CMASChannelImpl::isMuted() const
{
    // The master reports the summaries rather than a flag of its own.
    return index < 0 ? controller.isAnyMuted() : controller.isMuted (index);
}

bool CMASChannelImpl::isSoloed() const
{
    return index < 0 ? controller.isAnySoloed() : controller.isSoloed (index);
}

void CMASChannelImpl::setMuted (bool shouldBeMuted)
{
    if (index < 0)
        controller.setAllMuted (shouldBeMuted);
    else
        controller.setMuted (index, shouldBeMuted);
}

void CMASChannelImpl::setSoloed (bool shouldBeSoloed)
{
    if (index < 0)
        controller.setAllSoloed (shouldBeSoloed);
    else
        controller.setSoloed (index, shouldBeSoloed);
}

void CMASChannelImpl::setPan (float newPan)
{
    // For example, 1.5 becomes 1 and -3 becomes -1.
    newPan = juce::jlimit (-1.0f, 1.0f, newPan);

    if (differs (newPan, pan.load()))
    {
        pan.store (newPan);
        // Listeners hear of real changes only.
        sendChangeMessage();
    }
}

void CMASChannelImpl::setGain (float newGain)
{
    // NaN fails every comparison; it is no gain at all.
    newGain = newGain > 0.0f ? juce::jmin (10.0f, newGain) : 0.0f;

    // For example, -3 becomes 0 and 12 becomes 10.
    if (differs (newGain, gain.load()))
    {
        gain.store (newGain);
        sendChangeMessage();
    }
}

std::pair<float, float> CMASChannelImpl::getSideGains (float masterGain) const noexcept
{
    // The master gain is applied here once per channel rather than to the summed mix.
    const auto g = gain.load (std::memory_order_relaxed) * masterGain;
    const auto p = pan.load (std::memory_order_relaxed);

    // At the ends one side is exactly silent: cos of a single-precision pi/2 is not quite 0.
    if (p <= -1.0f)
        return { g, 0.0f };

    if (p >= 1.0f)
        return { 0.0f, g };

    // theta runs from 0 to pi/2. A pan of 0 gives pi/4, so both sides are about 0.7071. A pan of
    // 0.5 gives 3pi/8, about 0.383 left and 0.924 right; the squares always sum to 1.
    const auto theta = (p + 1.0f) * 3.1415927f * 0.25f;
    return { std::cos (theta) * g, std::sin (theta) * g };
}

void CMASChannelImpl::changeListenerCallback (juce::ChangeBroadcaster* changed)
{
    // Only the controller's messages are forwarded; pan and gain changes send their own.
    if (changed == &controller)
        sendChangeMessage();
}

//==============================================================================
ChannelMixerAudioSourceImpl::ChannelMixerAudioSourceImpl()
    : masterChannel (new CMASChannelImpl (*this, muteSoloController, -1))
{
}

ChannelMixerAudioSourceImpl::~ChannelMixerAudioSourceImpl()
{
    // A strip may still hold a channel; it then stops listening here, not later.
    channels.clear();
}

void ChannelMixerAudioSourceImpl::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Kept so that a later setSource can size mixBuffer. A value of 0 leaves every block silent,
    // since chunk is then below 1.
    blockSize = juce::jmax (0, samplesPerBlockExpected);
    mixBuffer.setSize (channels.size(), blockSize);

    if (source != nullptr)
        source->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void ChannelMixerAudioSourceImpl::releaseResources()
{
    // With blockSize 0, a setSource before the next prepareToPlay leaves mixBuffer empty and the
    // output silent.
    blockSize = 0;
    mixBuffer.setSize (0, 0);

    if (source != nullptr)
        source->releaseResources();
}

void ChannelMixerAudioSourceImpl::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Clearing first makes channels from 2 up, and every early return, come out silent. It also
    // lets a first write copy instead of add.
    info.clearActiveBufferRegion();

    if (info.numSamples < 1)
        return;

    // Without a buffer to mix in, the input is not asked and the mix stays silent.
    const auto chunk = mixBuffer.getNumSamples();

    if (chunk < 1 || source == nullptr)
        return;

    // With a chunk of 512 and 1200 samples, the chunks are 512, 512 and 176.
    for (int offset = 0; offset < info.numSamples; offset += chunk)
        mixChunk (info, offset, juce::jmin (chunk, info.numSamples - offset));
}

void ChannelMixerAudioSourceImpl::mixChunk (const juce::AudioSourceChannelInfo& info, int offset, int numSamples)
{
    // The input writes every frame it is asked for; what it might leave is silence, never the last chunk.
    mixBuffer.clear (0, numSamples);
    // The input always writes from the start of mixBuffer; offset applies only to the destination.
    source->getNextAudioBlock (juce::AudioSourceChannelInfo (&mixBuffer, 0, numSamples));

    auto& destination = *info.buffer;
    // Only the first two destination channels are mixed into. With no destination channel the
    // input has still been read, so it advances.
    const auto numDestinations = juce::jmin (2, destination.getNumChannels());

    if (numDestinations < 1)
        return;

    // Read once per chunk, so every channel of a chunk uses the same master gain.
    const auto masterGain = masterChannel->getGain();
    // The first write to a side copies over the cleared region and later ones add, which gives the
    // same sum as adding to zero.
    bool written[2] = { false, false };

    auto add = [&] (int destinationChannel, const float* samples, float factor)
    {
        // A zero factor (gain 0, or the silent side at full pan) touches nothing.
        if (factor == 0.0f)
            return;

        auto* out = destination.getWritePointer (destinationChannel, info.startSample + offset);
        auto& isWritten = written[destinationChannel];

        // A factor of exactly 1 skips the multiply.
        if (factor == 1.0f)
        {
            if (isWritten)
                juce::FloatVectorOperations::add (out, samples, numSamples);
            else
                juce::FloatVectorOperations::copy (out, samples, numSamples);
        }
        else
        {
            if (isWritten)
                juce::FloatVectorOperations::addWithMultiply (out, samples, factor, numSamples);
            else
                juce::FloatVectorOperations::copyWithMultiply (out, samples, factor, numSamples);
        }

        isWritten = true;
    };

    // Bounded by both counts, so no channel is read from a row that mixBuffer lacks.
    for (int i = 0; i < juce::jmin (channels.size(), mixBuffer.getNumChannels()); ++i)
    {
        if (! muteSoloController.isAudible (i))
            continue;

        // The cast holds because setSource creates every entry as a CMASChannelImpl.
        const auto [left, right] = static_cast<CMASChannelImpl*> (channels.getObjectPointerUnchecked (i))->getSideGains (masterGain);
        const auto* samples = mixBuffer.getReadPointer (i);

        if (numDestinations == 1)
        {
            // A centred channel at gain 1 gives (0.7071 + 0.7071) * 0.7071 = 1. A full-left one
            // gives (1 + 0) * 0.7071 = 0.7071.
            add (0, samples, (left + right) * halfPower);
        }
        else
        {
            add (0, samples, left);
            add (1, samples, right);
        }
    }
}

void ChannelMixerAudioSourceImpl::setSource (juce::AudioSource* newSource, int numChannels)
{
    // The input is only pointed to; the mixer never deletes it.
    source = newSource;
    numChannels = juce::jmax (0, numChannels);

    // Removing from the end keeps each remaining channel's index equal to its position, which is
    // how it finds its flags in the controller.
    while (channels.size() > numChannels)
        channels.removeLast();

    // A new channel's index is its position in the array.
    while (channels.size() < numChannels)
        channels.add (new CMASChannelImpl (*this, muteSoloController, channels.size()));

    // The controller is resized before reset, so every channel's index is in range when reset
    // clears its flags. Flags that resize kept for old indices are cleared too.
    muteSoloController.resize (numChannels);

    // The channels go back to their defaults, but the master's gain is the
    // listener's volume: a new recording does not come in at another level.
    reset (false);
    // Until prepareToPlay has set blockSize this buffer has no samples, and blocks stay silent.
    mixBuffer.setSize (numChannels, blockSize);
    // Sent after the messages that the channels' resets sent.
    sendChangeMessage();
}

void ChannelMixerAudioSourceImpl::reset (bool includeMaster)
{
    for (auto* channel : channels)
    {
        // Each setter sends only on a real change, so a reset of channels already at their
        // defaults is quiet.
        channel->setMuted (channel->getDefaultMuted());
        channel->setSoloed (channel->getDefaultSoloed());
        channel->setPan (channel->getDefaultPan());
        channel->setGain (channel->getDefaultGain());
    }

    if (includeMaster)
    {
        // The master's setters set every channel's flag and always send, even if the loop above
        // already cleared the flags.
        masterChannel->setMuted (false);
        masterChannel->setSoloed (false);
        masterChannel->setGain (1.0f);
    }
}
