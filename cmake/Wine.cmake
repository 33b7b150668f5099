# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the programs of a Windows cross build under Wine: tests through CTest's
# cross-compiling emulator, in a Wine prefix of the build folder's own, made on first
# use, so that no run depends on the developer's own Wine set-up.

# Wine shows the build machine's root as drive Z:, so that is where the programs find
# the sources and the build (KESTROVE_TARGET_ROOT prefixes such paths).
set(KESTROVE_TARGET_ROOT "Z:")

if(DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()
# A 64-bit build runs under Wine's 64-bit loader itself: Debian's wine script starts the
# 32-bit loader whenever wine32 is installed, and some kernels run 64-bit programs only.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(KESTROVE_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
endif()
find_program(KESTROVE_WINE NAMES wine wine-stable)
find_program(KESTROVE_WINESERVER NAMES wineserver wineserver-stable)
if(NOT KESTROVE_WINE OR NOT KESTROVE_WINESERVER)
  message(STATUS "Wine not found: the Windows tests are built but not run")
  return()
endif()
set(KESTROVE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
