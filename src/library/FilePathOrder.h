#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/**
    The order of the file list's entries: paths in natural order ignoring
    case, then by case, so that "Take.wav" and "take.wav" are two files (as
    they are on this system), each path after the one it compares greater
    than. Any thread.
*/

/** -1, 0 or 1 (or any negative or positive number) as the first path comes
    before, at or after the second; 0 only for the very same text.
*/
int comparePaths (const juce::String& a, const juce::String& b);

/** What the paths found in a listing of the folder are sorted by: the
    paths from the separator after the folder's path on, when they all start
    with that path and the separator, otherwise the paths themselves.

    Two paths that start with the same text up to and including a separator
    compare as what follows from that separator on: natural order walks both
    alike through the common text (a separator is neither a space nor a
    digit, so no run of either reaches past it), and the comparison by case
    finds no difference there. The keys are shorter, and quicker to compare.
*/
std::vector<juce::String> pathSortKeys (std::vector<juce::String> paths, const juce::File& folder);

/** Sorts the keys as comparePaths orders them, equal keys in their given
    order, with a merge sort that asks shouldStop (when not null) every few
    thousand comparisons whether to give up. Writes the indices of the keys
    in their sorted order and returns true, or returns false when it gave up.
*/
bool sortPathKeys (const std::vector<juce::String>& keys, std::vector<int>& order, const std::function<bool()>& shouldStop);
