// SPDX-License-Identifier: GPL-2.0-or-later
// The libraries and functions that LoadLibraryW and GetProcAddress hand out. Each
// address is that of a forwarding call (sys::EnumProcesses, ...), so a function
// bound by name reaches the system in force like a direct call does.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace sys {

// The library's canonical name: lower case, without a ".dll" ending ("psapi").
std::wstring CanonicalLibraryName(std::wstring_view name);

// The handle of a library the table knows, by any of its names (of any case, with or
// without ".dll"), or null.
HMODULE KnownLibrary(std::wstring_view name);

// The canonical name of a handle from KnownLibrary, or empty.
std::wstring_view LibraryName(HMODULE module);

// The exported function of a known library, or null.
FARPROC ExportedFunction(std::wstring_view canonicalLibrary, std::string_view function);

}  // namespace sys
