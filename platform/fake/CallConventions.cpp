// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/CallConventions.h"

#include <cwchar>

namespace sys {

// Implements the buffer rules of CallConventions.h and fills the Toolhelp records from the
// snapshot structures. CopyTextOut copies with wmemmove, which allows the text to overlap the
// buffer. For "abc", a size of 3 returns 4 and leaves the buffer alone, while a size of 4 copies
// it and returns 3.
DWORD CopyTextOut(std::wstring_view text, LPWSTR buffer, DWORD size)
{
    if (!TextFits(text, buffer, size)) {
        return static_cast<DWORD>(text.size() + 1);
    }
    std::wmemmove(buffer, text.data(), text.size());
    buffer[text.size()] = L'\0';
    return static_cast<DWORD>(text.size());
}

bool CopyNamePairOut(std::wstring_view name, LPWSTR nameBuffer, DWORD& nameSize, std::wstring_view domain,
                     LPWSTR domainBuffer, DWORD& domainSize)
{
    // Both are checked before either is copied, so a failure leaves both buffers untouched.
    if (!TextFits(name, nameBuffer, nameSize) || !TextFits(domain, domainBuffer, domainSize)) {
        nameSize = static_cast<DWORD>(name.size() + 1);
        domainSize = static_cast<DWORD>(domain.size() + 1);
        return false;
    }
    nameSize = CopyTextOut(name, nameBuffer, nameSize);
    domainSize = CopyTextOut(domain, domainBuffer, domainSize);
    return true;
}

DWORD CopyTextCut(std::wstring_view text, LPWSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // size is at least 1 here, so size - 1 cannot wrap; "abcdef" into 4 characters copies "abc"
    // and returns 3.
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::wmemmove(buffer, text.data(), count);
    buffer[count] = L'\0';
    return static_cast<DWORD>(count);
}

void FillProcessEntry(const ToolhelpProcess& process, PROCESSENTRY32W& entry)
{
    const DWORD statedSize = entry.dwSize;
    // Resetting the record zeroes every field not set below; dwSize is put back so the caller's
    // stated size survives.
    entry = PROCESSENTRY32W{};
    entry.dwSize = statedSize;
    entry.th32ProcessID = process.processId;
    entry.th32ModuleID = 0;
    entry.cntThreads = process.threads;
    entry.th32ParentProcessID = process.parentProcessId;
    entry.pcPriClassBase = 8;  // normal priority
    // A name longer than MAX_PATH - 1 characters is cut to 259.
    CopyTextCut(entry.szExeFile, process.exeFile);
}

void FillModuleEntry(const ToolhelpModule& module, MODULEENTRY32W& entry)
{
    const DWORD statedSize = entry.dwSize;
    entry = MODULEENTRY32W{};
    entry.dwSize = statedSize;
    // The module id is always 1 and the usage counts 0xFFFF, as on the real system.
    entry.th32ModuleID = 1;
    entry.th32ProcessID = module.processId;
    entry.GlblcntUsage = 0xFFFF;
    entry.ProccntUsage = 0xFFFF;
    entry.hModule = module.module;
    entry.modBaseAddr = module.baseAddress;
    entry.modBaseSize = module.baseSize;
    CopyTextCut(entry.szModule, module.name);
    CopyTextCut(entry.szExePath, module.path);
}

}  // namespace sys
