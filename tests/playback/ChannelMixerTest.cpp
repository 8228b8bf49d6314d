// The channel mixer: pan law, mute and solo, the master, chunking, and what
// reaches outputs of one, two and more channels.

#include "playback/ChannelMixerAudioSourceImpl.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using wavebay::test::ChangeCounter;
using wavebay::test::pumpFor;

namespace
{
    constexpr float centre = 0.70710677f;

    // An input whose channel c is the constant 2^c everywhere, so that every
    // channel's share in a sum can be read back; it logs the sizes asked for.
    struct ConstantSource final : public juce::AudioSource
    {
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            requests.push_back (info.numSamples);

            if (writesNothing)
                return;

            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (info.buffer->getWritePointer (c, info.startSample),
                                                   (float) (1 << c), info.numSamples);
        }

        std::vector<int> requests;
        bool writesNothing = false;
    };

    class Mixer : public testing::Test
    {
    protected:
        void use (int channels, int blockSize = 512)
        {
            mixer.prepareToPlay (blockSize, 48000.0);
            mixer.setSource (&input, channels);
        }

        // One block of the mix into an output of so many channels, which held other values before.
        juce::AudioBuffer<float> mix (int outputs = 2, int samples = 256)
        {
            juce::AudioBuffer<float> out (outputs, samples);

            for (int c = 0; c < outputs; ++c)
                juce::FloatVectorOperations::fill (out.getWritePointer (c), 5.0f, samples);

            mixer.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, 0, samples));
            return out;
        }

        ChannelMixerAudioSource::Channel& channel (int index)
        {
            auto* found = index < 0 ? mixer.getMasterChannel().get() : mixer.getChannels()[index].get();

            if (found == nullptr)
                std::abort();   // a test asked for a channel the mixer does not have

            return *found;
        }

        ConstantSource input;
        ChannelMixerAudioSourceImpl mixer;
    };
}

// The pan law at the defaults: stereo left to left and right to right, each
// alone on its side at full level; mono and four channels in the centre at
// 0.70710677 on both sides.
TEST_F (Mixer, DefaultPansFollowTheChannelCount)
{
    struct Case { int channels; float left, right; };

    for (const auto& c : { Case { 1, 1.0f * centre, 1.0f * centre },
                           Case { 2, 1.0f, 2.0f },
                           Case { 4, 15.0f * centre, 15.0f * centre } })
    {
        use (c.channels);
        const auto out = mix();
        EXPECT_FLOAT_EQ (out.getSample (0, 0), c.left) << c.channels << " channels";
        EXPECT_FLOAT_EQ (out.getSample (1, 255), c.right) << c.channels << " channels";
    }

    // Exactly: the two sides of a stereo recording do not leak into each other at all.
    use (2);
    const auto out = mix();
    EXPECT_EQ (out.getSample (0, 10), 1.0f);
    EXPECT_EQ (out.getSample (1, 10), 2.0f);
    EXPECT_EQ (channel (0).getDefaultPan(), -1.0f);
    EXPECT_EQ (channel (1).getDefaultPan(), 1.0f);
}

// Solo and mute, numbered as the strips number them: soloing 2 and 3 of four
// silences 1 and 4; muting 3 as well leaves 2 alone. The master buttons show
// "any" and set all.
TEST_F (Mixer, SoloAndMuteCombine)
{
    use (4);
    auto heard = [this]
    {
        // With every channel at the centre, the left side is the sum of the audible 2^c times 0.70710677.
        return (int) std::lround (mix().getSample (0, 0) / centre);
    };

    EXPECT_EQ (heard(), 0b1111);

    channel (1).setSoloed (true);
    channel (2).setSoloed (true);
    EXPECT_EQ (heard(), 0b0110);
    EXPECT_TRUE (channel (-1).isSoloed());

    channel (2).setMuted (true);
    EXPECT_EQ (heard(), 0b0010);
    EXPECT_TRUE (channel (-1).isMuted());

    // The master's mute button: one channel muted shows it on, and a click unmutes all.
    channel (-1).setMuted (! channel (-1).isMuted());
    EXPECT_FALSE (channel (2).isMuted());
    EXPECT_EQ (heard(), 0b0110);

    // With none muted, a click mutes all.
    channel (-1).setMuted (! channel (-1).isMuted());
    EXPECT_EQ (heard(), 0);

    channel (-1).setMuted (false);
    channel (-1).setSoloed (false);
    EXPECT_EQ (heard(), 0b1111);

    // The master's gain scales everything; 0 is silence.
    channel (-1).setGain (0.5f);
    EXPECT_FLOAT_EQ (mix().getSample (1, 0), 15.0f * centre * 0.5f);
    channel (-1).setGain (0.0f);
    EXPECT_EQ (heard(), 0);
}

// Values are clamped; a change below the last bit of a float is no change and sends nothing.
TEST_F (Mixer, ControlsClampAndIgnoreTinyChanges)
{
    use (2);
    auto& first = channel (0);
    ChangeCounter counter;
    first.addChangeListener (&counter);

    first.setPan (1.5f);
    EXPECT_EQ (first.getPan(), 1.0f);
    first.setPan (-7.0f);
    EXPECT_EQ (first.getPan(), -1.0f);
    first.setGain (12.0f);
    EXPECT_EQ (first.getGain(), 10.0f);
    first.setGain (-1.0f);
    EXPECT_EQ (first.getGain(), 0.0f);
    first.setGain (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (first.getGain(), 0.0f);
    first.setGain (1.0f);
    pumpFor (50);
    const auto before = counter.count;
    EXPECT_GT (before, 0);

    first.setGain (1.0f + 5.0e-8f);
    first.setMuted (false);
    pumpFor (50);
    EXPECT_EQ (counter.count, before);
    first.removeChangeListener (&counter);
}

// A request longer than the block is served in blocks: 3000 at 512 is five of 512 and one of 440.
TEST_F (Mixer, LongRequestsAreMixedInBlocks)
{
    use (2, 512);
    input.requests.clear();
    const auto out = mix (2, 3000);
    EXPECT_EQ (input.requests, (std::vector<int> { 512, 512, 512, 512, 512, 440 }));
    EXPECT_EQ (out.getSample (0, 2999), 1.0f);
    EXPECT_EQ (out.getSample (1, 2999), 2.0f);
}

// What the input leaves unwritten is silence, never the previous block; an
// output of one channel gets both sides at 0.70710677 each; outputs from the
// third on are silent.
TEST_F (Mixer, OutputsOfAnyWidthGetNothingStale)
{
    use (2);
    auto out = mix();
    ASSERT_EQ (out.getSample (0, 0), 1.0f);

    input.writesNothing = true;
    out = mix();
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_EQ (out.getSample (1, 100), 0.0f);
    input.writesNothing = false;

    out = mix (1);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), (1.0f + 2.0f) * centre);

    use (1);
    out = mix (1);
    EXPECT_NEAR (out.getSample (0, 0), 1.0f, 1.0e-6f) << "a centred mono channel reaches a mono output at its own level";

    out = mix (6);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), centre);
    EXPECT_FLOAT_EQ (out.getSample (1, 0), centre);

    for (int c = 2; c < 6; ++c)
        EXPECT_EQ (out.getSample (c, 0), 0.0f) << "output " << c;

    // No input yet, or no block size yet: silence, not what the output held.
    ChannelMixerAudioSourceImpl fresh;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.applyGain (0.0f);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 3.0f, 64);
    fresh.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 64));
    EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
}

// Another recording: channels go from the end or are added at the end, every
// one back to its defaults, the master's gain (the listener's volume) kept;
// the mixer and the channels tell their listeners.
TEST_F (Mixer, ANewSourceRebuildsTheChannels)
{
    use (4);
    auto kept = mixer.getChannels()[0];
    channel (0).setGain (0.25f);
    channel (1).setMuted (true);
    channel (3).setPan (0.5f);
    channel (-1).setGain (0.5f);

    ChangeCounter mixerChanges;
    mixer.addChangeListener (&mixerChanges);

    use (2);
    ASSERT_EQ (mixer.getChannels().size(), 2);
    EXPECT_EQ (mixer.getChannels()[0], kept);
    EXPECT_EQ (channel (0).getGain(), 1.0f);
    EXPECT_FALSE (channel (1).isMuted());
    EXPECT_EQ (channel (0).getPan(), -1.0f);
    EXPECT_EQ (channel (1).getPan(), 1.0f);
    EXPECT_EQ (channel (-1).getGain(), 0.5f);

    use (6);
    ASSERT_EQ (mixer.getChannels().size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (channel (i).getIndex(), i);
        EXPECT_EQ (channel (i).getPan(), 0.0f) << i;
    }

    pumpFor (50);
    EXPECT_GE (mixerChanges.count, 1);
    mixer.removeChangeListener (&mixerChanges);

    // The master's own reset brings its gain back; a channel's reset leaves it.
    mixer.reset (false);
    EXPECT_EQ (channel (-1).getGain(), 0.5f);
    mixer.reset (true);
    EXPECT_EQ (channel (-1).getGain(), 1.0f);
}
