// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's name, for the machine-readable reports.
#pragma once

#include <string>

// The host name (Linux) or the DNS host name of the computer (Windows); empty when it
// cannot be read.
std::wstring HostName();
