// SPDX-License-Identifier: GPL-2.0-or-later
// One process of a snapshot, with its modules, as far as the listing asked and the
// system let the source read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "snapshot/ReadResult.h"

struct ModuleFacts {
    std::wstring path;  // the module's file, or the source's text for a name it could not read
    std::wstring company;
    std::wstring description;
};

struct ProcessFacts {
    std::uint32_t id = 0;
    std::uint32_t parentId = 0;  // 0 when unknown
    // What the report names the process by: the executable's full path where the source
    // could read it, else the name the system lists it by, else the source's error text.
    std::wstring name;
    std::optional<std::wstring> commandLine;  // as the process holds it; none when not read
    std::wstring owner;                       // the owning account's name; empty when not read or unknown
    bool systemOwner = false;                 // owned by the system's own account (SYSTEM, root)
    std::wstring company;
    std::wstring description;
    // Processor times and the start, in 100-nanosecond units; a zero creation time
    // means the times are unknown.
    std::uint64_t creationTime = 0;
    std::uint64_t kernelTime = 0;
    std::uint64_t userTime = 0;
    std::optional<std::uint64_t> peakWorkingSet;  // bytes, where read
    std::optional<std::uint64_t> workingSet;
    std::vector<ModuleFacts> modules;  // the executable first; only when asked for
    // How the details that were asked for went (Outcome::Ok when read or not asked).
    Outcome ownerRead = Outcome::Ok;
    Outcome commandLineRead = Outcome::Ok;
    Outcome modulesRead = Outcome::Ok;
};
