// Version resources of executable files, and the user's language.
#pragma once

#include "platform/Types.h"

namespace sys {

class CVersionCalls {
public:
    virtual ~CVersionCalls() = default;

    virtual DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
    virtual BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
    virtual BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length);
};

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
BOOL WINAPI GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length);

}  // namespace sys
