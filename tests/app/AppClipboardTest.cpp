/*
 * Tests the application clipboard's keyed items: copying and cutting files, how setItem treats a
 * key already held, reading an item as the wrong class, and how change messages are delivered.
 * Items are passed to setItem as new heap objects. Reads go through getItemAs, which is null for a
 * missing item or for one of another class.
 */
#include "app/AppClipboard.h"

#include "support/TestSupport.h"

using wavebay::test::ChangeCounter;

namespace
{
    // Mirrors a copy or a cut: clear first, so nothing of an earlier cut survives, then set the
    // file list, then the marker for a cut.
    void copyFiles (AppClipboard& clipboard, const juce::Array<juce::File>& files, bool cut)
    {
        clipboard.clear();
        clipboard.setItem (AppClipboard::fileList, new CbFileList (files));

        if (cut)
            clipboard.setItem (AppClipboard::cutMoveMarker, new CbCutMoveMarker (true));
    }

    juce::Array<juce::File> filesOn (const AppClipboard& clipboard)
    {
        // An absent item, or one of another class, gives an empty array.
        if (auto list = clipboard.getItemAs<CbFileList> (AppClipboard::fileList))
            return list->files;

        return {};
    }

    // These paths are never touched on disk, so they need not exist.
    const juce::File takeOne { "/rec/take 1.wav" };
    const juce::File takeTwo { "/rec/take 2.wav" };
    const juce::File folder { "/rec/day 2" };
}

// Cut then Copy of other files: only the copied files remain, without the cut marker.
TEST (AppClipboard, CopyAfterCutClearsTheMarker)
{
    AppClipboard clipboard;
    copyFiles (clipboard, { takeOne, takeTwo }, true);
    EXPECT_NE (clipboard.getItemAs<CbCutMoveMarker> (AppClipboard::cutMoveMarker), nullptr);

    copyFiles (clipboard, { folder }, false);
    EXPECT_EQ (filesOn (clipboard), juce::Array<juce::File> { folder });
    EXPECT_EQ (clipboard.getItem (AppClipboard::cutMoveMarker), nullptr);
}

// Files keep their selection order; an item set without clear() does not replace the one held.
TEST (AppClipboard, SetItemKeepsTheItemAlreadyHeld)
{
    AppClipboard clipboard;
    // The second setItem under the same key leaves the first list in place.
    clipboard.setItem (AppClipboard::fileList, new CbFileList (juce::Array<juce::File> { takeTwo, takeOne }));
    clipboard.setItem (AppClipboard::fileList, new CbFileList (juce::Array<juce::File> { folder }));

    EXPECT_EQ (filesOn (clipboard), (juce::Array<juce::File> { takeTwo, takeOne }));
}

// A payload of an unexpected class reads as absent.
TEST (AppClipboard, PayloadOfAnotherClassReadsAsAbsent)
{
    AppClipboard clipboard;
    clipboard.setItem (AppClipboard::fileList, new CbCutMoveMarker (true));

    EXPECT_NE (clipboard.getItem (AppClipboard::fileList), nullptr);
    EXPECT_EQ (clipboard.getItemAs<CbFileList> (AppClipboard::fileList), nullptr);
    EXPECT_TRUE (filesOn (clipboard).isEmpty());
}

// Changes are announced asynchronously on the message thread, merged until delivered.
TEST (AppClipboard, ChangeMessagesAreAsynchronousAndMerged)
{
    AppClipboard clipboard;
    ChangeCounter counter;
    clipboard.addChangeListener (&counter);

    copyFiles (clipboard, { takeOne }, true);
    // Nothing arrives synchronously; the clear and the two setItem calls of a cut then arrive as
    // one message.
    EXPECT_EQ (counter.count, 0);

    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return counter.count > 0; }));
    // Extra pumping shows that no further message was queued.
    wavebay::test::pumpFor (50);
    EXPECT_EQ (counter.count, 1);

    clipboard.clear();
    EXPECT_TRUE (wavebay::test::pumpUntil ([&] { return counter.count == 2; }));
    EXPECT_EQ (clipboard.getItem (AppClipboard::fileList), nullptr);

    clipboard.removeChangeListener (&counter);
}
