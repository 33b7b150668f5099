# SPDX-License-Identifier: GPL-2.0-or-later
# The program's icon: the SVG and the PNG sizes that make-icons.sh renders from it,
# for the window's resources and for the hicolor theme.
set(KESTROVE_ICON_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KESTROVE_ICON_SIZES 16 24 32 48 64 128 256)
set(KESTROVE_ICON_PNGS)
foreach(size IN LISTS KESTROVE_ICON_SIZES)
  list(APPEND KESTROVE_ICON_PNGS ${KESTROVE_ICON_DIR}/kestrove-${size}.png)
endforeach()
