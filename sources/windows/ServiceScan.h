// SPDX-License-Identifier: GPL-2.0-or-later
// The installed services and drivers that are not stopped, with the processes that
// host them.
#pragma once

#include "snapshot/ServiceEntry.h"

// Appends one entry per Win32 service, kernel driver and file-system driver that is
// not stopped, in the order the service manager returns them, each with its state,
// its start type (Unknown where the service cannot be opened to read its
// configuration) and whether it is a driver. Without access to the service manager
// the list is left as it was.
//
//   state       running -> Running; start or continue pending -> Starting;
//               stop pending -> Stopping; pause pending, paused -> Paused;
//               anything else -> Unknown. Never Failed: Windows has no such state.
//   start type  automatic -> Automatic, on demand -> Manual, disabled -> Disabled,
//               boot -> Boot, system -> System; anything else -> Unknown.
void ScanServices(ServiceList& list);
