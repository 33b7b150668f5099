// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/linux/LinuxCore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "platform/CallConventions.h"
#include "platform/System.h"
#include "sources/linux/system/LocaleLanguage.h"
#include "sources/linux/procfs/ProcFsParsers.h"
#include "sources/linux/procfs/ProcFsRead.h"

namespace sys {

namespace {

// Windows matches environment names without regard to case in any script, not only
// ASCII, so this comparison folds by the locale's case mapping (towlower).
bool EqualsFoldedByLocale(std::wstring_view a, std::wstring_view b)
{
    // Folding works one code unit at a time, so a case mapping that changes length, or a character
    // in a surrogate pair, does not match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Keeps a reference, so the CSystem must outlive this object.
CLinuxCore::CLinuxCore(CSystem& system) : m_system(system) {}

DWORD CLinuxCore::GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

LPCWSTR CLinuxCore::GetCommandLineW()
{
    // Read once, like the command line a process is given at its start.
    std::call_once(m_commandLineOnce, [this] {
        std::string raw;
        // If /proc/self or its cmdline cannot be read, the command line stays empty, and call_once
        // never retries, so every later call gets the empty string.
        CFileDescriptor self(::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (self.Valid() && procfs::ReadFileAt(self.Get(), "cmdline", raw) == procfs::ProcResult::Ok) {
            m_commandLine = m_codePage.Decode(procfs::JoinCommandLine(raw));
        }
    });
    // The pointer stays valid as long as this object, since the string is written only inside
    // call_once.
    return m_commandLine.c_str();
}

DWORD CLinuxCore::GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size)
{
    if (name == nullptr || *name == L'\0') {
        m_system.SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool lossless = true;
    const std::string bytes = m_codePage.Encode(name, &lossless);
    // A name that cannot be encoded without loss, or that holds '=', is never looked up and counts
    // as unset; getenv matches case exactly, while the windir fallback ignores case.
    const char* value = lossless && bytes.find('=') == std::string::npos ? std::getenv(bytes.c_str()) : nullptr;
    std::wstring text;
    if (value != nullptr) {
        text = m_codePage.Decode(value);
    } else if (EqualsFoldedByLocale(name, L"windir")) {
        // No Windows directory here; the system's own tree stands in for it.
        text = L"/usr";
    } else {
        m_system.SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return CopyTextOut(text, buffer, size);
}

DWORD CLinuxCore::GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD size)
{
    if (shortPath == nullptr || *shortPath == L'\0') {
        m_system.SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Paths have no short forms here: a path that exists is its own long form.
    const std::wstring path(shortPath);
    bool lossless = true;
    const std::string bytes = m_codePage.Encode(path, &lossless);
    struct stat info{};
    // A path that cannot be encoded is reported as not found; EACCES or EPERM become access
    // denied, ENOTDIR path not found, and every other error file not found.
    if (!lossless || ::stat(bytes.c_str(), &info) != 0) {
        const int error = lossless ? errno : ENOENT;
        m_system.SetLastError(error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED
                              : error == ENOTDIR                ? ERROR_PATH_NOT_FOUND
                                                                : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // The path is returned exactly as given, not resolved or normalised.
    return CopyTextOut(path, longPath, size);
}

BOOL CLinuxCore::GetUserNameW(LPWSTR buffer, LPDWORD size)
{
    if (size == nullptr) {
        m_system.SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    if (!AccountName(::geteuid(), name)) {
        m_system.SetLastError(ERROR_NONE_MAPPED);
        return FALSE;
    }
    const std::wstring wide = m_codePage.Decode(name);
    if (!TextFits(wide, buffer, *size)) {
        *size = static_cast<DWORD>(wide.size() + 1);
        m_system.SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    CopyTextOut(wide, buffer, *size);
    *size = static_cast<DWORD>(wide.size() + 1);
    return TRUE;
}

BOOL CLinuxCore::GetVersionExW(LPOSVERSIONINFOW info)
{
    if (info == nullptr) {
        m_system.SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!StatedSizeAccepted<OSVERSIONINFOW>(info->dwOSVersionInfoSize)) {
        m_system.SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Always reports version 10.0, whatever the host kernel is.
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 0;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = L'\0';
    return TRUE;
}

bool CLinuxCore::AccountName(uid_t uid, std::string& name)
{
    // User id 0 is reported as "SYSTEM" instead of the name in the account database.
    if (uid == 0) {
        name = "SYSTEM";
        return true;
    }
    return m_accounts.NameOf(uid, name);
}

LANGID CLinuxCore::GetUserDefaultLangID()
{
    return LanguageIdOfLocale(UserMessagesLocale());
}

}  // namespace sys
