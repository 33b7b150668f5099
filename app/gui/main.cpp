// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove: the window program.
#include <QApplication>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "app/NativeSource.h"
#include "app/gui/KestroveTestApp.h"
#include "text/CodePage.h"

int main(int argc, char** argv)
{
    // The C runtime's locale follows the user's environment instead of "C", before the arguments
    // are converted.
    std::setlocale(LC_ALL, "");
    const std::unique_ptr<SnapshotSource> live = MakeNativeSource();
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) {
        // Taken before QApplication is made, since Qt removes the options it knows from argc and
        // argv.
        arguments.push_back(sys::CodePageToWide(argv[i]));
    }
    QApplication application(argc, argv);
    CKestroveTestApp app(*live, std::move(arguments));
    // Its result is not used; the program always ends with 0.
    app.InitInstance();
    return 0;
}
