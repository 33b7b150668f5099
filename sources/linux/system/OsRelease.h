// SPDX-License-Identifier: GPL-2.0-or-later
// The system as Linux names itself: the kernel as uname names it, the distribution as
// os-release does.
#pragma once

#include <string>
#include <string_view>

#include "snapshot/SystemFacts.h"

namespace sys {

// PRETTY_NAME of an os-release text ("KEY=value" lines; a value may be quoted with " or
// ', and within double quotes a backslash escapes $, ", ` and \). Empty when the text
// has none.
std::string PrettyName(std::string_view osRelease);

// The kernel (uname) and the distribution from the os-release file at path; an empty
// path reads /etc/os-release, else /usr/lib/os-release. A distribution that cannot be
// read is left empty.
KernelRelease ReadKernelRelease(const std::string& osReleasePath);

}  // namespace sys
