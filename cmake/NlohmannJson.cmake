# SPDX-License-Identifier: GPL-2.0-or-later
# nlohmann/json (Debian's nlohmann-json3-dev), header-only: kestrove_nlohmann_json.
# A native build takes the package's own CMake target. The MinGW cross build finds
# nothing under its target root, and adding the host's /usr/include would put the
# host's C library headers before MinGW's: it gets a folder of its own in the build
# tree that holds only a link to the library's headers.
add_library(kestrove_nlohmann_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  find_path(KESTROVE_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(only_json ${CMAKE_BINARY_DIR}/nlohmann-json-include)
  file(MAKE_DIRECTORY ${only_json})
  file(CREATE_LINK ${KESTROVE_NLOHMANN_JSON_DIR}/nlohmann ${only_json}/nlohmann SYMBOLIC)
  target_include_directories(kestrove_nlohmann_json SYSTEM INTERFACE ${only_json})
else()
  find_package(nlohmann_json 3.9 REQUIRED)
  target_link_libraries(kestrove_nlohmann_json INTERFACE nlohmann_json::nlohmann_json)
endif()
