// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove.exe: the native window program.
#include <memory>
#include <string>
#include <vector>

#include "app/NativeSource.h"
#include "app/gui/KestroveTestApp.h"
#include "ui/win32/Win32Headers.h"

#include <shellapi.h>

namespace {

// The arguments as the wide command line has them, without the program's path.
std::vector<std::wstring> Arguments()
{
    std::vector<std::wstring> arguments;
    int count = 0;
    if (wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            arguments.emplace_back(words[i]);
        }
        ::LocalFree(words);
    }
    return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::unique_ptr<SnapshotSource> live = MakeNativeSource();
    CKestroveTestApp app(*live, Arguments());
    app.InitInstance();
    return 0;
}
