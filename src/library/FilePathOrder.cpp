/*
 * Orders file paths for the file list. comparePaths compares naturally, ignoring case, and breaks
 * ties by exact text. pathSortKeys trims a shared folder prefix so that keys are shorter to
 * compare. sortPathKeys then sorts indices into those keys with a stable merge sort that can be
 * stopped.
 */
#include "library/FilePathOrder.h"

#include <algorithm>
#include <numeric>

int comparePaths (const juce::String& a, const juce::String& b)
{
    // The false argument ignores case, so "take.wav" and "Take.wav" tie here and fall through to
    // the exact comparison, which gives 0 only for identical text.
    const auto natural = a.compareNatural (b, false);
    return natural != 0 ? natural : a.compare (b);
}

std::vector<juce::String> pathSortKeys (std::vector<juce::String> paths, const juce::File& folder)
{
    const auto folderPath = folder.getFullPathName();
    const auto prefix = juce::File::addTrailingSeparator (folderPath);
    // For the folder "/a/b" the prefix is "/a/b/" and keyStart is 4, so "/a/b/x.wav" becomes the
    // key "/x.wav".
    const auto keyStart = prefix.length() - 1;   // the separator stays: it starts every key

    // Paths are trimmed only when every one has the prefix, so all keys are cut in the same way or
    // none are.
    if (folderPath.isNotEmpty()
        && std::all_of (paths.begin(), paths.end(), [&prefix] (const juce::String& path) { return path.startsWith (prefix); }))
    {
        for (auto& path : paths)
            path = path.substring (keyStart);
    }

    return paths;
}

bool sortPathKeys (const std::vector<juce::String>& keys, std::vector<int>& order, const std::function<bool()>& shouldStop)
{
    const auto size = keys.size();
    order.resize (size);
    // The order starts as 0 to size-1; with no keys the loops never run and true is returned.
    std::iota (order.begin(), order.end(), 0);
    std::vector<int> merged (size);

    const auto before = [&keys] (int a, int b) { return comparePaths (keys[(size_t) a], keys[(size_t) b]) < 0; };
    constexpr int comparisonsBetweenQuestions = 4096;
    int sinceLastQuestion = 0;

    // Bottom-up: runs of width 1, 2, 4 ... merged pairwise into the other buffer.
    for (size_t width = 1; width < size; width *= 2)
    {
        for (size_t low = 0; low < size; low += 2 * width)
        {
            const auto middle = std::min (low + width, size);
            const auto high = std::min (low + 2 * width, size);
            auto left = low, right = middle, out = low;

            while (left < middle && right < high)
            {
                // On a tie the left one goes first, which keeps equal keys in order.
                merged[out++] = before (order[right], order[left]) ? order[right++] : order[left++];

                if (++sinceLastQuestion == comparisonsBetweenQuestions)
                {
                    sinceLastQuestion = 0;

                    // Giving up leaves order half sorted.
                    if (shouldStop != nullptr && shouldStop())
                        return false;
                }
            }

            // Only one run can have entries left; they go after the merged part in their own
            // order.
            out = (size_t) (std::copy (order.begin() + (std::ptrdiff_t) left, order.begin() + (std::ptrdiff_t) middle,
                                       merged.begin() + (std::ptrdiff_t) out) - merged.begin());
            std::copy (order.begin() + (std::ptrdiff_t) right, order.begin() + (std::ptrdiff_t) high, merged.begin() + (std::ptrdiff_t) out);
        }

        // After the swap, order holds this pass's runs, and merged is overwritten in the next
        // pass.
        order.swap (merged);
    }

    return true;
}
