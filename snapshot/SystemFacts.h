// SPDX-License-Identifier: GPL-2.0-or-later
// The system a snapshot was taken on, as that system names itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Windows: what GetVersionEx answers.
struct WindowsVersion {
    std::uint32_t platformId = 0;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;

    bool operator==(const WindowsVersion&) const = default;
};

// A Unix-like system: the kernel as uname names it, the distribution as os-release
// does.
struct KernelRelease {
    std::wstring system;        // "Linux"
    std::wstring release;       // "6.1.0-28-amd64"
    std::wstring distribution;  // os-release's PRETTY_NAME, e.g. "Debian GNU/Linux 12 (bookworm)"; empty when unknown

    bool operator==(const KernelRelease&) const = default;
};

// At most one of the two is set; neither when the version could not be read.
struct SystemFacts {
    std::optional<WindowsVersion> windows;
    std::optional<KernelRelease> kernel;

    // Windows from NT 5.1 on has a firewall to ask.
    bool IsWindowsNtAtLeast(std::uint32_t major, std::uint32_t minor) const
    {
        return windows && windows->platformId == 2 &&
               (windows->major > major || (windows->major == major && windows->minor >= minor));
    }
};
