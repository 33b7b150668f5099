// The real system on Linux. Each family of calls has its section; the work is done
// by the family's own files in this folder.
#pragma once

#include "platform/System.h"

namespace sys {

class CLinuxSystem : public CSystem {
public:
    CLinuxSystem();
    ~CLinuxSystem() override;

    // --- core: libraries, errors, the program and its user, text ---

    // --- processes ---

    // --- version resources ---

    // --- services and drivers ---

    // --- COM and the firewall ---
};

// The Linux system, made on first use; the programs install it at start.
CLinuxSystem& NativeSystem();

}  // namespace sys
