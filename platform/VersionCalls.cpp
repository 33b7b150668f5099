// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/VersionCalls.h"

#include "platform/System.h"
#include "formats/VersionBlock.h"

namespace sys {

// Gives the version calls a default built on LoadVersionResource. Each call loads the file's raw
// resource anew and measures or lays out the data buffer through the VersionBlock helpers. A
// failure sets the last error through Current() and returns 0 or FALSE. The default
// LoadVersionResource finds nothing, so the calls succeed only in a class that overrides it.
// GetFileVersionInfoSizeW writes 0 to handle, if given, before anything can fail, and its nonzero
// result is VersionDataSize of the resource.
DWORD CVersionCalls::GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle)
{
    if (handle != nullptr) {
        *handle = 0;
    }
    if (fileName == nullptr) {
        Current().SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<std::uint8_t> resource;
    const DWORD error = LoadVersionResource(fileName, resource);
    if (error != ERROR_SUCCESS) {
        Current().SetLastError(error);
        return 0;
    }
    const std::size_t size = VersionDataSize(resource);
    // An empty layout is reported as missing data, since a result of 0 already means failure.
    if (size == 0) {
        Current().SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(size);
}

// The handle argument is not used.
BOOL CVersionCalls::GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data)
{
    if (fileName == nullptr || data == nullptr) {
        Current().SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::uint8_t> resource;
    const DWORD error = LoadVersionResource(fileName, resource);
    if (error != ERROR_SUCCESS) {
        Current().SetLastError(error);
        return FALSE;
    }
    const std::size_t needed = VersionDataSize(resource);
    if (needed == 0) {
        Current().SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    // The file may have changed since the size was asked for.
    if (!WriteVersionData(resource, data, size)) {
        Current().SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

BOOL CVersionCalls::VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length)
{
    // A null subBlock fails without setting the last error.
    if (subBlock == nullptr) {
        return FALSE;
    }
    return QueryVersionData(block, subBlock, value, length) ? TRUE : FALSE;
}

DWORD CVersionCalls::LoadVersionResource(LPCWSTR, std::vector<std::uint8_t>& resource)
{
    resource.clear();
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

// The free functions forward to Current(), so the CVersionCalls in force answers them, overrides
// included.
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle)
{
    return Current().GetFileVersionInfoSizeW(fileName, handle);
}
BOOL WINAPI GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data)
{
    return Current().GetFileVersionInfoW(fileName, handle, size, data);
}
BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length)
{
    return Current().VerQueryValueW(block, subBlock, value, length);
}

// A value outside the enumeration falls through the switch and is reported as a read fault.
DWORD VersionCallError(PeLookup lookup)
{
    switch (lookup) {
    case PeLookup::Found: return ERROR_SUCCESS;
    case PeLookup::NotPe: return ERROR_BAD_EXE_FORMAT;
    case PeLookup::NoResources: return ERROR_RESOURCE_DATA_NOT_FOUND;
    case PeLookup::NoVersionResource: return ERROR_RESOURCE_TYPE_NOT_FOUND;
    case PeLookup::ReadFault: return ERROR_READ_FAULT;
    }
    return ERROR_READ_FAULT;
}

}  // namespace sys
