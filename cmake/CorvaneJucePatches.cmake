# JUCE's VST3 plug-in wrapper with our mends (cmake/patches/juce-7.0.5-vst3-wrapper.patch says
# what each mends): at configure time the wrapper's sources are copied from JUCE's modules into
# the build tree and patched there, and the copy is compiled into every plug-in in place of
# the original. A patch that does not apply (another JUCE) fails the configuration.

find_program(CORVANE_PATCH_PROGRAM patch REQUIRED)

get_target_property(_corvane_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(_corvane_client "${_corvane_juce_modules}/juce_audio_plugin_client")
set(_corvane_patch "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-wrapper.patch")
set(_corvane_patched "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")
set(_corvane_staging "${CMAKE_BINARY_DIR}/juce-patched/staging")

set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${_corvane_patch}" "${_corvane_client}/VST3/juce_VST3_Wrapper.cpp")

file(REMOVE_RECURSE "${_corvane_staging}")
file(COPY "${_corvane_client}/VST3" DESTINATION "${_corvane_staging}")
execute_process(COMMAND "${CORVANE_PATCH_PROGRAM}" --batch --forward --silent -p1 -d "${_corvane_staging}" -i "${_corvane_patch}"
    RESULT_VARIABLE _corvane_patch_result OUTPUT_VARIABLE _corvane_patch_output ERROR_VARIABLE _corvane_patch_output)
if(NOT _corvane_patch_result EQUAL 0)
    message(FATAL_ERROR "The VST3 wrapper patch does not apply to the JUCE in ${_corvane_juce_modules}:\n${_corvane_patch_output}")
endif()
# The wrapper includes the module's utility headers by relative paths; from the copy they
# are reached through the module path, as every other file reaches them (their include
# guards are per file).
set(_wrapper "${_corvane_staging}/VST3/juce_VST3_Wrapper.cpp")
file(READ "${_wrapper}" _text)
string(REGEX REPLACE "#include \"\\.\\./utility/([^\"]+)\"" "#include <juce_audio_plugin_client/utility/\\1>" _text "${_text}")
file(WRITE "${_wrapper}" "${_text}")
file(WRITE "${_corvane_staging}/juce_audio_plugin_client_VST3.cpp" "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")

# Copied only where they differ, so that configuring again rebuilds nothing.
file(GLOB_RECURSE _corvane_staged RELATIVE "${_corvane_staging}" "${_corvane_staging}/*")
foreach(_file IN LISTS _corvane_staged)
    configure_file("${_corvane_staging}/${_file}" "${_corvane_patched}/${_file}" COPYONLY)
endforeach()
file(REMOVE_RECURSE "${_corvane_staging}")

# Every wrapper target compiles every format's source (each but its own is compiled out).
foreach(_kind IN ITEMS VST3 VST LV2 Standalone Unity AAX AU AUv3)
    if(NOT TARGET juce_audio_plugin_client_${_kind})
        continue()
    endif()
    get_target_property(_sources juce_audio_plugin_client_${_kind} INTERFACE_SOURCES)
    list(FIND _sources "${_corvane_client}/juce_audio_plugin_client_VST3.cpp" _at)
    if(_at LESS 0)
        message(FATAL_ERROR "juce_audio_plugin_client_${_kind} does not compile ${_corvane_client}/juce_audio_plugin_client_VST3.cpp")
    endif()
    list(REMOVE_AT _sources ${_at})
    list(INSERT _sources ${_at} "${_corvane_patched}/juce_audio_plugin_client_VST3.cpp")
    set_property(TARGET juce_audio_plugin_client_${_kind} PROPERTY INTERFACE_SOURCES "${_sources}")
    # The patched wrapper asks the plug-in through framework/core/XQVStateOwnership.h.
    target_include_directories(juce_audio_plugin_client_${_kind} INTERFACE "${PROJECT_SOURCE_DIR}")
endforeach()
