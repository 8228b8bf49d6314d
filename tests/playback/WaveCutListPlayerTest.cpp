// The player with the program's document over real files, its audio callback
// called by the test as a device would call it.

#include "PlaybackFixtures.h"

#include "app/SettingsKeys.h"
#include "playback/WaveCutListPlayerImpl.h"

using namespace wavebay::playback_test;
using wavebay::document_test::DocumentTest;
using wavebay::test::pumpFor;
using wavebay::test::pumpUntil;

namespace
{
    class Player : public DocumentTest
    {
    protected:
        ~Player() override
        {
            player.reset();
        }

        void makePlayer()
        {
            player = std::make_unique<WaveCutListPlayerImpl> (services, deviceManager, *document);
        }

        juce::File take (const juce::String& name, int channels, int frames, double rate = 48000.0)
        {
            const auto file = folder.getChildFile (name);
            wavebay::edit_test::writeFloatWav (file, channels, frames, [] (int c, int i) { return sampleAt (c, i); }, rate);
            return file;
        }

        // Loads through the player, as the file list's callback does, and waits for the load.
        void select (const juce::File& file, bool isExplicit)
        {
            player->selectAudioFiles ({ file }, isExplicit);
            pumpUntil ([&] { return document->getAudioFiles().contains (file); }, 5000);
            pumpFor (20);
        }

        // So many blocks of the device, appended to what was played. The test
        // calls far faster than a device would, so before each block it lets
        // the reading thread catch up (what a device's pace does).
        void play (int blocks, int blockSize = 512)
        {
            juce::AudioBuffer<float> block (2, blockSize);

            for (int b = 0; b < blocks; ++b)
            {
                EXPECT_TRUE (player->getSource().waitUntilReady (10000));
                player->audioDeviceIOCallbackWithContext (nullptr, 0, block.getArrayOfWritePointers(), 2, blockSize, {});

                for (int c = 0; c < 2; ++c)
                    played[(size_t) c].insert (played[(size_t) c].end(), block.getReadPointer (c), block.getReadPointer (c) + blockSize);
            }
        }

        // Plays until the player has stopped by itself, running the message loop between blocks.
        bool playUntilStopped (int maxBlocks)
        {
            for (int b = 0; b < maxBlocks && player->isPlaying(); ++b)
            {
                play (1);
                pumpFor (1);
            }

            return ! player->isPlaying();
        }

        // The few frames the resampler reads beyond what it has played.
    static constexpr double lookAhead = 4.0 / 48000.0;

    juce::AudioDeviceManager deviceManager;
        std::unique_ptr<WaveCutListPlayerImpl> player;
        std::vector<float> played[2];
    };

    // The frames of a stereo take at the play's start, as the device got them.
    ::testing::AssertionResult playedInOrder (const std::vector<float>* played, size_t from, juce::int64 firstFrame, juce::int64 count)
    {
        for (juce::int64 i = 0; i < count; ++i)
            for (int c = 0; c < 2; ++c)
                if (played[c][from + (size_t) i] != sampleAt (c, firstFrame + i))
                    return ::testing::AssertionFailure() << "channel " << c << " differs at output frame " << from + (size_t) i
                                                         << " (recording frame " << firstFrame + i << ")";

        return ::testing::AssertionSuccess();
    }
}

// A non-looping recording plays every frame once, in order, up to its very
// last frame (also the few the resampler holds back), then silence; the
// transport stops by itself with the position at the end; Play again starts
// from the beginning.
TEST_F (Player, PlaysToTheEndAndStops)
{
    services.settings.setValue (SettingsKeys::playerLoop, false);
    makePlayer();
    player->prepareForOutput (48000.0, 512, 2);
    EXPECT_FALSE (player->isLooping());

    select (take ("take.wav", 2, 3000), true);
    ASSERT_TRUE (player->isPlaying());
    EXPECT_DOUBLE_EQ (player->getLength(), 3000.0 / 48000.0);

    ASSERT_TRUE (playUntilStopped (100));
    EXPECT_DOUBLE_EQ (player->getPosition(), player->getLength());
    EXPECT_TRUE (playedInOrder (played, 0, 0, 3000));

    for (size_t i = 3000; i < played[0].size(); ++i)
        ASSERT_EQ (played[0][i], 0.0f) << "after the end, output frame " << i;

    EXPECT_EQ (player->getSource().getUnderrunCount(), 0);

    // Play again: from the start.
    played[0].clear();
    played[1].clear();
    player->setPlaying (true);
    EXPECT_TRUE (player->isPlaying());
    EXPECT_EQ (player->getPosition(), 0.0);
    play (2);
    EXPECT_TRUE (playedInOrder (played, 0, 0, 1024));
}

// With looping on, the play goes on from frame 0 after the end and never stops.
TEST_F (Player, LoopingNeverStops)
{
    makePlayer();
    player->prepareForOutput (48000.0, 512, 2);
    ASSERT_TRUE (player->isLooping());
    select (take ("take.wav", 2, 1000), true);

    for (int b = 0; b < 10; ++b)
    {
        play (1);
        pumpFor (2);
    }

    EXPECT_TRUE (player->isPlaying());
    EXPECT_TRUE (playedInOrder (played, 0, 0, 1000));
    EXPECT_TRUE (playedInOrder (played, 1000, 0, 1000));
    EXPECT_TRUE (playedInOrder (played, 2000, 0, 1000));
}

// A 48 kHz recording on a 44.1 kHz device plays at its own speed: the device's
// 44,100 frames take 48,000 of the recording.
TEST_F (Player, PlaysAtItsOwnRateOnAnotherDevice)
{
    makePlayer();
    player->prepareForOutput (44100.0, 441, 2);
    select (take ("take.wav", 2, 96000), true);
    ASSERT_TRUE (player->isPlaying());

    play (100, 441);
    EXPECT_NEAR (player->getPosition(), 1.0, 10.0 / 48000.0);

    // The same on a 96 kHz device.
    player->setPosition (0.0);
    player->prepareForOutput (96000.0, 480, 2);
    play (100, 480);
    EXPECT_NEAR (player->getPosition(), 0.5, 10.0 / 48000.0);
    EXPECT_EQ (player->getSource().getUnderrunCount(), 0);
}

// An edit while playing keeps the transport at its position (what was read
// ahead of the edit plays on), and the frames after the edit are the new
// ones; cutting everything stops it.
TEST_F (Player, EditsWhilePlaying)
{
    makePlayer();
    player->prepareForOutput (48000.0, 512, 2);
    select (take ("take.wav", 2, 48000), true);
    ASSERT_TRUE (player->isPlaying());
    ASSERT_TRUE (player->getSource().waitUntilReady (5000));
    play (4);
    ASSERT_TRUE (playedInOrder (played, 0, 0, 2048));

    ASSERT_TRUE (run ([this] { return document->doDelete ({ 10000, 20000 }); }));
    EXPECT_TRUE (player->isPlaying());
    EXPECT_NEAR (player->getPosition(), 2048.0 / 48000.0, lookAhead);

    // 2048 + 20 blocks of 512 = 12288: past the cut at 10000, which is now frame 20000's place.
    for (int b = 0; b < 20; ++b)
    {
        ASSERT_TRUE (player->getSource().waitUntilReady (5000));
        play (1);
    }

    EXPECT_TRUE (playedInOrder (played, 2048, 2048, 10000 - 2048));
    EXPECT_TRUE (playedInOrder (played, 10000, 20000, 12288 - 10000));
    EXPECT_EQ (player->getSource().getUnderrunCount(), 0);

    ASSERT_TRUE (run ([this] { return document->doDelete ({ 0, document->getTotalLength() }); }));
    EXPECT_FALSE (player->isPlaying());
    EXPECT_EQ (player->getPosition(), 0.0);
}

// The select modes: what a plain selection and an explicit choice do,
// stopped and playing. A mode the player does not know behaves as inactive.
TEST_F (Player, SelectModesDecideWhatASelectionDoes)
{
    struct Case { int mode; bool explicitChoice, playingBefore, loads, plays; };

    const Case cases[] = {
        { 0, false, false, false, false },
        { 0, true,  false, true,  true  },
        { 1, false, false, true,  false },
        { 1, false, true,  true,  true  },
        { 1, true,  false, true,  true  },
        { 2, false, false, true,  true  },
        { 7, false, false, false, false },
        { 7, true,  false, true,  true  },
    };

    makePlayer();
    const auto first = take ("first.wav", 2, 4800);
    const auto second = take ("second.wav", 2, 4800);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + (c.explicitChoice ? ", explicit" : ", plain")
                      + (c.playingBefore ? ", playing" : ", stopped"));

        player->setPlaying (false);
        select (first, true);
        ASSERT_TRUE (document->getAudioFiles().contains (first));
        player->setPlaying (c.playingBefore);
        player->setSelectMode (c.mode);
        EXPECT_EQ (player->getSelectMode(), c.mode);
        EXPECT_EQ (services.settings.getIntValue (SettingsKeys::playerSelectMode), c.mode);

        player->selectAudioFiles ({ second }, c.explicitChoice);
        pumpFor (50);
        EXPECT_EQ (document->getAudioFiles().contains (second), c.loads);
        EXPECT_EQ (player->isPlaying(), c.plays || (! c.loads && c.playingBefore));

        if (c.loads)
        {
            EXPECT_EQ (player->getPosition(), 0.0);
        }

        player->setSelectMode (0);
    }
}

// The settings: looping and select mode come back; the volume is the
// listener's, restored at start and kept when another recording is loaded;
// a stored volume that is not a number is full level.
TEST_F (Player, SettingsComeBack)
{
    struct Case { const char* stored; float gain; };

    for (const auto& c : { Case { nullptr, 1.0f }, Case { "-6.0206", 0.5f }, Case { "0", 1.0f },
                           Case { "-60", 0.0f }, Case { "-90", 0.0f }, Case { "abc", 1.0f },
                           Case { "12abc", 1.0f }, Case { "nan", 1.0f }, Case { "1e400", 1.0f },
                           Case { "", 1.0f } })
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "(absent)");

        if (c.stored != nullptr)
            services.settings.setValue (SettingsKeys::playerGain, c.stored);
        else
            services.settings.removeValue (SettingsKeys::playerGain);

        makePlayer();
        EXPECT_NEAR (player->getChannelMixer()->getMasterChannel()->getGain(), c.gain, 1.0e-4f);
        player.reset();
    }

    services.settings.setValue (SettingsKeys::playerLoop, false);
    services.settings.setValue (SettingsKeys::playerSelectMode, "nonsense");
    services.settings.removeValue (SettingsKeys::playerGain);
    makePlayer();
    EXPECT_FALSE (player->isLooping());
    EXPECT_EQ (player->getSelectMode(), 0);

    // Turned down, it stays down for the next recording, and is written in decibels.
    auto master = player->getChannelMixer()->getMasterChannel();
    master->setGain (0.5f);
    pumpFor (50);
    EXPECT_NEAR (services.settings.getDoubleValue (SettingsKeys::playerGain), -6.0206, 1.0e-3);
    select (take ("first.wav", 2, 4800), true);
    select (take ("second.wav", 4, 4800), true);
    EXPECT_EQ (master->getGain(), 0.5f);

    master->setGain (0.0f);
    pumpFor (50);
    EXPECT_EQ (services.settings.getDoubleValue (SettingsKeys::playerGain), -60.0);

    player->setLooping (true);
    EXPECT_TRUE (services.settings.getBoolValue (SettingsKeys::playerLoop, false));
}

// Nothing loaded, no device, an empty recording: the transport refuses or
// stops, the position stays put, nothing crashes.
TEST_F (Player, WithoutAudioOrDevice)
{
    makePlayer();
    player->setPlaying (true);
    EXPECT_FALSE (player->isPlaying());
    EXPECT_EQ (player->getLength(), 0.0);
    EXPECT_EQ (player->getPosition(), 0.0);
    player->setPosition (3.0);
    EXPECT_EQ (player->getPosition(), 0.0);

    // No device: playing is accepted, the callback is never called, the position stays.
    select (take ("take.wav", 2, 4800), true);
    EXPECT_TRUE (player->isPlaying());
    pumpFor (50);
    EXPECT_EQ (player->getPosition(), 0.0);

    // A device that goes away and comes back.
    player->prepareForOutput (48000.0, 512, 2);
    play (2);
    player->audioDeviceStopped();
    play (2);
    const auto stoppedAt = player->getPosition();
    EXPECT_NEAR (stoppedAt, 1024.0 / 48000.0, lookAhead);

    // It comes back with one output: the two sides summed at 0.70710677 each.
    player->prepareForOutput (48000.0, 256, 1);
    juce::AudioBuffer<float> mono (1, 256);
    player->audioDeviceIOCallbackWithContext (nullptr, 0, mono.getArrayOfWritePointers(), 1, 256, {});
    const auto frame = juce::roundToInt (stoppedAt * 48000.0);
    EXPECT_FLOAT_EQ (mono.getSample (0, 0), (sampleAt (0, frame) + sampleAt (1, frame)) * 0.70710677f);

    // A recording of no frames.
    select (take ("empty.wav", 2, 0), true);
    EXPECT_FALSE (player->isPlaying());
    player->setPlaying (true);
    EXPECT_FALSE (player->isPlaying());
}

// A load given up at the unsaved-changes question starts nothing and keeps what was loaded.
TEST_F (Player, ALoadGivenUpStartsNothing)
{
    makePlayer();
    const auto first = take ("first.wav", 2, 4800);
    select (first, true);
    player->setPlaying (false);
    ASSERT_TRUE (run ([this] { return document->doDelete ({ 0, 100 }); }));

    player->selectAudioFiles ({ take ("second.wav", 2, 4800) }, true);
    ASSERT_TRUE (ui.press ("File has been changed", "Cancel"));
    pumpFor (50);
    EXPECT_FALSE (player->isPlaying());
    EXPECT_TRUE (document->getAudioFiles().contains (first));
}

// A file deleted or cut short while it plays: the play goes on (the open
// file stays readable, or what is gone is silence), the callback never hangs.
TEST_F (Player, AFileDeletedOrTruncatedWhilePlaying)
{
    services.settings.setValue (SettingsKeys::playerLoop, false);
    makePlayer();
    player->prepareForOutput (48000.0, 512, 2);
    const auto file = take ("take.wav", 2, 96000);
    select (file, true);
    ASSERT_TRUE (player->isPlaying());
    play (4);

    {
        // Cut to its first 10,000 frames or so: what lies beyond reads as silence.
        const auto size = file.getSize();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (size / 10));
        ASSERT_TRUE (out.truncate().wasOk());
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (playUntilStopped (400));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 20000.0);
    EXPECT_DOUBLE_EQ (player->getPosition(), 2.0);
    EXPECT_EQ (played[0].back(), 0.0f);

    file.deleteFile();
    player->setPlaying (true);
    EXPECT_TRUE (playUntilStopped (400));
}
