// SPDX-License-Identifier: GPL-2.0-or-later
// A process replayed from a saved report (processes.txt) in place of a live one. The
// emulation reader fills the list and the engine's walk hands it out, so the record
// lives here, below both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One process line of processes.txt. The texts stay 8-bit as in the file.
struct EmulatedProcess {
    std::string name;
    std::string company;
    std::string description;
    std::int32_t number = 0;  // place among the file's process lines, from 1; the process id
};

using EmulatedProcessList = std::vector<EmulatedProcess>;
