#include "platform/VersionCalls.h"

#include "platform/System.h"

namespace sys {

DWORD CVersionCalls::GetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle)
{
    if (handle != nullptr) {
        *handle = 0;
    }
    Current().SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

BOOL CVersionCalls::GetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID)
{
    Current().SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

BOOL CVersionCalls::VerQueryValueW(LPCVOID, LPCWSTR, LPVOID*, PUINT)
{
    return FALSE;
}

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

}  // namespace sys
