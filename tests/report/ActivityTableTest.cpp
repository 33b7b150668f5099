// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/ActivityTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A time as its two 32-bit halves, low half first, as Windows keeps it.
struct Time {
    std::uint32_t low = 0;
    std::uint32_t high = 0;

    std::uint64_t Ticks() const { return (static_cast<std::uint64_t>(high) << 32) | low; }
};

std::uint32_t Low(std::uint64_t ticks) { return static_cast<std::uint32_t>(ticks); }
std::uint32_t High(std::uint64_t ticks) { return static_cast<std::uint32_t>(ticks >> 32); }

struct Process {
    std::uint32_t id;
    Time user;
    Time kernel;
    Time created = {0x5000, 0x01D0};
};

// Runs one listing over the processes with the option as given; returns the ids shown.
std::vector<std::uint32_t> Listing(ActivityTable& table, bool activity, const std::vector<Process>& processes)
{
    table.BeginActivityPass(activity);
    std::vector<std::uint32_t> shown;
    for (const auto& p : processes) {
        ProcessFacts process;
        process.id = p.id;
        process.userTime = p.user.Ticks();
        process.kernelTime = p.kernel.Ticks();
        process.creationTime = p.created.Ticks();
        if (table.CheckActivity(activity, process)) {
            shown.push_back(p.id);
        }
    }
    table.EndActivityPass(activity);
    return shown;
}

using Ids = std::vector<std::uint32_t>;

TEST(ActivityTable, FirstListingWithActivityOnShowsAndStoresEveryProcess)
{
    ActivityTable table;
    EXPECT_EQ(Listing(table, true, {{4, {1, 0}, {2, 0}}, {8, {0, 0}, {0, 0}}}), (Ids{4, 8}));
    ASSERT_NE(table.Find(4), nullptr);
    EXPECT_EQ(Low(table.Find(4)->userTime), 1u);
    EXPECT_EQ(Low(table.Find(4)->kernelTime), 2u);
    EXPECT_TRUE(table.Find(4)->seen);
    EXPECT_EQ(table.Size(), 2u);
}

TEST(ActivityTable, SecondListingShowsOnlyBusyAndNewProcessesAndForgetsEndedOnes)
{
    ActivityTable table;
    Listing(table, true, {{4, {1, 0}, {2, 0}}, {8, {5, 0}, {6, 0}}, {12, {7, 0}, {7, 0}}, {16, {1, 1}, {1, 1}}});
    const Ids shown = Listing(table, true,
                              {
                                  {4, {1, 0}, {2, 0}},   // idle: same times
                                  {8, {5, 0}, {6, 1}},   // only the kernel time's high half moved
                                  {16, {1, 2}, {1, 1}},  // only the user time's high half moved
                                  {20, {0, 0}, {0, 0}},  // new
                              });  // 12 ended
    EXPECT_EQ(shown, (Ids{8, 16, 20}));
    EXPECT_EQ(table.Find(12), nullptr);
    ASSERT_NE(table.Find(8), nullptr);
    EXPECT_EQ(High(table.Find(8)->kernelTime), 1u);  // the new times are kept
    EXPECT_NE(table.Find(4), nullptr);                         // skipped but still known
    EXPECT_EQ(table.Size(), 4u);

    // The idle process stays hidden while it stays idle.
    EXPECT_EQ(Listing(table, true, {{4, {1, 0}, {2, 0}}, {8, {5, 0}, {6, 1}}}), Ids{});
}

TEST(ActivityTable, ProcessWithoutCreationTimeIsAlwaysShownAndNeverStored)
{
    const Time none[] = {{0, 0}, {0, 7}, {7, 0}};  // either half zero counts as unknown
    for (const Time& created : none) {
        ActivityTable table;
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(Listing(table, true, {{3, {1, 0}, {1, 0}, created}}), Ids{3});
            EXPECT_EQ(table.Size(), 0u);
        }
    }
}

TEST(ActivityTable, ProcessLeftOutByAHideFilterLosesItsEntry)
{
    ActivityTable table;
    Listing(table, true, {{4, {1, 0}, {1, 0}}, {8, {1, 0}, {1, 0}}});
    // Process 8 is skipped before the activity check, so it is never met.
    Listing(table, true, {{4, {2, 0}, {1, 0}}});
    EXPECT_EQ(table.Find(8), nullptr);
    // Coming back it counts as new and shows even though its times did not change.
    EXPECT_EQ(Listing(table, true, {{8, {1, 0}, {1, 0}}}), Ids{8});
}

TEST(ActivityTable, ListingWithActivityOffEmptiesAndRefillsTheTable)
{
    ActivityTable table;
    Listing(table, true, {{4, {1, 0}, {1, 0}}, {8, {1, 0}, {1, 0}}});
    // With the option off every process shows and is stored, even one without a
    // creation time; processes not met are gone.
    EXPECT_EQ(Listing(table, false, {{8, {3, 0}, {3, 0}}, {9, {1, 0}, {1, 0}, {0, 0}}}), (Ids{8, 9}));
    EXPECT_EQ(table.Find(4), nullptr);
    ASSERT_NE(table.Find(8), nullptr);
    EXPECT_EQ(Low(table.Find(8)->userTime), 3u);
    EXPECT_EQ(table.Size(), 2u);
    // The next listing with the option on compares with the times stored then.
    EXPECT_EQ(Listing(table, true, {{8, {3, 0}, {3, 0}}, {4, {1, 0}, {1, 0}}}), Ids{4});
}

TEST(ActivityTable, ListingWithoutProcessesKeepsTheOldTimes)
{
    // A services-only listing begins a pass but never checks or ends it.
    ActivityTable table;
    Listing(table, true, {{4, {1, 0}, {1, 0}}});
    table.BeginActivityPass(true);
    ASSERT_NE(table.Find(4), nullptr);
    EXPECT_FALSE(table.Find(4)->seen);
    EXPECT_EQ(Listing(table, true, {{4, {1, 0}, {1, 0}}}), Ids{});
    EXPECT_NE(table.Find(4), nullptr);
}

}  // namespace
