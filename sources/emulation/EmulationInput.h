// SPDX-License-Identifier: GPL-2.0-or-later
// The emulation files: processes.txt, a saved report's process and service lines, and
// services.txt, one service name per line, read into the processes and services they
// name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/emulation/EmulatedProcess.h"
#include "snapshot/ServiceEntry.h"
#include "text/CodePage.h"

// Splits a process line into name, company and description: "name (company / description)".
// Company and description are empty unless a "/" follows the "(".
EmulatedProcess ParseProcessLine(std::string_view line, std::int32_t number);

// How the files' text is read, in memory as from a file: a leading UTF-8 byte order
// mark is dropped and the rest read as UTF-8; a UTF-16 file with its mark is decoded;
// any other is 8-bit text in the code page given.

// The readers on text already in memory (the files' whole contents). ReadServicesText appends one entry per line. ReadProcessesText
// empties processes and fills it from the process lines; each service line ("-- name")
// gives the first entry of that name the number of the last process line, or appends
// one.
void ReadServicesText(std::string_view text, ServiceList& services,
                      const sys::CodePage& codePage = sys::UserCodePage());
void ReadProcessesText(std::string_view text, EmulatedProcessList& processes, ServiceList& services,
                       const sys::CodePage& codePage = sys::UserCodePage());

// The readers on services.txt and processes.txt in a directory, read as bytes. A file
// that cannot be opened leaves the service list as it was; ReadProcessesFile always
// empties processes first, leaves it empty when processes.txt cannot be read, and
// tells whether it could. notText, where given, tells whether one character in eight
// or more was a NUL (UTF-16 without its mark, a binary file): such a file is still
// read, as 8-bit text.
void ReadServicesFile(const std::filesystem::path& directory, ServiceList& services,
                      const sys::CodePage& codePage = sys::UserCodePage(), bool* notText = nullptr);
bool ReadProcessesFile(const std::filesystem::path& directory, EmulatedProcessList& processes, ServiceList& services,
                       const sys::CodePage& codePage = sys::UserCodePage());

// The same, each process handed to onProcess as soon as its line is read (one record,
// refilled for every line), so that a large file is never held whole. False when
// processes.txt cannot be read; after a read that failed part way, the processes
// handed out so far are not to be used. The process's texts are in the code page
// handed with it, which the file's mark may have chosen over the one given.
using ProcessSink = std::function<void(const EmulatedProcess&, const sys::CodePage&)>;

// How many process lines processes.txt of a directory has (0 when it cannot be read):
// a first look, so that a replay can make room for them at once.
std::size_t CountProcessLines(const std::filesystem::path& directory);
bool ReadProcessesFile(const std::filesystem::path& directory, const ProcessSink& onProcess, ServiceList& services,
                       const sys::CodePage& codePage = sys::UserCodePage(), bool* notText = nullptr);
