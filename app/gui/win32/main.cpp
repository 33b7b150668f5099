// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove.exe: the native window program.
#include "app/gui/KestroveTestApp.h"
#include "platform/System.h"
#include "platform/win32/Win32System.h"
#include "ui/win32/Win32Headers.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    sys::Install(&sys::NativeSystem());
    CKestroveTestApp app;
    app.InitInstance();
    return 0;
}
