# The test build runs under AddressSanitizer everywhere, JUCE included, so that
# every object agrees on the instrumented allocator and containers. The
# project's own code is also built with UndefinedBehaviorSanitizer (through
# wavebay::project_flags); JUCE's module sources are not, as they come from the
# system's JUCE package and are not ours to change.
if(WAVEBAY_SANITIZE)
    add_compile_options(-fsanitize=address -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
