// A scriptable double of the system, for tests. A test fills it, installs it with
// sys::CScopedSystem, and the code under test cannot tell it from a real system.
// Each family of calls has its section: its script (what the test sets) and its
// overrides.
#pragma once

#include "platform/System.h"

namespace sys {

class CFakeSystem : public CSystem {
public:
    CFakeSystem();
    ~CFakeSystem() override;

    // --- core: libraries, errors, the program and its user, text ---

    // --- processes ---

    // --- version resources ---

    // --- services and drivers ---

    // --- COM and the firewall ---
};

}  // namespace sys
