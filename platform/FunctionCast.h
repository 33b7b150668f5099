// SPDX-License-Identifier: GPL-2.0-or-later
// Converts the address GetProcAddress hands out to the function's real type, and
// back. The detour through void(*)() is the one conversion compilers accept without
// a warning about incompatible function types.
#pragma once

#include "platform/Types.h"

namespace sys {

template <typename F>
F FunctionCast(FARPROC address)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(address));
}

template <typename F>
FARPROC ToFarProc(F* function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace sys
