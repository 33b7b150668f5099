// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/app/CliRun.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "text/Utf8.h"

namespace {

// A file the child writes its output to, inherited as its standard handle.
HANDLE OutputFile(const std::filesystem::path& path)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// An argument as the C runtime splits the command line again: in quotes, with the
// backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& arg)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The name of a "NAME=value" assignment, in capitals: Windows compares them so.
std::wstring NameOf(const std::wstring& assignment)
{
    // A leading '=' belongs to the name (the current folders of drives, "=C:=...").
    std::wstring name = assignment.substr(0, assignment.find(L'=', 1));
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    return name;
}

// This process's environment with the assignments added, as CreateProcessW takes it.
// An added assignment replaces one of the same name: of two, the child sees the first.
std::wstring Environment(const std::vector<std::string>& extraEnv)
{
    std::vector<std::wstring> added;
    for (const std::string& assignment : extraEnv) {
        added.push_back(sys::Utf8ToWide(assignment));
    }
    std::wstring block;
    wchar_t* own = ::GetEnvironmentStringsW();
    for (const wchar_t* at = own; at != nullptr && *at != L'\0'; at += std::wcslen(at) + 1) {
        const std::wstring name = NameOf(at);
        if (std::any_of(added.begin(), added.end(), [&](const std::wstring& a) { return NameOf(a) == name; })) {
            continue;
        }
        block += at;
        block.push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(own);
    for (const std::wstring& assignment : added) {
        block += assignment;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

}  // namespace

namespace {

// The run with its standard output to outPath, made afresh when make, opened as it is
// (for writing, or reading only) otherwise, or none when outPath is empty.
CliRun Run(const std::filesystem::path& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& extraEnv, const std::filesystem::path& outPath, bool make,
           bool readOnly = false)
{
    // Files of their own for every run: Wine lets an ended process hold its handles
    // for a moment longer, the previous run's files among them.
    static int s_runs = 0;
    const std::string runNumber = std::to_string(++s_runs);
    const std::filesystem::path errPath = dir / ("stderr-" + runNumber + ".bin");
    CliRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = outPath.empty() ? nullptr
                 : make          ? OutputFile(outPath)
                                 : ::CreateFileW(outPath.wstring().c_str(), readOnly ? GENERIC_READ : GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = OutputFile(errPath);
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        const std::wstring program = sys::Utf8ToWide(KESTROVE_CLI);
        std::wstring commandLine = Quoted(program);
        for (const std::string& arg : args) {
            commandLine += L" " + Quoted(sys::Utf8ToWide(arg));
        }
        std::wstring environment = Environment(extraEnv);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION info = {};
        if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                             dir.wstring().c_str(), &startup, &info)) {
            ::CloseHandle(info.hThread);
            DWORD code = 0;
            if (::WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0 &&
                ::GetExitCodeProcess(info.hProcess, &code)) {
                run.status = static_cast<int>(code);
            } else {
                ::TerminateProcess(info.hProcess, 1);
                ::WaitForSingleObject(info.hProcess, 10000);
            }
            ::CloseHandle(info.hProcess);
        }
    }
    if (out != INVALID_HANDLE_VALUE && out != nullptr) {
        ::CloseHandle(out);
    }
    if (err != INVALID_HANDLE_VALUE) {
        ::CloseHandle(err);
    }
    if (make) {
        run.out = ReadFile(outPath);
    }
    run.err = ReadFile(errPath);
    return run;
}

}  // namespace

CliRun RunCli(const std::filesystem::path& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& extraEnv)
{
    static int s_outputs = 0;
    return Run(dir, args, extraEnv, dir / ("stdout-" + std::to_string(++s_outputs) + ".bin"), true);
}

CliRun RunCliWritingTo(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const std::filesystem::path& standardOutput, bool readOnly)
{
    return Run(dir, args, {}, standardOutput, false, readOnly);
}

unsigned long ThisProcessId()
{
    return ::GetCurrentProcessId();
}

UserConfiguration UserConfigurationIn(const fs::path& folder)
{
    return {"APPDATA=" + folder.string(), folder / "Kestrove" / "signatures.tsv"};
}

std::vector<FirewallLine> ThisSystemsFirewallLines()
{
    return {{"Windows Firewall is on", FirewallState::On},
            {"Windows Firewall is off", FirewallState::Off},
            {"error checking Windows Firewall", FirewallState::Error}};
}
