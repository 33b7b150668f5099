// SPDX-License-Identifier: GPL-2.0-or-later
// Version resources of executable files, and the user's language.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/PeVersionResource.h"
#include "platform/Types.h"

namespace sys {

class CVersionCalls {
public:
    virtual ~CVersionCalls() = default;

    // The defaults serve any system that can find a file's raw version resource
    // (LoadVersionResource): they lay the data buffer out as VersionBlock.h describes
    // and answer queries from it. Only a buffer that GetFileVersionInfoW filled may be
    // passed to VerQueryValueW.
    virtual DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
    virtual BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
    virtual BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length);

protected:
    // The raw version resource of a file, as it is stored there. Returns ERROR_SUCCESS,
    // or the error the version calls report (the file is missing, not an executable,
    // has no version resource). The default has none.
    virtual DWORD LoadVersionResource(LPCWSTR fileName, std::vector<std::uint8_t>& resource);
};

// The error the version calls report for what a PE file's lookup found.
DWORD VersionCallError(PeLookup lookup);

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
BOOL WINAPI GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length);

}  // namespace sys
