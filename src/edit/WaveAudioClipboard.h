#pragma once

#include "edit/WaveCutList.h"

/**
    The audio clipboard of the process, shared by every editor document. The
    first document made creates it and the last one destroyed deletes it; its
    segments keep their sources alive, so it outlives the recording it was cut
    from. Registering and unregistering may happen on any thread; the
    clipboard's contents are the documents' to guard (message thread).
*/
class WaveAudioClipboard final
{
public:
    /** A document is made: returns the shared clipboard, new when this is the only document. */
    static WaveCutList* registerDocument();

    /** A document goes: the last one deletes the clipboard, and with it the
        temporary sources that only the clipboard still held.
    */
    static void unregisterDocument();

    WaveAudioClipboard() = delete;
};
