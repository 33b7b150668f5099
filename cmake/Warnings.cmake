# SPDX-License-Identifier: GPL-2.0-or-later
# Every target of the project builds warning-free. The test command and CI make the
# warnings errors (KESTROVE_WERROR); a user's newer compiler with new warnings still
# builds.
add_compile_options(-Wall -Wextra)
if(KESTROVE_WERROR)
  add_compile_options(-Werror)
endif()

# kestrove_sources(var pattern...): the files that match the patterns. Matching none
# fails the configure: a folder that is missing or empty is a broken tree, not a part
# to leave out.
function(kestrove_sources var)
  file(GLOB found CONFIGURE_DEPENDS ${ARGN})
  if(NOT found)
    message(FATAL_ERROR "No source files match ${ARGN}")
  endif()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# kestrove_library(name DIR dir DEPS ...): a static library of every .cpp in a folder,
# so that adding a source file needs no edit here.
function(kestrove_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  kestrove_sources(sources ${ARG_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kestrove_test(name DIR dir DEPS ...): one GoogleTest program of every .cpp in a
# test folder, registered with CTest test by test.
function(kestrove_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  kestrove_sources(sources ${ARG_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE KESTROVE_TEST_DATA="${KESTROVE_TARGET_ROOT}${PROJECT_SOURCE_DIR}/tests/data")
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
  elseif(CMAKE_CROSSCOMPILING_EMULATOR)
    # Listed when CTest starts, through the emulator, so a build needs no Wine.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  endif()
endfunction()
