# One static library holds the JUCE modules, compiled once and shared by the
# products (whose plug-in clients are compiled per product) and every test program.

set(CORVANE_JUCE_DEFINITIONS
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

add_library(corvane_juce STATIC)
target_link_libraries(corvane_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_dsp
        juce_vst2_sdk
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags
        PkgConfig::FLAC
        PkgConfig::PNG
        PkgConfig::JPEG
        PkgConfig::ZLIB
        Threads::Threads)
target_compile_definitions(corvane_juce PUBLIC ${CORVANE_JUCE_DEFINITIONS})
# JUCE's Debug flags bring their own -g; a -g1 after them overrides it.
if(CORVANE_LINE_TABLES)
    add_library(corvane_line_tables INTERFACE)
    target_compile_options(corvane_line_tables INTERFACE $<$<CONFIG:Debug>:-g1>)
    target_link_libraries(corvane_juce PUBLIC corvane_line_tables)
endif()
# The free VST2 headers mark names JUCE uses as deprecated and carry #warning notes of
# their own; neither is ours to act on.
target_compile_options(corvane_juce PRIVATE -Wno-deprecated-declarations -Wno-cpp)

# Re-export what the module targets give, without their sources.
target_include_directories(corvane_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:corvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(corvane_juce INTERFACE
    $<TARGET_PROPERTY:corvane_juce,COMPILE_DEFINITIONS>)
set_target_properties(corvane_juce PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

