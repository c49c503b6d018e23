# Helpers shared by every folder: warning flags for our code, products, tests, benchmarks.

option(CORVANE_WERROR "Treat warnings in our own code as errors" OFF)

function(corvane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    if(CORVANE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A static library of ours from a list of sources; links JUCE's shared build.
function(corvane_add_library target)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_link_libraries(${target} PUBLIC corvane_juce ${ARG_LIBS})
    if(ARG_INCLUDES)
        target_include_directories(${target} PUBLIC ${ARG_INCLUDES})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    corvane_warnings(${target})
    # Linked into the plug-ins' shared objects, which export only their entry points:
    # hidden symbols that cannot be interposed let calls within the code inline and bind
    # directly instead of through the PLT.
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
    # Test programs and the benchmark link every library of ours.
    set_property(GLOBAL APPEND PROPERTY CORVANE_LIBRARIES ${target})
endfunction()

# One product: its plug-in targets (VST3, plus VST2 where asked) with the identity given.
function(corvane_add_product target)
    cmake_parse_arguments(ARG "" "NAME;CODE;VST2_CATEGORY" "FORMATS;VST3_CATEGORIES;SOURCES;LIBS" ${ARGN})
    if(NOT CORVANE_BUILD_PLUGINS)
        return()
    endif()
    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_NAME}"
        PLUGIN_NAME "${ARG_NAME}"
        COMPANY_NAME "Corvane"
        BUNDLE_ID "com.corvane.${target}"
        PLUGIN_MANUFACTURER_CODE CRVN
        PLUGIN_CODE ${ARG_CODE}
        VERSION ${PROJECT_VERSION}
        FORMATS ${ARG_FORMATS}
        VST3_CATEGORIES ${ARG_VST3_CATEGORIES}
        VST2_CATEGORY ${ARG_VST2_CATEGORY}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        COPY_PLUGIN_AFTER_BUILD FALSE)
    target_sources(${target} PRIVATE ${ARG_SOURCES})
    if(TARGET ${target}_VST)
        # Hosts show a VST2 plug-in under its file name.
        set_target_properties(${target}_VST PROPERTIES PREFIX "")
        # JUCE's VST2 client reads the free VST2 headers (see corvane_juce).
        target_compile_options(${target}_VST PRIVATE -Wno-deprecated-declarations -Wno-cpp)
    endif()
    target_link_libraries(${target} PRIVATE corvane_juce ${ARG_LIBS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    corvane_warnings(${target})
    set_property(GLOBAL APPEND PROPERTY CORVANE_PRODUCTS ${target})
endfunction()

# A product's factory preset file: tools/presets/CompileFactoryPresets.cpp, built over the
# product's library, compiles the readable SOURCE (optional: without one the file holds
# "Default" alone, every table default) into ${CMAKE_BINARY_DIR}/maker-root/<CODE>/XQPresets.json,
# which tools/install.sh installs into the maker's root. HEADER declares the product's
# descriptor, PRODUCT the function that returns it (tk27::product).
function(corvane_add_factory_presets name)
    cmake_parse_arguments(ARG "" "CODE;LIBRARY;HEADER;PRODUCT;SOURCE" "" ${ARGN})
    set(tool corvane_compile_presets_${name})
    add_executable(${tool} "${PROJECT_SOURCE_DIR}/tools/presets/CompileFactoryPresets.cpp")
    target_link_libraries(${tool} PRIVATE ${ARG_LIBRARY})
    target_include_directories(${tool} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_compile_definitions(${tool} PRIVATE "CORVANE_PRODUCT_HEADER=\"${ARG_HEADER}\"" "CORVANE_PRODUCT=${ARG_PRODUCT}")
    corvane_warnings(${tool})

    set(output "${CMAKE_BINARY_DIR}/maker-root/${ARG_CODE}/XQPresets.json")
    # A sanitised build's tool reports the toolkit's process-lifetime allocations at exit.
    add_custom_command(OUTPUT "${output}"
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:${tool}> "${output}" ${ARG_SOURCE}
        DEPENDS ${tool} ${ARG_SOURCE}
        COMMENT "Compiling the factory presets of ${name}"
        VERBATIM)
    add_custom_target(${name}_factory_presets ALL DEPENDS "${output}")
endfunction()

# Runs a generator at configure time (JUCE's binary-data step wants its files then) when
# any output is missing or older than any input, and configures again whenever an input
# changes. corvane_generate(WHAT "text for the log" OUTPUTS files... INPUTS files...
# COMMAND args...).
function(corvane_generate)
    cmake_parse_arguments(ARG "" "WHAT" "OUTPUTS;INPUTS;COMMAND" ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_INPUTS})
    set(_stale FALSE)
    foreach(out IN LISTS ARG_OUTPUTS)
        foreach(in IN LISTS ARG_INPUTS)
            if(NOT EXISTS "${out}" OR "${in}" IS_NEWER_THAN "${out}")
                set(_stale TRUE)
            endif()
        endforeach()
    endforeach()
    if(_stale)
        message(STATUS "Making ${ARG_WHAT}")
        execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE _result)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "${ARG_WHAT}: generator failed (${_result})")
        endif()
    endif()
endfunction()
