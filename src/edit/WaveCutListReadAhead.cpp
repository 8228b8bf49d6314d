/*
 * Runs a producer thread that fills a fixed pool of four preallocated blocks from a cut-list
 * reader while one consumer takes them. Blocks cycle between the empty stack and the filled queue
 * under a single mutex, and one condition variable is woken on every change. run takes an empty
 * block, reads into it, optionally converts floats to integers, and queues it; next and release
 * move blocks the other way. The finished flag, set whenever run leaves its loop, lets next return
 * null once the filled queue is drained.
 */
#include "edit/WaveCutListReadAhead.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** Float samples as integer writers take them: full scale is the int
        range, rounded to nearest, clipped outside [-1, 1]. One pass the
        compiler vectorises, for every block of the render.
    */
    void floatsToIntegers (const float* source, int* destination, int numSamples) noexcept
    {
        // Full scale is 2^31, the inverse of what the readers divide by, so
        // that every integer sample that became a float comes back exactly.
        constexpr double scale = 2147483648.0;

        for (int i = 0; i < numSamples; ++i)
        {
            // Written without branches, so that the loop runs on vectors.
            const auto scaled = std::min (std::max ((double) source[i] * scale, -scale), scale - 1.0);
            // Adding half away from zero and then truncating rounds to nearest: 0.5 becomes
            // 1073741824, and 1.0 is clipped to 2147483647, where rounding leaves it.
            destination[i] = (int) (scaled + std::copysign (0.5, scaled));
        }
    }
}

WaveCutListReadAhead::WaveCutListReadAhead (WaveCutListReader& cutListReader, int numChannelsToRead, int framesPerBlock,
                                            juce::int64 framesToRead, Samples samplesToDeliver)
    : reader (cutListReader), numChannels (numChannelsToRead), blockFrames (framesPerBlock),
      totalFrames (framesToRead), samples (samplesToDeliver), integers (samples != Samples::floats)
{
    for (int i = 0; i < numBlocks; ++i)
    {
        auto block = std::make_unique<Block>();
        block->floats.setSize (numChannels, blockFrames);

        if (integers)
            block->integers.allocate ((size_t) numChannels * (size_t) blockFrames, true);

        // The array has one slot more than there are channels, and that last slot stays null as
        // the terminator a writer expects.
        block->channels.assign ((size_t) numChannels + 1, nullptr);
        block->integerChannels.assign ((size_t) numChannels, nullptr);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (integers)
                block->integerChannels[(size_t) channel] = block->integers.get() + (size_t) channel * (size_t) blockFrames;

            // For float delivery the float buffers are passed through the integer-pointer
            // interface, which float writers read as floats.
            block->channels[(size_t) channel] = integers ? block->integerChannels[(size_t) channel]
                                                         : reinterpret_cast<const int*> (block->floats.getWritePointer (channel));
        }

        empty.push_back (block.get());
        blocks.push_back (std::move (block));
    }

    // The thread is started last, once every block exists, since run takes from the pool at once.
    thread = std::thread ([this] { run(); });
}

WaveCutListReadAhead::~WaveCutListReadAhead()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }

    changed.notify_all();
    thread.join();
}

WaveCutListReadAhead::Block* WaveCutListReadAhead::next()
{
    std::unique_lock<std::mutex> guard (lock);
    // Filled blocks are handed out before the end is reported, even after the reading thread has
    // finished.
    changed.wait (guard, [this] { return ! filled.empty() || finished; });

    if (filled.empty())
        return nullptr;

    auto* block = filled.front();
    filled.pop_front();
    return block;
}

void WaveCutListReadAhead::release (Block* block)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        empty.push_back (block);
    }

    changed.notify_all();
}

void WaveCutListReadAhead::run()
{
    for (juce::int64 done = 0; done < totalFrames;)
    {
        Block* block = nullptr;

        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return stopping || ! empty.empty(); });

            // This is checked before a block is taken, so destruction never waits for the consumer
            // to release one.
            if (stopping)
                break;

            block = empty.back();
            empty.pop_back();
        }

        // The last block is shorter: 40000 frames in blocks of 16384 are read as 16384, 16384 and
        // 7232.
        const auto n = (int) juce::jmin ((juce::int64) blockFrames, totalFrames - done);

        // A failed read ends the stream: the consumer sees no further block.
        const auto read = samples == Samples::integers
                            ? reader.readIntegers (block->integerChannels.data(), numChannels, n)
                            : reader.read (block->floats.getArrayOfWritePointers(), numChannels, n);

        if (! read)
            break;

        if (samples == Samples::convertedFloats)
            for (int channel = 0; channel < numChannels; ++channel)
                floatsToIntegers (block->floats.getReadPointer (channel),
                                  block->integers.get() + (size_t) channel * (size_t) blockFrames, n);

        block->numFrames = n;
        done += n;

        {
            const std::lock_guard<std::mutex> guard (lock);
            filled.push_back (block);
        }

        changed.notify_all();
    }

    {
        // This is reached on completion, on a failed read and on stopping alike, so a waiting next
        // always wakes.
        const std::lock_guard<std::mutex> guard (lock);
        finished = true;
    }

    changed.notify_all();
}
