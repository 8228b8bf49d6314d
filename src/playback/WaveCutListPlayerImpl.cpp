/*
 * Implements the player as both the device manager's audio callback and a listener on the
 * document. On the message thread, times in seconds become frames, and list and position changes
 * go to the cut-list source. Play state, position, format and resampler are changed under the
 * device's callback lock, so no audio block sees them half changed. Each block pulls through the
 * resampler, which pulls from the mixer, which is given the source. At the end of a non-looping
 * recording a block only raises endPlayedOut; the timer that setPlaying starts turns that into a
 * stop. Looping, select mode and master gain are kept in the settings.
 */
#include "playback/WaveCutListPlayerImpl.h"

#include "app/SettingsKeys.h"

#include <cmath>
#include <cstdlib>

namespace
{
    // How often the message thread looks for the end of a non-looping recording while playing.
    constexpr int endCheckIntervalMs = 10;

    // The floor of the stored gain: a setting at or below it reads back as gain 0, and gain 0 is
    // stored as it.
    constexpr double silentDecibels = -60.0;
}

WaveCutListPlayerImpl::WaveCutListPlayerImpl (AppServices& services, juce::AudioDeviceManager& manager, WaveCutListDocument& doc)
    : settings (services.settings), deviceManager (manager), document (doc)
{
    // The setters write these values back to the settings and send a change message, as any later
    // call does.
    setLooping (settings.getBoolValue (SettingsKeys::playerLoop, true));
    setSelectMode (settings.getIntValue (SettingsKeys::playerSelectMode, 0));
    // Runs before a resampler exists, so updateResamplingRatio returns at once; prepareForOutput
    // sets the ratio when a device starts.
    syncWithDocument (true);

    // The volume the listener left at the last run.
    if (settings.containsKey (SettingsKeys::playerGain))
        mixer.getMasterChannel()->setGain (gainFromSetting (settings.getValue (SettingsKeys::playerGain)));

    // From here on the document, the device and the gain control can call back.
    document.addListener (this);
    deviceManager.addAudioCallback (this);
    mixer.getMasterChannel()->addChangeListener (this);
}

WaveCutListPlayerImpl::~WaveCutListPlayerImpl()
{
    *alive = false;
    // The cleared alive flag makes a load answer still pending in the document return without
    // touching the player. The rest detaches in the reverse of the constructor's order.
    stopTimer();
    mixer.getMasterChannel()->removeChangeListener (this);
    deviceManager.removeAudioCallback (this);
    document.removeListener (this);

    // The resampler is freed under the callback lock, as it is replaced everywhere else.
    const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
    resampler.reset();
}

//==============================================================================
float WaveCutListPlayerImpl::gainFromSetting (const juce::var& stored)
{
    // The whole trimmed text must parse as a finite number. An empty text, trailing characters,
    // infinity or NaN give full level, 1.0. For example, "-6" gives 10^-0.3, about 0.501; "30"
    // would give 31.6 but is capped at 10 (20 dB); "-60" or lower gives 0.
    const auto text = stored.toString().trim();
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const auto decibels = std::strtod (utf8.c_str(), &end);

    if (text.isEmpty() || end == nullptr || *end != 0 || ! std::isfinite (decibels))
        return 1.0f;

    if (decibels <= silentDecibels)
        return 0.0f;

    return (float) juce::jmin (10.0, std::pow (10.0, decibels * 0.05));
}

double WaveCutListPlayerImpl::settingFromGain (float gain)
{
    // Zero, negative and NaN gains all fail the test and store -60. For example, 0.5 stores about
    // -6.02; 0.0005 (about -66 dB) is raised to -60, which reads back as silence.
    if (! (gain > 0.0f))
        return silentDecibels;

    return juce::jmax (silentDecibels, 20.0 * std::log10 ((double) gain));
}

//==============================================================================
void WaveCutListPlayerImpl::setSelectMode (int mode)
{
    // Kept as given; selectAudioFiles sends unknown values through its default case, which acts as
    // inactive.
    selectMode = mode;
    settings.setValue (SettingsKeys::playerSelectMode, mode);
    sendChangeMessage();
}

void WaveCutListPlayerImpl::selectAudioFiles (const juce::Array<juce::File>& files, bool isExplicit)
{
    switch (selectMode)
    {
        // With click-to-load, a plain selection made while playing keeps playing the newly loaded
        // files.
        case selectModeClickToLoad:  loadFiles (files, isExplicit || isPlaying()); break;
        case selectModeClickToPlay:  loadFiles (files, true); break;
        default:                     if (isExplicit) loadFiles (files, true); break;
    }
}

void WaveCutListPlayerImpl::loadFiles (const juce::Array<juce::File>& files, bool playWhenLoaded)
{
    // The document may ask about unsaved changes first; the player may be gone by the answer.
    document.loadAudioFilesAsync (files, [this, files, playWhenLoaded, isAlive = alive] (bool ok)
    {
        // isAlive is a copy of the shared flag, so it can still be read after the player is gone;
        // the destructor clears it.
        if (! *isAlive)
            return;

        if (ok && playWhenLoaded)
            setPlaying (true);

        // Given up at the unsaved-changes question, the document keeps its
        // recording; a failed open leaves it empty.
        if (! ok && document.getAudioFiles().isEmpty() && onLoadFailed != nullptr)
            onLoadFailed (files);
    });
}

double WaveCutListPlayerImpl::getLength() const
{
    // For example, 96000 frames at 48000 Hz is 2.0 seconds. sampleRate stays 0 until a format with
    // a rate is taken.
    return sampleRate > 0.0 ? (double) source.getTotalLength() / sampleRate : 0.0;
}

bool WaveCutListPlayerImpl::isLooping() const
{
    return source.isLooping();
}

void WaveCutListPlayerImpl::setLooping (bool shouldLoop)
{
    source.setLooping (shouldLoop);
    // Stores what the source reports, not the argument.
    settings.setValue (SettingsKeys::playerLoop, source.isLooping());
    sendChangeMessage();
}

double WaveCutListPlayerImpl::getPosition() const
{
    return sampleRate > 0.0 ? (double) source.getPosition() / sampleRate : 0.0;
}

void WaveCutListPlayerImpl::setPosition (double seconds)
{
    // Out-of-range and non-finite times end up at an end of the recording.
    const auto frames = seconds * sampleRate;
    const auto total = source.getTotalLength();
    // Zero, negative and NaN fail frames > 0 and give 0. Times at or past the end, +infinity
    // included, give the total. For example, 1.5 s at 44100 Hz gives frame 66150. With sampleRate
    // 0, every time maps to 0.
    const auto frame = ! (frames > 0.0) ? (juce::int64) 0
                     : frames >= (double) total ? total
                     : (juce::int64) frames;

    {
        // The new position and the cleared end flags reach the block together, so an end seen at
        // the old position cannot stop playing at the new one.
        const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
        source.setPosition (frame);
        endSeenInLastBlock = false;
        endPlayedOut = false;
    }

    sendChangeMessage();
}

void WaveCutListPlayerImpl::setPlaying (bool shouldPlay)
{
    // A recording of no frames has nothing to play: the transport stays stopped.
    const auto willPlay = shouldPlay && document.isAudioLoaded() && source.getTotalLength() > 0;

    // Rewind and wait happen only when starting from stopped, not when already playing.
    if (willPlay && ! playing)
    {
        // From the start when at the end; then a moment for the first frames,
        // so that playing begins with sound rather than a gap.
        if (source.getPosition() >= source.getTotalLength())
        {
            const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
            source.setPosition (0);
        }

        // Blocks the message thread for at most startWaitMs; the result is ignored, so playing
        // starts even after a timeout.
        source.waitUntilReady (startWaitMs);
    }

    {
        const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
        playing = willPlay;
        endSeenInLastBlock = false;
        endPlayedOut = false;

        // On a stop the resampler's held frames are dropped, so the next start does not begin with
        // leftovers from the old position.
        if (! willPlay && resampler != nullptr)
            resampler->flushBuffers();
    }

    if (willPlay)
        startTimer (endCheckIntervalMs);
    else
        stopTimer();

    sendChangeMessage();
}

//==============================================================================
void WaveCutListPlayerImpl::timerCallback()
{
    // exchange clears the report as it reads it, so each report is acted on once, and only while
    // playing.
    if (endPlayedOut.exchange (false) && playing)
        setPlaying (false);
}

void WaveCutListPlayerImpl::changeListenerCallback (juce::ChangeBroadcaster* changed)
{
    // Only the master channel's changes are stored, as decibels through settingFromGain.
    if (changed == mixer.getMasterChannel().get())
        settings.setValue (SettingsKeys::playerGain, settingFromGain (mixer.getMasterChannel()->getGain()));
}

void WaveCutListPlayerImpl::audioFilesChanged (WaveCutListDocument&)
{
    // A new recording: the source takes the list afresh, then the position returns to 0, which
    // also sends the change message.
    syncWithDocument (true);
    setPosition (0.0);
}

void WaveCutListPlayerImpl::sourceFileReplaced (WaveCutListDocument&, const WaveSourceFile::Ptr&, const WaveSourceFile::Ptr&)
{
    // The same frames from other files: nothing read ahead needs reading again.
    syncWithDocument (false, std::numeric_limits<juce::int64>::max());
}

void WaveCutListPlayerImpl::cutListChanged (WaveCutListDocument&, WaveCutListChange kind, const WaveRange64& range)
{
    // A whole-list change rereads from frame 0. Otherwise rereading starts at the changed range's
    // start, with a negative start raised to 0.
    syncWithDocument (false, kind == WaveCutListChange::whole ? 0 : juce::jmax ((juce::int64) 0, range.start));
}

void WaveCutListPlayerImpl::syncWithDocument (bool sourceChanged, juce::int64 firstChangedFrame)
{
    const auto format = document.getFormat();

    {
        const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
        // Rate, channel count and list change together under the lock, so no block pairs a new
        // rate with the old list.
        sampleRate = format.sampleRate;
        numChannels = format.numChannels;

        // setCutListChangedFrom lets the source keep what it read before firstChangedFrame;
        // setCutList starts over.
        if (sourceChanged)
            source.setCutList (document.getCutList());
        else
            source.setCutListChangedFrom (document.getCutList(), firstChangedFrame);

        if (sourceChanged)
        {
            // Only for a new recording is the mixer rebuilt for the channel count and the
            // resampler's ratio recalculated.
            mixer.setSource (&source, numChannels);
            updateResamplingRatio();
        }

        endSeenInLastBlock = false;
        endPlayedOut = false;
    }

    // A load or edit that leaves the list empty stops the transport.
    if (playing && source.getTotalLength() < 1)
        setPlaying (false);
}

void WaveCutListPlayerImpl::updateResamplingRatio()
{
    if (resampler == nullptr)
        return;

    // Recording rate over device rate, e.g. 44100 / 48000 = 0.91875 source frames per output
    // frame; 1 while either rate is unknown.
    const auto ratio = sampleRate > 0.0 && deviceRate > 0.0 ? sampleRate / deviceRate : 1.0;
    resampler->setResamplingRatio (ratio);
    resampler->flushBuffers();
}

//==============================================================================
void WaveCutListPlayerImpl::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                              float* const* outputChannelData, int numOutputChannels,
                                                              int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Wraps the device's channels in place and clears them, so every early return outputs silence.
    juce::AudioBuffer<float> output (outputChannelData, numOutputChannels, numSamples);
    output.clear();

    if (! playing.load() || resampler == nullptr || numSamples < 1)
        return;

    resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&output, 0, numSamples));

    // The block that reached the end still leaves a few frames in the
    // resampler; the stop is asked for after the next block has played them.
    const auto atEnd = ! source.isLooping() && source.getPosition() >= source.getTotalLength();

    // The end must be seen in two blocks in a row: the first reached it, and the second played out
    // the resampler's remainder.
    if (atEnd && endSeenInLastBlock)
        endPlayedOut = true;

    endSeenInLastBlock = atEnd;
}

void WaveCutListPlayerImpl::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    // Sized for the active output channels only.
    prepareForOutput (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
                      device->getActiveOutputChannels().countNumberOfSetBits());
}

void WaveCutListPlayerImpl::prepareForOutput (double newDeviceRate, int blockSize, int numOutputChannels)
{
    // The resampler is made and sized here, before the device's first block.
    auto fresh = std::make_unique<juce::ResamplingAudioSource> (&mixer, false, juce::jmax (0, numOutputChannels));

    // The resampler is built before the lock is taken, so its allocation does not hold up a
    // running block.
    const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
    resampler = std::move (fresh);
    deviceRate = newDeviceRate;
    const auto ratio = sampleRate > 0.0 && deviceRate > 0.0 ? sampleRate / deviceRate : 1.0;
    resampler->setResamplingRatio (ratio);
    // Sized for the highest ratio it could meet, so that no block allocates
    // when a recording of another rate is loaded.
    resampler->setResamplingRatio (juce::jmax (ratio, 8.0));
    // prepareToPlay sizes buffers for the ratio in force; 8 covers, for example, a 384000 Hz
    // recording on a 48000 Hz device.
    resampler->prepareToPlay (blockSize, deviceRate);
    resampler->setResamplingRatio (ratio);
    resampler->flushBuffers();
}

void WaveCutListPlayerImpl::audioDeviceStopped()
{
    // The old resampler leaves under the lock but is destroyed only when this function returns,
    // after the lock is released.
    std::unique_ptr<juce::ResamplingAudioSource> old;

    {
        const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());

        if (resampler != nullptr)
            resampler->releaseResources();

        old = std::move (resampler);
        deviceRate = 0.0;
    }
}
