# Compile options for the project's own code: warnings, and in the test build
# UndefinedBehaviorSanitizer. JUCE's sources are compiled without them.
add_library(wavebay_project_flags INTERFACE)
add_library(wavebay::project_flags ALIAS wavebay_project_flags)
target_compile_options(wavebay_project_flags INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wmissing-declarations -Wredundant-decls -Wzero-as-null-pointer-constant
    # GCC 12 reports JUCE's ListenerList iterator, which unlinks itself in its
    # destructor, as a dangling pointer wherever a ListenerList is called.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>
    $<$<BOOL:${WAVEBAY_WERROR}>:-Werror>
    $<$<BOOL:${WAVEBAY_SANITIZE}>:-fsanitize=undefined -fno-sanitize-recover=undefined>)
