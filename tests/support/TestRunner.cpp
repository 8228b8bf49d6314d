#include "TestSupport.h"

#include <gtest/gtest.h>

// Sanitizer settings of every test program, run by CTest or by hand.
extern "C" const char* __asan_default_options();
extern "C" const char* __lsan_default_options();
extern "C" const char* __ubsan_default_options();

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1";
}

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" WAVEBAY_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

namespace wavebay::test
{
    int runAllTests (int argc, char** argv)
    {
        testing::InitGoogleTest (&argc, argv);

        // With an application factory set, JUCE installs its X error handlers when
        // the first window opens, as it does in the real program. Without them the
        // first window of a test aborts the process with an X error.
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        const auto result = RUN_ALL_TESTS();

        juce::DeletedAtShutdown::deleteAll();
        return result;
    }
}
