# Warnings for the project's own code. JUCE's sources are compiled without them.
add_library(wavebay_warnings INTERFACE)
add_library(wavebay::warnings ALIAS wavebay_warnings)
target_compile_options(wavebay_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wmissing-declarations -Wredundant-decls -Wzero-as-null-pointer-constant
    # GCC 12 reports JUCE's ListenerList iterator, which unlinks itself in its
    # destructor, as a dangling pointer wherever a ListenerList is called.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>
    $<$<BOOL:${WAVEBAY_WERROR}>:-Werror>)
