# The JUCE configuration shared by every build of the project: the program,
# its tests and tools, the build of the models alone and the fuzz targets.
# Every translation unit that includes JUCE must see the same definitions.
set(WAVEBAY_JUCE_DEFINITIONS
    JUCE_STANDALONE_APPLICATION=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # The tests run the message loop with runDispatchLoopUntil; the program
    # itself never runs a modal loop.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_ALSA=1
    JUCE_JACK=0)

# The modules of the models (formats, app services, library models, edit and
# playback): no window, no graphics.
set(WAVEBAY_JUCE_MODEL_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats)

# What the windows add.
set(WAVEBAY_JUCE_GUI_MODULES
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_utils)
