#include "platform/fake/FakeSystem.h"

namespace sys {

CFakeSystem::CFakeSystem() = default;

CFakeSystem::~CFakeSystem() = default;

}  // namespace sys
