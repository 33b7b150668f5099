// SPDX-License-Identifier: GPL-2.0-or-later
/* The resource ids of the native window, shared by the resource script and the code
   (plain defines: the resource compiler reads this file too). */
#pragma once

#define IDD_KESTROVE_ABOUT 100
#define IDS_ABOUT_MENU 101
#define IDD_KESTROVE_MAIN 102
#define IDI_KESTROVE 128
