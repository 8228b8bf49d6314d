#pragma once

#include <juce_core/juce_core.h>

/**
    A stream over a file for reading its details: the file is opened once, its
    length taken as it is opened, and the small reads with which the formats'
    readers walk a header are served from a buffer filled with pread. (Through
    a FileInputStream each of those reads, each seek and each question for the
    length is a system call of its own.)

    Only a regular file is opened: anything else, found where the file was
    looked at a moment before, fails to open, and so does a pipe, without
    blocking. Positions before the start are refused; the end is where the
    file ended when it was opened. Any thread, one at a time.
*/
class FileDetailsInputStream final : public juce::InputStream
{
public:
    explicit FileDetailsInputStream (const juce::File& file);
    ~FileDetailsInputStream() override;

    bool openedOk() const noexcept { return handle >= 0; }

    juce::int64 getTotalLength() override   { return totalLength; }
    bool isExhausted() override             { return position >= totalLength; }
    juce::int64 getPosition() override      { return position; }
    bool setPosition (juce::int64 newPosition) override;
    int read (void* destination, int numBytes) override;

    /** The size of the buffer: one page, which holds a typical WAV header
        with its broadcast extension and INFO list. Reads of this size or
        more go straight to the caller's memory.
    */
    static constexpr int bufferSize = 4096;

private:
    /** Reads at the position of the file into the destination; the number of
        bytes read, less than asked only at the end of the file or on an error.
    */
    juce::int64 readAt (juce::int64 filePosition, char* destination, juce::int64 numBytes) const;

    int handle = -1;
    juce::int64 totalLength = 0;
    juce::int64 position = 0;
    juce::HeapBlock<char> buffer;
    juce::int64 bufferStart = 0;
    juce::int64 bufferFill = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDetailsInputStream)
};
