# One static library holds every JUCE module the program uses. The application,
# the tests and the tools all link it, so JUCE is compiled once per build folder.
# Its definitions and include folders are propagated to every user, so that all
# translation units see the same JUCE configuration.
#
# With WAVEBAY_MODELS_ONLY the library holds only the modules of the models,
# and a model source that includes a GUI module's header fails to compile.

include(JuceDefinitions)

find_package(PkgConfig REQUIRED)
# Debian's JUCE uses the system codecs but its module targets do not link them.
pkg_check_modules(WAVEBAY_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg)

add_library(wavebay_juce STATIC)
add_library(wavebay::juce ALIAS wavebay_juce)

set(wavebay_juce_modules ${WAVEBAY_JUCE_MODEL_MODULES})
if(NOT WAVEBAY_MODELS_ONLY)
    list(APPEND wavebay_juce_modules ${WAVEBAY_JUCE_GUI_MODULES})
endif()
list(TRANSFORM wavebay_juce_modules PREPEND juce::)

target_link_libraries(wavebay_juce
    PRIVATE
        ${wavebay_juce_modules}
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::WAVEBAY_SYSTEM_CODECS)

target_compile_definitions(wavebay_juce PUBLIC ${WAVEBAY_JUCE_DEFINITIONS})

if(WAVEBAY_MODELS_ONLY)
    # Headers of the same names as the GUI modules' that stop the compile,
    # found before JUCE's own.
    set(guard_folder "${CMAKE_CURRENT_BINARY_DIR}/gui-module-guard")
    foreach(module IN LISTS WAVEBAY_JUCE_GUI_MODULES)
        file(WRITE "${guard_folder}/${module}/${module}.h"
             "#error \"${module} is a GUI module: the models are built without it\"\n")
    endforeach()
    target_include_directories(wavebay_juce BEFORE INTERFACE "${guard_folder}")
endif()

# Propagate what the module targets give the library to everything that links it.
target_include_directories(wavebay_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:wavebay_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(wavebay_juce INTERFACE
    $<TARGET_PROPERTY:wavebay_juce,COMPILE_DEFINITIONS>)

set_target_properties(wavebay_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    UNITY_BUILD OFF)
