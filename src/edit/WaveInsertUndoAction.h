#pragma once

#include "edit/WaveCutList.h"

#include <juce_data_structures/juce_data_structures.h>

/** Inserts a cut list into another at a position as one undo step; undo removes it. */
class WaveInsertUndoAction final : public juce::UndoableAction
{
public:
    /** The target must outlive the action; the inserted list is copied. */
    WaveInsertUndoAction (WaveCutList& target, const WaveCutList& inserted, juce::int64 position);

    /** Inserts the list at the position. Always true. */
    bool perform() override;

    /** Removes [position, position + inserted length). Always true. */
    bool undo() override;

    const WaveRange64& getRange() const noexcept    { return range; }

private:
    WaveCutList* target;
    WaveCutList inserted;
    WaveRange64 range;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveInsertUndoAction)
};
