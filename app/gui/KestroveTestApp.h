// SPDX-License-Identifier: GPL-2.0-or-later
// The application object of the window program: it runs the main window modally, and
// the program ends when the window closes.
#pragma once

class CKestroveTestApp {
public:
    // Shows the main window and waits until it closes. Returns false: nothing follows
    // in the program but its end.
    bool InitInstance();
};
