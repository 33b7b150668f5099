// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/EmulationSwitch.h"

#include <algorithm>

bool EmulationRequested(const std::vector<std::wstring>& arguments)
{
    // A case-sensitive substring match: "--emulation" and "noemulation" both count, "Emulation"
    // does not; no arguments gives false.
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::wstring& argument) { return argument.find(L"emulation") != std::wstring::npos; });
}
