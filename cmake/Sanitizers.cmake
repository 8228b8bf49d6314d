# The test build runs under AddressSanitizer everywhere, JUCE included, so that
# every object agrees on the instrumented allocator and containers. The
# project's own code is also built with UndefinedBehaviorSanitizer (through
# wavebay::project_flags); JUCE's module sources are not, as they come from the
# system's JUCE package and are not ours to change.
if(WAVEBAY_SANITIZE)
    add_compile_options(-fsanitize=address -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# A build for ThreadSanitizer, run by hand on the tests of code shared with
# the audio thread, e.g.:
#   cmake -B build/tsan -DWAVEBAY_MODELS_ONLY=ON -DWAVEBAY_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   ninja -C build/tsan playback_tests && build/tsan/tests/playback/playback_tests
option(WAVEBAY_SANITIZE_THREAD "Build everything with ThreadSanitizer" OFF)
if(WAVEBAY_SANITIZE_THREAD)
    if(WAVEBAY_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
