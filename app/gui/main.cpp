// SPDX-License-Identifier: GPL-2.0-or-later
// kestrove: the window program.
#include <QApplication>

#include <clocale>

#include "app/gui/KestroveTestApp.h"
#include "platform/System.h"
#include "platform/linux/LinuxSystem.h"

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    sys::Install(&sys::NativeSystem());
    QApplication application(argc, argv);
    CKestroveTestApp app;
    app.InitInstance();
    return 0;
}
