# The framework's modules are compiled once, into one static library that the plug-in, the tools and the
# tests link. Its include folders and definitions travel with it, so every user sees the same module setup.

add_library(orv_juce STATIC)
target_link_libraries(orv_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_utils
        juce::juce_dsp
    )

target_compile_definitions(orv_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        # The product reads no compressed audio; the distribution leaves the bundled codecs out.
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_USE_LAME_AUDIO_FORMAT=0
        JUCE_USE_WINDOWS_MEDIA_FORMAT=0
        # The render host and the end-to-end tests load the built plug-ins through the framework's hosting.
        JUCE_PLUGINHOST_VST3=$<BOOL:${ORV_PLUGIN_HOSTING}>
        JUCE_PLUGINHOST_LV2=$<BOOL:${ORV_PLUGIN_HOSTING}>
        JUCE_JACK=0
        JUCE_ALSA=1
    INTERFACE
        $<TARGET_PROPERTY:orv_juce,COMPILE_DEFINITIONS>)

target_include_directories(orv_juce INTERFACE $<TARGET_PROPERTY:orv_juce,INCLUDE_DIRECTORIES>)
set_target_properties(orv_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The distribution's framework uses the system's image and compression libraries instead of bundled copies.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(orv_juce PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
