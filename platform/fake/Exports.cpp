// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/Exports.h"

#include <array>

#include "text/AsciiCase.h"
#include "platform/FunctionCast.h"
#include "platform/System.h"

namespace sys {

namespace {

// Keeps the fake's table of libraries and functions that can be bound by name. A library handle is
// the address of that library's entry in kLibraries. KnownLibrary hands the handle out, and
// LibraryName turns it back into the canonical name by comparing addresses, so no handle is ever
// allocated or freed. ExportedFunction finds a function's forwarding address in kExports by
// canonical library name and exact function name.
struct Export {
    const wchar_t* library;
    const char* name;
    FARPROC address;
};

// The libraries are told apart by the address of their entry in this array.
const std::array<const wchar_t*, 3> kLibraries = {L"psapi", L"kernel32", L"ntdll"};

// The library names here are already canonical, because ExportedFunction compares them exactly.
const Export kExports[] = {
    {L"psapi", "EnumProcesses", ToFarProc(&sys::EnumProcesses)},
    {L"psapi", kModuleListFunction, ToFarProc(&sys::KestroveModules)},
    {L"psapi", "GetModuleFileNameExW", ToFarProc(&sys::GetModuleFileNameExW)},
    {L"psapi", "GetProcessMemoryInfo", ToFarProc(&sys::GetProcessMemoryInfo)},
    {L"kernel32", "CreateToolhelp32Snapshot", ToFarProc(&sys::CreateToolhelp32Snapshot)},
    {L"kernel32", "Process32FirstW", ToFarProc(&sys::Process32FirstW)},
    {L"kernel32", "Process32NextW", ToFarProc(&sys::Process32NextW)},
    {L"kernel32", "Module32FirstW", ToFarProc(&sys::Module32FirstW)},
    {L"kernel32", "Module32NextW", ToFarProc(&sys::Module32NextW)},
    {L"ntdll", "NtQueryInformationProcess", ToFarProc(&sys::NtQueryInformationProcess)},
};

}  // namespace

std::wstring CanonicalLibraryName(std::wstring_view name)
{
    std::wstring canonical = AsciiLower(name);
    // The length test keeps a bare ".dll" whole; "PSAPI.DLL" becomes "psapi".
    if (canonical.size() > 4 && canonical.ends_with(L".dll")) {
        canonical.resize(canonical.size() - 4);
    }
    return canonical;
}

HMODULE KnownLibrary(std::wstring_view name)
{
    // Compared as it stands, without making the canonical name: the engine asks for
    // ntdll by name at every process of a walk.
    constexpr std::wstring_view kEnding = L".dll";
    if (name.size() > kEnding.size() && EqualsIgnoringAsciiCase(name.substr(name.size() - kEnding.size()), kEnding)) {
        name.remove_suffix(kEnding.size());
    }
    // The loop binds by reference, so &library is the array element's own address and the same at
    // every call; a copy's address would not be.
    for (const wchar_t* const& library : kLibraries) {
        if (EqualsIgnoringAsciiCase(name, std::wstring_view(library))) {
            return reinterpret_cast<HMODULE>(const_cast<wchar_t**>(&library));
        }
    }
    return nullptr;
}

std::wstring_view LibraryName(HMODULE module)
{
    for (const wchar_t* const& library : kLibraries) {
        if (reinterpret_cast<HMODULE>(const_cast<wchar_t**>(&library)) == module) {
            return library;
        }
    }
    return {};
}

FARPROC ExportedFunction(std::wstring_view canonicalLibrary, std::string_view function)
{
    for (const Export& e : kExports) {
        // The comparison is exact and case-sensitive, so "Psapi" or "psapi.dll" finds nothing; the
        // library name must be canonical.
        if (canonicalLibrary == e.library && function == e.name) {
            return e.address;
        }
    }
    return nullptr;
}

}  // namespace sys
