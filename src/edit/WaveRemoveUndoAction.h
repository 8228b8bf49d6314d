#pragma once

#include "edit/WaveCutList.h"

#include <juce_data_structures/juce_data_structures.h>

/** Removes a range of a cut list as one undo step; undo inserts it back. */
class WaveRemoveUndoAction final : public juce::UndoableAction
{
public:
    /** The list must outlive the action. */
    WaveRemoveUndoAction (WaveCutList& target, const WaveRange64& range);

    /** Keeps the range's segments, then removes the range. Always true. */
    bool perform() override;

    /** Inserts the kept segments back at the range's start. Always true. */
    bool undo() override;

    const WaveRange64& getRange() const noexcept    { return range; }

private:
    WaveCutList* target;
    WaveCutList removed;
    WaveRange64 range;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveRemoveUndoAction)
};
