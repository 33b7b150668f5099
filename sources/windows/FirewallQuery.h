// SPDX-License-Identifier: GPL-2.0-or-later
// Whether Windows Firewall is on for the profile in force.
#pragma once

#include <ostream>

#include "platform/Types.h"

// 1 when the firewall of the current profile is on, 0 when it is off, -1 when the
// state could not be obtained. A failure to create the manager or to read its policy
// or profile is told on the messages stream with its failure code. failure, when
// given, receives the code of the call that failed (S_OK unless the result is -1).
int QueryFirewallState(std::ostream& messages, HRESULT* failure = nullptr);
