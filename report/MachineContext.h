// SPDX-License-Identifier: GPL-2.0-or-later
// What the machine-readable reports tell besides the listing itself: facts about the
// run that only the program knows.
#pragma once

#include <string>
#include <vector>

struct MachineContext {
    std::wstring host;           // the machine's name
    std::string programVersion;  // "1.1.3"
    // The signature files whose rows are in force, in order; and whether only the
    // original rows were used.
    std::vector<std::wstring> signatureFiles;
    bool baseTables = false;
};
