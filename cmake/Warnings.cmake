# Every target of the project builds warning-free.
add_compile_options(-Wall -Wextra -Werror)

# kestrove_library(name DIR dir DEPS ...): a static library of every .cpp in a folder,
# so that adding a source file needs no edit here.
function(kestrove_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kestrove_test(name DIR dir DEPS ...): one GoogleTest program of every .cpp in a
# test folder, registered with CTest test by test.
function(kestrove_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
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
