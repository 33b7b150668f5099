// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the window replays processes.txt and services.txt: the word "emulation"
// anywhere in its arguments, exactly as written (so also inside a longer word). The
// program's own path does not count: a folder that happens to carry the word must not
// turn the live listing into a replay.
#pragma once

#include <string>
#include <vector>

bool EmulationRequested(const std::vector<std::wstring>& arguments);
