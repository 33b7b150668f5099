// SPDX-License-Identifier: GPL-2.0-or-later
// The application object of the window program: it runs the main window modally, and
// the program ends when the window closes.
#pragma once

#include <string>
#include <vector>

class SnapshotSource;

class CKestroveTestApp {
public:
    // live: the system's own source; arguments: the program's, without its own path.
    CKestroveTestApp(SnapshotSource& live, std::vector<std::wstring> arguments)
        : m_live(live), m_arguments(std::move(arguments))
    {
    }

    // Shows the main window and waits until it closes. Returns false: nothing follows
    // in the program but its end.
    bool InitInstance();

private:
    SnapshotSource& m_live;
    std::vector<std::wstring> m_arguments;
};
