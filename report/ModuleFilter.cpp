// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ModuleFilter.h"

#include "text/AsciiCase.h"

namespace {

// The directory of a process: its name up to its last path separator. Windows names
// use backslashes, Linux names slashes; whichever comes last ends the directory.
std::wstring_view OwnDirectory(std::wstring_view name)
{
    const std::size_t separator = name.find_last_of(L"\\/");
    return separator == std::wstring_view::npos ? std::wstring_view{} : name.substr(0, separator);
}

}  // namespace

CModuleFilter::CModuleFilter(const ListOptions& options, std::wstring_view systemDirectory,
                             std::wstring_view processName)
    : m_hideWindows(options.hideWindows != 0),
      m_hideOwn(options.hideOwn != 0),
      m_systemDirectory(systemDirectory),
      m_ownDirectory(OwnDirectory(processName))
{
}

bool CModuleFilter::Listed(std::wstring_view modulePath) const
{
    // With no system directory known there is nothing to leave out.
    if (m_hideWindows && !m_systemDirectory.empty() && sys::StartsWithIgnoringAsciiCase(modulePath, m_systemDirectory)) {
        return false;
    }
    // An empty own directory is a prefix of every path.
    return !(m_hideOwn && sys::StartsWithIgnoringAsciiCase(modulePath, m_ownDirectory));
}
