// SPDX-License-Identifier: GPL-2.0-or-later
// A library that the module tests' child loads with dlopen.
extern "C" int KestroveTestPlugin()
{
    return 42;
}
