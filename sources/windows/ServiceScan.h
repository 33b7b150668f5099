// SPDX-License-Identifier: GPL-2.0-or-later
// The installed services and drivers that are not stopped, with the processes that
// host them.
#pragma once

#include "snapshot/ServiceEntry.h"

// Appends one entry per Win32 service, kernel driver and file-system driver that is
// not stopped, in the order the service manager returns them. Without access to the
// service manager the list is left as it was.
void ScanServices(ServiceList& list);
