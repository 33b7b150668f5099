// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fake/FakeSystem.h"

namespace sys {

CFakeSystem::CFakeSystem() = default;

CFakeSystem::~CFakeSystem() = default;

}  // namespace sys
