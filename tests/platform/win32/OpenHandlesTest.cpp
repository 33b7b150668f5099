// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "tests/platform/win32/OpenHandles.h"

namespace {

// The leak checks rest on this count: it must see one handle more, and one less.
TEST(OpenHandles, TheCountSeesAHandleOpenAndClose)
{
    const DWORD before = OpenHandleCount();
    ASSERT_GT(before, 0u);
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(OpenHandleCount(), before + 1);
    ::CloseHandle(event);
    EXPECT_EQ(OpenHandleCount(), before);
}

}  // namespace
