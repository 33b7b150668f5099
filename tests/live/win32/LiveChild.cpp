// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/live/win32/LiveChild.h"

#include <algorithm>
#include <cwctype>

#include "platform/System.h"

namespace live {

namespace {

// A pipe whose one end the child inherits; the other end stays with this process.
bool MakePipe(HANDLE& read, HANDLE& write, bool childReads)
{
    // Both pipe ends are created inheritable. The end kept by this process is then made
    // non-inheritable, or the child would hold both ends and its pipe would never report an end.
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&read, &write, &inherit, 0)) {
        return false;
    }
    ::SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

}  // namespace

std::optional<CChild> CChild::Start(const std::wstring& program, const std::wstring& commandLine)
{
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    if (!MakePipe(inputRead, inputWrite, true)) {
        return std::nullopt;
    }
    // If the second pipe fails, the first pipe's two handles are closed, so nothing leaks.
    if (!MakePipe(outputRead, outputWrite, false)) {
        ::CloseHandle(inputRead);
        ::CloseHandle(inputWrite);
        return std::nullopt;
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    // Standard output and error share one pipe, so an error message the child prints also arrives
    // as a first byte.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command-line buffer, so it gets a copy.
    std::wstring mutableLine = commandLine;
    const BOOL created = ::CreateProcessW(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &info);
    ::CloseHandle(inputRead);
    ::CloseHandle(outputWrite);
    // The child's ends are closed whether or not it started. This leaves the process holding only
    // its own ends, so ReadFile sees the pipe end once the child exits.
    if (!created) {
        ::CloseHandle(inputWrite);
        ::CloseHandle(outputRead);
        return std::nullopt;
    }
    ::CloseHandle(info.hThread);
    // Its first line; the end of the pipe means it failed before.
    char first = 0;
    DWORD read = 0;
    const bool running = ::ReadFile(outputRead, &first, 1, &read, nullptr) && read == 1;
    ::CloseHandle(outputRead);
    // The child is built before the check so that, on failure, its destructor terminates it and
    // closes its handles.
    CChild child(info.hProcess, info.dwProcessId, inputWrite);
    if (!running) {
        return std::nullopt;
    }
    return child;
}

// The moved-from object keeps null handles, so its destructor neither terminates nor closes
// anything.
CChild::CChild(CChild&& other) noexcept : m_process(other.m_process), m_pid(other.m_pid), m_input(other.m_input)
{
    other.m_process = nullptr;
    other.m_input = nullptr;
}

CChild::~CChild()
{
    // The child is terminated before Stop, so the wait returns at once even if it ignores its
    // input.
    if (m_process != nullptr) {
        ::TerminateProcess(m_process, 1);
    }
    Stop();
}

void CChild::Stop()
{
    if (m_input != nullptr) {
        ::CloseHandle(m_input);
        m_input = nullptr;
    }
    if (m_process != nullptr) {
        ::WaitForSingleObject(m_process, 30000);
        ::CloseHandle(m_process);
        m_process = nullptr;
    }
}

CProgramCopy::CProgramCopy(const std::wstring& original, const std::wstring& name)
{
    wchar_t temp[MAX_PATH + 1] = {};
    // On failure both members stay empty, so Path() is empty and the destructor removes nothing.
    if (::GetTempPathW(MAX_PATH + 1, temp) == 0) {
        return;
    }
    const std::wstring folder =
        FullPath(temp) + L"kestrove live " + std::to_wstring(::GetCurrentProcessId()) + L" \u00e9t\u00e9";
    // This fails when the folder already exists; m_folder then stays empty, so an existing folder
    // is never removed.
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
        return;
    }
    m_folder = folder;
    const std::wstring path = folder + L"\\" + name;
    if (::CopyFileW(original.c_str(), path.c_str(), TRUE)) {
        m_path = FullPath(path);
    }
}

CProgramCopy::~CProgramCopy()
{
    // The file goes first because RemoveDirectoryW removes only empty folders.
    if (!m_path.empty()) {
        ::DeleteFileW(m_path.c_str());
    }
    if (!m_folder.empty()) {
        ::RemoveDirectoryW(m_folder.c_str());
    }
}

std::wstring ChildCommandLine(const std::wstring& program)
{
    return L"\"" + program + L"\" \"quoted arg with blanks\" \u00e9t\u00e9\u20ac";
}

std::uint64_t NowAsFileTime()
{
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    return FileTimeValue(now);
}

std::wstring WindowsDirectory()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    // A buffer that is too small makes the call return the needed size, which is larger than
    // MAX_PATH, so the result is empty.
    return std::wstring(buffer, length <= MAX_PATH ? length : 0);
}

std::wstring UserName()
{
    wchar_t buffer[257] = {};
    DWORD size = 257;
    return ::GetUserNameW(buffer, &size) ? std::wstring(buffer) : std::wstring();
}

std::wstring FullPath(const std::wstring& path)
{
    std::wstring full(32768, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A length not below the buffer size means the path did not fit; the input is then returned
    // unchanged.
    if (length == 0 || length >= full.size()) {
        return path;
    }
    full.resize(length);
    std::wstring longForm(32768, L'\0');
    // This fails for a path that does not exist, and the unexpanded full path is returned then.
    length = ::GetLongPathNameW(full.c_str(), longForm.data(), static_cast<DWORD>(longForm.size()));
    if (length == 0 || length >= longForm.size()) {
        return full;
    }
    longForm.resize(length);
    return longForm;
}

std::wstring Folded(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
    return text;
}

std::vector<HMODULE> LoadedModules()
{
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    if (!::EnumProcessModules(::GetCurrentProcess(), modules.data(),
                              static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed)) {
        return {};
    }
    // needed can exceed the buffer when more than 1024 modules are loaded, so the count is capped.
    // The list is sorted so two lists can be compared.
    modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    std::sort(modules.begin(), modules.end());
    return modules;
}

}  // namespace live
