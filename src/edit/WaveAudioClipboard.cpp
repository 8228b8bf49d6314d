#include "edit/WaveAudioClipboard.h"

#include <memory>

namespace
{
    // The count and the pointer change together under the lock.
    juce::SpinLock clipboardLock;
    int liveDocuments = 0;
    WaveCutList* sharedClipboard = nullptr;
}

WaveCutList* WaveAudioClipboard::registerDocument()
{
    std::unique_ptr<WaveCutList> leftover;
    const juce::SpinLock::ScopedLockType lock (clipboardLock);

    if (liveDocuments++ == 0)
    {
        leftover.reset (sharedClipboard);
        sharedClipboard = new WaveCutList();
    }

    return sharedClipboard;
}

void WaveAudioClipboard::unregisterDocument()
{
    // The last holders of temporary sources delete their files: do that
    // outside the lock.
    std::unique_ptr<WaveCutList> doomed;

    {
        const juce::SpinLock::ScopedLockType lock (clipboardLock);

        if (--liveDocuments == 0)
        {
            doomed.reset (sharedClipboard);
            sharedClipboard = nullptr;
        }
    }
}
