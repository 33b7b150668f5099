// SPDX-License-Identifier: GPL-2.0-or-later
// Which modules of a process a listing shows: Hide Windows leaves out those under the
// system's directory, Hide Own those in the process's own directory.
#pragma once

#include <string_view>

#include "report/ListOptions.h"

class CModuleFilter {
public:
    // Both texts must outlive the filter.
    CModuleFilter(const ListOptions& options, std::wstring_view systemDirectory, std::wstring_view processName);

    bool Listed(std::wstring_view modulePath) const;

private:
    bool m_hideWindows;
    bool m_hideOwn;
    std::wstring_view m_systemDirectory;
    std::wstring_view m_ownDirectory;
};
