/*
 * Undoable insertion of a copied cut list over a precomputed span.
 */
#include "edit/WaveInsertUndoAction.h"

WaveInsertUndoAction::WaveInsertUndoAction (WaveCutList& targetList, const WaveCutList& listToInsert, juce::int64 position)
    : target (&targetList), inserted (listToInsert), range { position, position + listToInsert.getTotalLength() }
{
}

bool WaveInsertUndoAction::perform()
{
    target->insertCutList (inserted, range.start);
    return true;
}

bool WaveInsertUndoAction::undo()
{
    // Removes exactly the inserted length, since the range came from it at construction.
    target->removeRange (range.start, range.end);
    return true;
}
