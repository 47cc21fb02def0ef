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
    )
# Only the plug-in's Standalone program plays through the audio devices, and only the benchmarks use the
# framework's DSP (as the reverb we measure ours against): a build without them, such as a sanitizer's, spends
# no time compiling these modules.
if(ORV_BUILD_PLUGIN)
    target_link_libraries(orv_juce PRIVATE juce::juce_audio_devices juce::juce_audio_utils)
endif()
if(ORV_BUILD_BENCHMARKS)
    target_link_libraries(orv_juce PRIVATE juce::juce_dsp)
endif()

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
# A light sanitizer build (cmake/OrvCompilerSettings.cmake) compiles the framework's modules faster.
if(ORV_SANITIZE AND ORV_SANITIZE_FRAMEWORK STREQUAL "light")
    target_compile_options(orv_juce PRIVATE -O1)
    if(ORV_SANITIZE STREQUAL "address")
        target_compile_options(orv_juce PRIVATE -fno-sanitize=undefined)
    endif()
endif()
set_target_properties(orv_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The distribution's framework uses the system's image and compression libraries instead of bundled copies.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(orv_juce PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})

# Parsing the framework's module headers is most of the work of compiling a unit that uses them, so our targets
# that link the framework read them from a precompiled header instead. It is built once for the libraries, once
# for the executables and once for the test executables (with the test framework's header as well), each by a
# small object library of its own, and every such target reuses one of them: they all share the same compiler
# flags (warnings and definitions of our own do not bear on the header). GCC only: its precompiled header falls
# back to the plain header whenever the flags do not fit (-Winvalid-pch names such a unit), while clang's
# rejects a mismatch. Units with instruction-set flags of their own never take it, so the kernels keep exactly
# their flags.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    option(ORV_FRAMEWORK_PCH "Precompile the framework's headers for our targets that use them" ON)
else()
    set(ORV_FRAMEWORK_PCH OFF)
endif()

set(orv_framework_pch_headers
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_gui_extra/juce_gui_extra.h>
    <juce_opengl/juce_opengl.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>)

# These link the framework only for a few of their units and compute the product's numbers (the engine, the
# parameter tables and value curves, and their tests and benchmarks): their units keep exactly the headers
# they include, so no overload or macro of the framework can change what they compute.
set(orv_framework_pch_excluded
    orv_product orv_engine
    orv_product_tests orv_product_alloc_tests orv_engine_tests orv_prefs_tests
    orv_verb_bench orv_product_dsp_bench)

# Lists in ${out} the targets defined in ${dir} and the folders below it.
function(orv_collect_targets dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        orv_collect_targets("${sub}" sub_targets)
        list(APPEND targets ${sub_targets})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# True in ${out} when ${target} links the framework, directly or through the libraries it links.
function(orv_links_framework target out)
    set(pending ${target})
    set(seen "")
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET "${current}")
            continue()
        endif()
        list(APPEND seen ${current})
        if(current STREQUAL "orv_juce")
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(usage ${current} INTERFACE_LINK_LIBRARIES)
        if(usage)
            list(APPEND links ${usage})
        endif()
        foreach(link IN LISTS links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            list(APPEND pending "${link}")
        endforeach()
    endwhile()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# Gives every target of ours below the top folder that links the framework the shared precompiled header.
function(orv_use_framework_pch)
    if(NOT ORV_FRAMEWORK_PCH)
        return()
    endif()
    # Libraries compile position-independent code, executables position-independent executables, and a
    # precompiled header serves only one of the two.
    set(anchor "${CMAKE_BINARY_DIR}/orv_framework_pch.cpp")
    file(CONFIGURE OUTPUT "${anchor}" CONTENT "// Builds the framework's precompiled header.\n")
    set(pch_targets orv_framework_pch orv_framework_pch_exe)
    if(TARGET GTest::gtest)
        list(APPEND pch_targets orv_framework_pch_test)
    endif()
    foreach(pch IN LISTS pch_targets)
        add_library(${pch} OBJECT "${anchor}")
        target_link_libraries(${pch} PRIVATE orv_juce orv_warnings)
        target_compile_options(${pch} PRIVATE -Winvalid-pch)
        target_precompile_headers(${pch} PRIVATE ${orv_framework_pch_headers})
        if(NOT pch STREQUAL "orv_framework_pch")
            set_target_properties(${pch} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
            target_compile_options(${pch} PRIVATE $<$<BOOL:${CMAKE_POSITION_INDEPENDENT_CODE}>:-fPIE>)
        endif()
    endforeach()
    if(TARGET orv_framework_pch_test)
        target_link_libraries(orv_framework_pch_test PRIVATE GTest::gtest)
        # Compiled as the test programs' units are (cmake/OrvCompilerSettings.cmake).
        target_compile_options(orv_framework_pch_test PRIVATE ${orv_test_optimisation})
        target_precompile_headers(orv_framework_pch_test PRIVATE <gtest/gtest.h>)
    endif()

    orv_collect_targets("${CMAKE_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT target MATCHES "^orv[_-]" OR target MATCHES "^orv_(juce|framework_pch|framework_pch_exe|framework_pch_test)$"
           OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        if(target IN_LIST orv_framework_pch_excluded)
            continue()
        endif()
        orv_links_framework(${target} uses_framework)
        if(NOT uses_framework)
            continue()
        endif()
        get_target_property(direct_links ${target} LINK_LIBRARIES)
        if(type STREQUAL "EXECUTABLE" AND TARGET orv_framework_pch_test AND "GTest::gtest" IN_LIST direct_links)
            target_precompile_headers(${target} REUSE_FROM orv_framework_pch_test)
        elseif(type STREQUAL "EXECUTABLE")
            target_precompile_headers(${target} REUSE_FROM orv_framework_pch_exe)
        else()
            target_precompile_headers(${target} REUSE_FROM orv_framework_pch)
        endif()
        target_compile_options(${target} PRIVATE -Winvalid-pch)
        # A unit that sets the framework's options before including it (e.g. to get its X declarations) must
        # read the headers itself.
        orv_source_paths(${target} paths)
        foreach(path IN LISTS paths)
            get_source_file_property(options "${path}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
            set(framework_options "")
            if(EXISTS "${path}")
                file(STRINGS "${path}" framework_options REGEX "^[ \t]*#[ \t]*define[ \t]+JUCE_")
            endif()
            if(options MATCHES "(^|;)-m" OR framework_options)
                set_source_files_properties("${path}" TARGET_DIRECTORY ${target}
                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
            endif()
        endforeach()
    endforeach()
endfunction()
