// The real system on Linux. Each family of calls has its section; the work is done
// by the family's own files in this folder.
#pragma once

#include "platform/System.h"
#include "platform/linux/LinuxVersions.h"

namespace sys {

class CLinuxSystem : public CSystem {
public:
    CLinuxSystem();
    ~CLinuxSystem() override;

    // --- core: libraries, errors, the program and its user, text ---

    // --- processes ---

    // --- version resources ---
    // Files parsed for their version resource rather than answered from the cache.
    std::size_t VersionParseCount() { return m_versions.ParseCount(); }

protected:
    DWORD LoadVersionResource(LPCWSTR fileName, std::vector<std::uint8_t>& resource) override
    {
        return m_versions.Load(fileName, resource);
    }

private:
    CLinuxVersions m_versions;

public:

    // --- services and drivers ---

    // --- COM and the firewall ---
};

// The Linux system, made on first use; the programs install it at start.
CLinuxSystem& NativeSystem();

}  // namespace sys
