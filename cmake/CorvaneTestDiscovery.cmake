# corvane_discover_tests(target PREFIX prefix LABELS labels...): registers every test of a
# GoogleTest program with CTest, as CTest starts (so a program rebuilt since the last
# configure is listed afresh).
#
# A program that is not built, or whose listing fails or does not finish (tried twice, each
# within CORVANE_TEST_LISTING_TIMEOUT seconds), registers one test "<prefix>test_listing"
# that fails and says why: the run can then not pass with that program's tests missing.
# A failed listing is not kept, so the next run lists again.
#
# corvane_test_resource_lock(target lock regex...): the program's tests whose names match one
# of the regexes hold the CTest resource lock, so that no two of them run at the same time.
#
# corvane_test_processors(target count regex...): the program's tests whose names match one
# of the regexes count as that many of ctest -j's slots (threads that are busy all through).

set(CORVANE_TEST_LISTING_TIMEOUT 300 CACHE STRING "Seconds a test program may take to list its tests")

function(corvane_discover_tests target)
    cmake_parse_arguments(ARG "" "PREFIX" "LABELS" ${ARGN})

    set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake")
    set(_failure "${CMAKE_CURRENT_BINARY_DIR}/${target}_listing_failure.txt")
    set(_include "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    set(_adder "${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake")
    if(NOT EXISTS "${_adder}")
        message(FATAL_ERROR "corvane_discover_tests: this CMake has no ${_adder}")
    endif()

    string(CONCAT _script
        "set(_exe [==[$<TARGET_FILE:${target}>]==])\n"
        "set(_list [==[${_list}]==])\n"
        "set(_failure [==[${_failure}]==])\n"
        "set(_name [==[${ARG_PREFIX}test_listing]==])\n"
        "set(_why \"\")\n"
        "if(NOT EXISTS \"\${_exe}\")\n"
        "  set(_why \"the program \${_exe} is not built\")\n"
        "elseif(NOT EXISTS \"\${_list}\" OR \"\${_exe}\" IS_NEWER_THAN \"\${_list}\")\n"
        "  file(REMOVE \"\${_list}\")\n"
        "  foreach(_attempt 1 2)\n"
        "    execute_process(COMMAND [==[${CMAKE_COMMAND}]==]\n"
        "        -D \"TEST_EXECUTABLE=\${_exe}\"\n"
        "        -D [==[TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}]==]\n"
        "        -D [==[TEST_PREFIX=${ARG_PREFIX}]==]\n"
        "        -D \"CTEST_FILE=\${_list}\"\n"
        "        -D [==[TEST_LIST=${target}_TESTS]==]\n"
        "        -D [==[TEST_DISCOVERY_TIMEOUT=${CORVANE_TEST_LISTING_TIMEOUT}]==]\n"
        "        -D [==[TEST_PROPERTIES=LABELS;${ARG_LABELS}]==]\n"
        "        -P [==[${_adder}]==]\n"
        "      RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)\n"
        "    if(_result EQUAL 0 AND EXISTS \"\${_list}\")\n"
        "      break()\n"
        "    endif()\n"
        "    file(REMOVE \"\${_list}\")\n"
        "    set(_why \"listing the tests of \${_exe} failed (\${_result}):\\n\${_output}\")\n"
        "  endforeach()\n"
        "  if(EXISTS \"\${_list}\")\n"
        "    set(_why \"\")\n"
        # A parameter GoogleTest can show only as its bytes (padding, addresses) would give
        # the test another name at every listing: the name keeps the case's own name only.
        "    file(READ \"\${_list}\" _content)\n"
        "    string(REGEX REPLACE \" +# GetParam\\\\(\\\\) = [0-9]+-byte object <[-0-9A-F ]*>\" \"\" _content \"\${_content}\")\n"
        "    file(WRITE \"\${_list}\" \"\${_content}\")\n"
        "  endif()\n"
        "endif()\n"
        "if(_why STREQUAL \"\")\n"
        "  include(\"\${_list}\")\n"
        "  set(_properties [==[$<TARGET_PROPERTY:${target},CORVANE_TEST_PROPERTIES>]==])\n"
        "  while(_properties)\n"
        "    list(POP_FRONT _properties _property _value _pattern)\n"
        "    foreach(_test IN LISTS ${target}_TESTS)\n"
        "      if(_test MATCHES \"\${_pattern}\")\n"
        "        set_tests_properties(\"\${_test}\" PROPERTIES \"\${_property}\" \"\${_value}\")\n"
        "      endif()\n"
        "    endforeach()\n"
        "  endwhile()\n"
        "else()\n"
        "  file(WRITE \"\${_failure}\" \"\${_why}\\n\")\n"
        "  add_test(\"\${_name}\" [==[${CMAKE_COMMAND}]==] -E cat \"\${_failure}\")\n"
        # cat succeeds; the test is to fail, so its success is its failure.
        "  set_tests_properties(\"\${_name}\" PROPERTIES WILL_FAIL TRUE LABELS [==[${ARG_LABELS}]==])\n"
        "endif()\n")

    file(GENERATE OUTPUT "${_include}" CONTENT "${_script}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

function(corvane_test_resource_lock target lock)
    foreach(_pattern IN LISTS ARGN)
        set_property(TARGET ${target} APPEND PROPERTY CORVANE_TEST_PROPERTIES RESOURCE_LOCK "${lock}" "${_pattern}")
    endforeach()
endfunction()

function(corvane_test_processors target count)
    foreach(_pattern IN LISTS ARGN)
        set_property(TARGET ${target} APPEND PROPERTY CORVANE_TEST_PROPERTIES PROCESSORS "${count}" "${_pattern}")
    endforeach()
endfunction()
