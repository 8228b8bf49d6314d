#pragma once

#include "edit/WaveCutListReader.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/**
    Reads, and converts for a writer, the next blocks of a cut list on a
    thread of its own while its user consumes the previous ones, so that
    reading and writing share two cores instead of taking turns on one. A few
    blocks are in flight at a time; memory stays flat.

    The reading thread starts with the object and owns the reader until the
    object is destroyed, which stops it. next() and release() are for one
    consuming thread.
*/
class WaveCutListReadAhead final
{
public:
    /** One block of frames, in the form the consumer takes. */
    struct Block
    {
        juce::AudioBuffer<float> floats;
        juce::HeapBlock<int> integers;
        std::vector<int*> integerChannels;
        std::vector<const int*> channels;   ///< what a writer takes, ending with a null
        int numFrames = 0;
    };

    /** How the samples travel to the writer. */
    enum class Samples
    {
        floats,            ///< read and written as floats
        convertedFloats,   ///< read as floats, converted to integers for the writer
        integers           ///< read and written as the sources' own integers
    };

    /** Starts reading framesToRead frames from the reader's position, in
        blocks of framesPerBlock. The reader must outlive the object and is
        used by nobody else meanwhile.
    */
    WaveCutListReadAhead (WaveCutListReader& reader, int numChannelsToRead, int framesPerBlock,
                          juce::int64 framesToRead, Samples samplesToDeliver);

    /** Stops the reading thread and waits for it. */
    ~WaveCutListReadAhead();

    /** The next block in order, waiting for it; null at the end or when a read failed. */
    Block* next();

    /** Hands a consumed block back for reading into. */
    void release (Block* block);

private:
    void run();

    static constexpr int numBlocks = 4;

    WaveCutListReader& reader;
    const int numChannels, blockFrames;
    const juce::int64 totalFrames;
    const Samples samples;
    const bool integers;

    std::vector<std::unique_ptr<Block>> blocks;
    std::vector<Block*> empty;
    std::deque<Block*> filled;
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false, finished = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (WaveCutListReadAhead)
};
