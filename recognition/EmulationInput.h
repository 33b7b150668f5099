// Emulation mode: processes and services replayed from processes.txt and
// services.txt (in the current directory) instead of the live system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/ServiceEntry.h"

// The process-wide emulation flag: false at start, set once by the dialog.
bool EmulationMode();
void SetEmulationMode(bool on);

// One process line of processes.txt. The texts stay 8-bit as in the file.
struct EmulatedProcess {
    std::string name;
    std::string company;
    std::string description;
    std::int32_t number = 0;  // place among the file's process lines, from 1; the process id
};

using EmulatedProcessList = std::vector<EmulatedProcess>;

// The program's list, refilled at every listing in emulation mode; the engine walks it.
EmulatedProcessList& TheEmulatedProcessList();

// Splits a process line into name, company and description.
EmulatedProcess ParseProcessLine(std::string_view line, std::int32_t number);

// The readers on text already in memory (the files' whole contents).
void ReadServicesText(std::string_view text, ServiceList& services);
void ReadProcessesText(std::string_view text, EmulatedProcessList& processes, ServiceList& services);

// The readers on the files in the current directory.
void ReadServicesFile(ServiceList& services);
void ReadProcessesFile(ServiceList& services);
