// wavebay-inspect: prints what the program's formats read from audio files,
// one line of JSON per file, and rewrites files through the program's WAV writer.

#include "AudioFileReport.h"

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return wavebay::inspect::runCommandLine (arguments, std::cout, std::cerr);
}
