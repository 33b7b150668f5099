// SPDX-License-Identifier: GPL-2.0-or-later
// How many handles this process has open, for tests that check that nothing leaks.
#pragma once

#include <windows.h>

// GetProcessHandleCount's answer. Wine's is a stub that always reports 0 (real
// Windows never does, a process always holds some handles); there every handle value
// is probed instead, which counts the same handles.
DWORD OpenHandleCount();
