// SPDX-License-Identifier: GPL-2.0-or-later
// Emulation mode: processes and services replayed from processes.txt and
// services.txt (in the current directory) instead of the live system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/EmulatedProcess.h"
#include "recognition/ServiceEntry.h"

// The process-wide emulation flag: false at start, set once by the dialog.
bool EmulationMode();
void SetEmulationMode(bool on);

// The program's list, refilled at every listing in emulation mode; the report builder
// hands it to the engine, which walks it.
EmulatedProcessList& TheEmulatedProcessList();

// Splits a process line into name, company and description: "name (company / description)".
// Company and description are empty unless a "/" follows the "(".
EmulatedProcess ParseProcessLine(std::string_view line, std::int32_t number);

// The readers on text already in memory (the files' whole contents).
// ReadServicesText appends one entry per line. ReadProcessesText empties processes and
// fills it from the process lines; each service line ("-- name") gives the first entry
// of that name the number of the last process line, or appends one.
void ReadServicesText(std::string_view text, ServiceList& services);
void ReadProcessesText(std::string_view text, EmulatedProcessList& processes, ServiceList& services);

// The readers on the files in the current directory, read as bytes. A file that cannot
// be opened leaves the service list as it was; ReadProcessesFile always empties
// TheEmulatedProcessList first, and leaves it empty when processes.txt cannot be read.
void ReadServicesFile(ServiceList& services);
void ReadProcessesFile(ServiceList& services);
