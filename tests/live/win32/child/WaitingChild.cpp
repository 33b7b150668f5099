// SPDX-License-Identifier: GPL-2.0-or-later
// A child for the live tests on Windows: says that it runs, then waits until its
// standard input ends, so a test controls how long it lives.
#include <windows.h>

int main()
{
    DWORD count = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "running\n", 8, &count, nullptr);
    char buffer[64];
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    while (::ReadFile(input, buffer, sizeof(buffer), &count, nullptr) && count > 0) {
    }
    return 0;
}
