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
    endif()
    target_link_libraries(${target} PRIVATE corvane_juce ${ARG_LIBS})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    corvane_warnings(${target})
    set_property(GLOBAL APPEND PROPERTY CORVANE_PRODUCTS ${target})
endfunction()
