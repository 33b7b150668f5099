// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux handle table: a handle that was closed stays closed, even when a new
// object is made in the very memory the closed one had.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>

#include "platform/linux/LinuxHandles.h"

namespace {

// A token whose objects are all made in one piece of storage, as an allocator does
// when it hands the memory of an object just freed to the next one of its size.
class CSameSlotToken : public sys::CTokenHandle {
public:
    using CTokenHandle::CTokenHandle;

    static void* operator new(std::size_t size)
    {
        if (size > sizeof(s_slot)) {
            throw std::bad_alloc();
        }
        return s_slot;
    }
    static void operator delete(void*) {}

private:
    alignas(std::max_align_t) static inline unsigned char s_slot[256];
};

TEST(LinuxHandles, AClosedHandleFailsWhenANewObjectLandsWhereItsObjectWas)
{
    sys::CLinuxHandles table;
    HANDLE old = table.Add(std::unique_ptr<sys::CLinuxHandle>(new CSameSlotToken(1000)));
    const sys::CTokenHandle* oldObject = table.Find<sys::CTokenHandle>(old, sys::CLinuxHandle::Kind::Token);
    ASSERT_NE(oldObject, nullptr);
    ASSERT_TRUE(table.Close(old));

    // New objects until one is where the closed one was (here the first one is).
    HANDLE fresh = nullptr;
    for (int i = 0; i < 16; ++i) {
        fresh = table.Add(std::unique_ptr<sys::CLinuxHandle>(new CSameSlotToken(2000)));
        if (table.Find<sys::CTokenHandle>(fresh, sys::CLinuxHandle::Kind::Token) == oldObject) {
            break;
        }
        ASSERT_TRUE(table.Close(fresh));
    }
    ASSERT_EQ(table.Find<sys::CTokenHandle>(fresh, sys::CLinuxHandle::Kind::Token), oldObject);
    EXPECT_EQ(table.Find<sys::CTokenHandle>(fresh, sys::CLinuxHandle::Kind::Token)->userId, 2000u);

    EXPECT_NE(fresh, old);
    EXPECT_EQ(table.Find<sys::CTokenHandle>(old, sys::CLinuxHandle::Kind::Token), nullptr);
    EXPECT_FALSE(table.Close(old));
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_TRUE(table.Close(fresh));
    EXPECT_EQ(table.Count(), 0u);
}

}  // namespace
