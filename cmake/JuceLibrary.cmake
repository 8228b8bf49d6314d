# One static library holds every JUCE module the program uses. The application,
# the tests and the tools all link it, so JUCE is compiled once per build folder.
# Its definitions and include folders are propagated to every user, so that all
# translation units see the same JUCE configuration.

find_package(PkgConfig REQUIRED)
# Debian's JUCE uses the system codecs but its module targets do not link them.
pkg_check_modules(WAVEBAY_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg)

add_library(wavebay_juce STATIC)
add_library(wavebay::juce ALIAS wavebay_juce)

target_link_libraries(wavebay_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::WAVEBAY_SYSTEM_CODECS)

target_compile_definitions(wavebay_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        JUCE_ALSA=1
        JUCE_JACK=0)

# Propagate what the module targets give the library to everything that links it.
target_include_directories(wavebay_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:wavebay_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(wavebay_juce INTERFACE
    $<TARGET_PROPERTY:wavebay_juce,COMPILE_DEFINITIONS>)

set_target_properties(wavebay_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    UNITY_BUILD OFF)
