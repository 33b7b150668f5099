// SPDX-License-Identifier: GPL-2.0-or-later
// A fake system in force for each test, and checks that everything the engine took
// from the system was given back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/Kestrove.h"
#include "platform/fake/FakeSystem.h"

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : m_scope(m_fake) {}

    sys::CFakeProcesses& Processes() { return m_fake.Processes(); }
    sys::CFakeCore& Core() { return m_fake.Core(); }

    // Every handle closed, every library freed, nothing closed or freed twice.
    void ExpectAllReleased()
    {
        EXPECT_EQ(Processes().OpenHandleCount(), 0u);
        EXPECT_EQ(Processes().BadCloseCount(), 0);
        EXPECT_EQ(Core().LoadedLibraryCount(), 0);
        EXPECT_EQ(Core().BadFreeCount(), 0);
    }

    sys::CFakeSystem m_fake;

private:
    sys::CScopedSystem m_scope;
};

inline std::wstring Text(const wchar_t (&buffer)[CKestrove::kTextCapacity])
{
    return std::wstring(CKestrove::TextOf(buffer));
}

inline FILETIME Time(DWORD low, DWORD high = 0)
{
    return FILETIME{low, high};
}

inline bool IsZero(const FILETIME& time)
{
    return time.dwLowDateTime == 0 && time.dwHighDateTime == 0;
}
