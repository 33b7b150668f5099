// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/ResizeLayout.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/ui/FakeDialogControls.h"
#include "ui/ControlIds.h"

namespace {

using I = ControlId;

// The main dialog's children at a 6 x 13 base unit, plus ids the rule leaves alone.
void AddChildren(CFakeDialogControls& controls)
{
    // Each rectangle is {left, top, width, height}: the widening test below keeps Report's left at
    // 9 and takes its width from 486 to 526. The entries for 0, 3 and 999 are ids that the class
    // test maps to None, so the movement test also covers rectangles that must stay unchanged.
    const std::pair<int, DialogRect> children[] = {
        {I::UsePsapi, {504, 10, 99, 16}},     {I::UseToolhelp, {504, 29, 99, 17}},
        {I::ListProcesses, {18, 351, 90, 23}}, {I::CopyAll, {378, 351, 117, 23}},
        {I::Exit, {540, 351, 75, 23}},         {I::Static, {504, 49, 108, 13}},
        {I::ProcessCount, {504, 68, 108, 23}}, {I::ShowPid, {504, 137, 99, 16}},
        {I::Report, {9, 10, 486, 331}},        {I::ListMode, {504, 98, 108, 21}},
        {I::Html, {117, 351, 54, 16}},         {I::HideOwn, {504, 332, 70, 16}},
        {0, {1, 2, 3, 4}},                     {3, {5, 6, 7, 8}},
        {999, {9, 10, 11, 12}},                {I::Cancel, {0, 0, 10, 10}},
    };
    // The order of AddChild calls does not matter to the checks, because Rects keys its snapshot
    // by id.
    for (const auto& [id, rect] : children) {
        controls.AddChild(id, rect);
    }
}

// The snapshot is keyed by id, so two snapshots compare equal with == only when the same ids have
// equal rectangles, whatever order the fake lists its children in.
std::map<int, DialogRect> Rects(const CFakeDialogControls& controls)
{
    std::map<int, DialogRect> rects;
    for (const int id : controls.ChildIds()) {
        rects[id] = controls.ChildRect(id);
    }
    return rects;
}

TEST(ResizeLayout, ClassesFollowTheControlIds)
{
    // Ids 500 and 999 map to None while 1000000 maps to Right, so an id missing from the named
    // list is not always left alone; the table pins each of these boundaries.
    const std::pair<int, ResizeClass> cases[] = {
        {0, ResizeClass::None},           {3, ResizeClass::None},
        {500, ResizeClass::None},         {999, ResizeClass::None},
        {1, ResizeClass::RightAndDown},   {2, ResizeClass::RightAndDown},
        {I::CopyAll, ResizeClass::RightAndDown}, {I::BBCode, ResizeClass::RightAndDown},
        {I::Html, ResizeClass::RightAndDown},    {I::TikiWiki, ResizeClass::RightAndDown},
        {I::Plain, ResizeClass::RightAndDown},   {I::Report, ResizeClass::Stretch},
        {I::ListProcesses, ResizeClass::Down},   {I::Static, ResizeClass::Right},
        {I::UsePsapi, ResizeClass::Right},       {I::UseToolhelp, ResizeClass::Right},
        {I::ProcessCount, ResizeClass::Right},   {I::ShowPid, ResizeClass::Right},
        {I::VersionInfo, ResizeClass::Right},    {I::ShowParentPid, ResizeClass::Right},
        {I::ShowCommand, ResizeClass::Right},    {I::Activity, ResizeClass::Right},
        {I::HideSystem, ResizeClass::Right},     {I::HideUser, ResizeClass::Right},
        {I::HideWindows, ResizeClass::Right},    {I::HideOwn, ResizeClass::Right},
        {I::ListMode, ResizeClass::Right},       {1000000, ResizeClass::Right},
    };
    // Streaming the id names the failing entry, because the expectation sits in a loop.
    for (const auto& [id, resizeClass] : cases) {
        EXPECT_EQ(ResizeClassOf(id), resizeClass) << id;
    }
}

TEST(ResizeLayout, FirstNotificationOnlyRecordsTheRectangle)
{
    CFakeDialogControls controls;
    AddChildren(controls);
    const auto before = Rects(controls);
    CResizeLayout layout;
    // With no earlier rectangle there is no change of size to apply, so this call only stores
    // {100, 80, 626, 402}.
    layout.OnSize(SizeType::Restored, {100, 80, 626, 402}, controls);
    EXPECT_EQ(Rects(controls), before);
    EXPECT_EQ(layout.PreviousRect(), (DialogRect{100, 80, 626, 402}));
}

TEST(ResizeLayout, MovesEachClassByTheChangeOfOuterSize)
{
    struct Case {
        int dx, dy;
    };
    // +40 wide, +30 tall, both, and shrinking; the window's position does not count.
    const Case cases[] = {{40, 0}, {0, 30}, {40, 30}, {-25, -12}};
    // Each case starts from a fresh fake and a fresh layout, so no case inherits moved rectangles
    // or a stored rectangle from the one before.
    for (const auto& c : cases) {
        CFakeDialogControls controls;
        AddChildren(controls);
        CResizeLayout layout;
        layout.OnSize(SizeType::Restored, {100, 80, 626, 402}, controls);
        const auto before = Rects(controls);
        // Clearing here drops the first call's log entries, so the checks below see only the moves
        // made by the second notification.
        controls.ClearLog();
        // The origin moves from (100, 80) to (90, 70) while the size changes by (dx, dy); for {40,
        // 30} that is 626 to 666 and 402 to 432. Only the deltas 40 and 30 may show up in the
        // children.
        layout.OnSize(SizeType::Restored, {90, 70, 626 + c.dx, 402 + c.dy}, controls);
        const auto after = Rects(controls);
        for (const auto& [id, old] : before) {
            DialogRect expected = old;
            // The expected rectangle comes from the same ResizeClassOf under test. This checks
            // that each class moves as the class says, while the test above pins which id has
            // which class.
            switch (ResizeClassOf(id)) {
            case ResizeClass::Stretch:
                expected.width += c.dx;
                expected.height += c.dy;
                break;
            case ResizeClass::RightAndDown:
                expected.left += c.dx;
                expected.top += c.dy;
                break;
            case ResizeClass::Down:
                expected.top += c.dy;
                break;
            case ResizeClass::Right:
                expected.left += c.dx;
                break;
            case ResizeClass::None:
                break;
            }
            // at() throws if the layout dropped a child, so a missing id fails the test instead of
            // comparing against a default rectangle.
            EXPECT_EQ(after.at(id), expected) << "id " << id << " dx " << c.dx << " dy " << c.dy;
        }
        // Drawing is held back for all the moves.
        const auto& log = controls.LogEntries();
        // At least the suspend and resume entries must exist. Each entry between them must carry
        // the " suspended" marker, showing the move happened while drawing was held back.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.front(), L"suspend");
        EXPECT_EQ(log.back(), L"resume");
        for (std::size_t i = 1; i + 1 < log.size(); ++i) {
            EXPECT_NE(log[i].find(L" suspended"), std::wstring::npos) << log[i];
        }
    }
}

TEST(ResizeLayout, WideningByFortyPixelsMovesTheRightColumnOnly)
{
    CFakeDialogControls controls;
    AddChildren(controls);
    CResizeLayout layout;
    // Origin {0, 0} keeps the numbers plain: 626 to 666 gives dx = 40, so Report's width goes 486
    // to 526, UsePsapi's left 504 to 544, Exit's 540 to 580, CopyAll's 378 to 418 and Html's 117
    // to 157.
    layout.OnSize(SizeType::Restored, {0, 0, 626, 402}, controls);
    layout.OnSize(SizeType::Restored, {0, 0, 666, 402}, controls);
    EXPECT_EQ(controls.ChildRect(I::Report), (DialogRect{9, 10, 526, 331}));
    EXPECT_EQ(controls.ChildRect(I::UsePsapi), (DialogRect{544, 10, 99, 16}));
    EXPECT_EQ(controls.ChildRect(I::Exit), (DialogRect{580, 351, 75, 23}));
    EXPECT_EQ(controls.ChildRect(I::CopyAll), (DialogRect{418, 351, 117, 23}));
    EXPECT_EQ(controls.ChildRect(I::Html), (DialogRect{157, 351, 54, 16}));
    // ListProcesses is Down-only, so a purely horizontal change leaves it where it was.
    EXPECT_EQ(controls.ChildRect(I::ListProcesses), (DialogRect{18, 351, 90, 23}));
    // The delta is taken against the last notification (666 x 402), not the first. Only dy = 30
    // applies: Report's height goes 331 to 361, ListProcesses' top 351 to 381, and UsePsapi keeps
    // its left of 544.
    layout.OnSize(SizeType::Restored, {0, 0, 666, 432}, controls);
    EXPECT_EQ(controls.ChildRect(I::Report), (DialogRect{9, 10, 526, 361}));
    EXPECT_EQ(controls.ChildRect(I::ListProcesses), (DialogRect{18, 381, 90, 23}));
    EXPECT_EQ(controls.ChildRect(I::Exit), (DialogRect{580, 381, 75, 23}));
    EXPECT_EQ(controls.ChildRect(I::UsePsapi), (DialogRect{544, 10, 99, 16}));
    EXPECT_EQ(controls.ChildRect(I::HideOwn), (DialogRect{544, 332, 70, 16}));
}

TEST(ResizeLayout, MinimiseIsIgnoredAndRestoreMovesNothing)
{
    CFakeDialogControls controls;
    AddChildren(controls);
    CResizeLayout layout;
    layout.OnSize(SizeType::Restored, {100, 80, 626, 402}, controls);
    layout.OnSize(SizeType::Restored, {100, 80, 700, 450}, controls);
    const auto before = Rects(controls);
    // The minimised window's rectangle is the small one far off screen.
    layout.OnSize(SizeType::Minimized, {-32000, -32000, 160, 28}, controls);
    EXPECT_EQ(Rects(controls), before);
    EXPECT_EQ(layout.PreviousRect(), (DialogRect{100, 80, 700, 450}));
    // Restoring to the size stored before minimising gives a zero delta, so nothing moves.
    layout.OnSize(SizeType::Restored, {100, 80, 700, 450}, controls);
    EXPECT_EQ(Rects(controls), before);
    // A minimised first notification records nothing either.
    CResizeLayout fresh;
    fresh.OnSize(SizeType::Minimized, {-32000, -32000, 160, 28}, controls);
    // A layout whose only notification was minimised still holds the default-constructed
    // rectangle.
    EXPECT_EQ(fresh.PreviousRect(), DialogRect{});
}

}  // namespace
