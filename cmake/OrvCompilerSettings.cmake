# Compiler settings shared by every target of the project.

find_program(ORV_CCACHE ccache)
if(ORV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    # The units that read the framework's precompiled header (cmake/OrvJuce.cmake) are cached only with these:
    # ccache cannot see the macros and time stamps inside a precompiled header, and the header is always newer
    # than the build's start. A setting of the caller's own comes first.
    set(orv_ccache_sloppiness "pch_defines,time_macros,include_file_mtime,include_file_ctime")
    if(DEFINED ENV{CCACHE_SLOPPINESS})
        string(PREPEND orv_ccache_sloppiness "$ENV{CCACHE_SLOPPINESS},")
    endif()
    set(orv_launcher "${CMAKE_COMMAND}" -E env "CCACHE_SLOPPINESS=${orv_ccache_sloppiness}")
    # Every unit that reads the precompiled header would otherwise hash its hundreds of megabytes again: the
    # inode cache keeps each file's hash while the file stays unchanged, which takes about a fifth off every
    # such unit that misses the cache. A setting of the caller's own comes first here too.
    if(NOT DEFINED ENV{CCACHE_INODECACHE} AND NOT DEFINED ENV{CCACHE_NOINODECACHE})
        list(APPEND orv_launcher "CCACHE_INODECACHE=true")
    endif()
    list(APPEND orv_launcher "${ORV_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${orv_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${orv_launcher})
endif()

# The vector kernels and the value curves must give bit-identical results across kernels and builds (the
# scalar oracle, every SIMD kernel, every build type): the compiler must not fuse multiply-adds behind our
# back, must not relax IEEE semantics and must not pick instruction sets beyond the x86-64 baseline (the
# kernel units add theirs one by one).
add_compile_options(-ffp-contract=off -fno-fast-math)

# Warnings for our own code; the framework's sources are compiled without them.
add_library(orv_warnings INTERFACE)
target_compile_options(orv_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wno-missing-field-initializers)

# Sanitizer builds: -DORV_SANITIZE=address (ASan + UBSan) or -DORV_SANITIZE=thread (TSan).
set(ORV_SANITIZE "" CACHE STRING "Sanitizer build: address or thread")
if(ORV_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(ORV_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT ORV_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ORV_SANITIZE must be empty, address or thread")
endif()
# How a sanitizer build compiles the framework's modules (cmake/OrvJuce.cmake): "full" as our own code, or
# "light", which a small machine's CI run takes: optimised less, and in the address build without
# UndefinedBehaviorSanitizer, whose reports from inside the framework would not be ours to mend. Its memory
# errors on our input still show, and its thread hand-overs are still seen.
set(ORV_SANITIZE_FRAMEWORK "full" CACHE STRING "How a sanitizer build compiles the framework: full or light")
if(NOT ORV_SANITIZE_FRAMEWORK MATCHES "^(full|light)$")
    message(FATAL_ERROR "ORV_SANITIZE_FRAMEWORK must be full or light")
endif()

# Fuzzing builds (clang only): -DORV_FUZZ=ON instruments everything for coverage-guided fuzzing with
# AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz targets link libFuzzer's driver themselves.
option(ORV_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(ORV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ORV_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The test programs' own units are optimised lightly: they spend their time in the product's code, which is
# compiled as it ships, while optimising the tests' own code fully took a fifth of their compile time.
set(ORV_TEST_OPTIMISATION "-O1" CACHE STRING
    "Optimisation of the test programs' own units in an optimised build (empty: the build type's own)")
if(CMAKE_BUILD_TYPE MATCHES "^(Debug)?$")
    set(orv_test_optimisation "")
else()
    set(orv_test_optimisation ${ORV_TEST_OPTIMISATION})
endif()

# Most of the time of compiling a test unit goes to reading the same headers as its neighbours (the framework's
# precompiled header alone takes two seconds to load): compiled eight at a time, the test programs build in
# half the processor time. Every build takes it, the README's test command and continuous integration alike, so
# that what the integration run proves is what a new user builds. A developer who edits one test file and
# rebuilds it often may turn it off (-DORV_UNITY_TESTS=OFF); every unit also compiles on its own, as it must:
# each includes what it uses. Each test file keeps its local names and its tests in a namespace of its own
# inside the anonymous one, so that neighbours cannot clash.
option(ORV_UNITY_TESTS "Compile the units of each test program eight at a time" ON)

# The same for our libraries. A released build keeps each unit alone, so that what ships is compiled as it
# always was; the sanitizer builds (scripts/sanitize.sh) take this. Sources with instruction-set flags of
# their own (the vector kernels) are never combined.
option(ORV_UNITY_LIBRARIES "Compile the units of our libraries eight at a time" OFF)

function(orv_unity_libraries)
    if(NOT ORV_UNITY_LIBRARIES)
        return()
    endif()
    orv_collect_targets("${CMAKE_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(target MATCHES "^orv_" AND NOT target MATCHES "^orv_(juce|binarydata|framework_pch.*)$"
           AND type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY)$")
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
            orv_keep_sources_alone(${target})
        endif()
    endforeach()
endfunction()

# Lists in ${out} the full paths of the sources of ${target}.
function(orv_source_paths target out)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(paths "")
    foreach(source IN LISTS sources)
        if(IS_ABSOLUTE "${source}")
            list(APPEND paths "${source}")
        else()
            list(APPEND paths "${source_dir}/${source}")
        endif()
    endforeach()
    set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Three kinds of source are never combined with others: one that sets the framework's options before
# including it; one that reads Xlib, which declares Window, Font, Time and Drawable in the global namespace,
# where they clash with the framework's names that a neighbour opens with its namespace; and one that
# replaces the global allocation functions, whose neighbours' inlined allocations the compiler would
# otherwise pair with its replacements.
function(orv_keep_sources_alone target)
    orv_source_paths(${target} paths)
    foreach(path IN LISTS paths)
        if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
            file(STRINGS "${path}" alone LIMIT_COUNT 1
                 REGEX "^([ \t]*#[ \t]*define[ \t]+JUCE_|#include <X11/Xlib|void\\* operator new)")
            if(alone)
                set_source_files_properties("${path}" TARGET_DIRECTORY ${target}
                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endif()
    endforeach()
endfunction()

# Adds a GoogleTest executable that links the given libraries and registers its tests with CTest.
# WRAPPER is a command that every run of the executable goes through (discovery included), e.g. a virtual
# display; PROPERTIES are further CTest properties of every test.
function(orv_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;WRAPPER;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main orv_warnings)
    target_compile_options(${name} PRIVATE ${orv_test_optimisation})
    if(ORV_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        orv_keep_sources_alone(${name})
    endif()
    if(ARG_WRAPPER)
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${ARG_WRAPPER})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
    # The executable's name becomes a label as well, so a sanitizer build can run the tests of chosen
    # executables (scripts/sanitize.sh). Discovery cannot pass a list of labels, so the discovered tests are
    # labelled again once CTest has read them.
    set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    # Tests never see the real home folder: presets, preferences and installed files resolve under the
    # build folder instead.
    set(test_home "${CMAKE_BINARY_DIR}/test-home")
    file(MAKE_DIRECTORY "${test_home}")
    file(WRITE "${label_script}"
        "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS};${name}\" ENVIRONMENT \"HOME=${test_home};XDG_CONFIG_HOME=${test_home}/.config;XDG_DATA_HOME=${test_home}/.local/share\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
endfunction()
