// SPDX-License-Identifier: GPL-2.0-or-later
// Short (8.3) paths in names and command lines, shown in their long form.
#pragma once

#include <string>

class SnapshotSource;

// Appends text to out with a short path at its start replaced by the path's long
// form, when the text holds a "~" and the source's system knows the long form. A
// path in double quotes stays quoted; what follows it is kept.
void ExpandShortPaths(std::wstring& out, std::wstring text, SnapshotSource& source);
