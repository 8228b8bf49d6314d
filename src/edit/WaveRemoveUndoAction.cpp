/*
 * Undoable removal of a cut list range, keeping the removed segments to insert back.
 */
#include "edit/WaveRemoveUndoAction.h"

WaveRemoveUndoAction::WaveRemoveUndoAction (WaveCutList& targetList, const WaveRange64& rangeToRemove)
    : target (&targetList), range (rangeToRemove)
{
}

bool WaveRemoveUndoAction::perform()
{
    // Extracted first, since removal drops these segments from the target.
    removed = target->extractRange (range.start, range.end);
    target->removeRange (range.start, range.end);
    return true;
}

bool WaveRemoveUndoAction::undo()
{
    target->insertCutList (removed, range.start);
    return true;
}
