// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/DialogUnits.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

#include "ui/ControlIds.h"
#include "ui/DialogTemplate.h"

namespace {

TEST(DialogUnits, BaseUnitIsTheRoundedAverageLetterWidth)
{
    const std::pair<int, int> cases[] = {{312, 6}, {337, 6}, {338, 7}, {0, 0}, {26, 1}};
    for (const auto& [width, base] : cases) {
        EXPECT_EQ(DialogBaseUnits::FromFontMetrics(width, 13).x, base) << width;
    }
    EXPECT_EQ(DialogBaseUnits::FromFontMetrics(312, 13).y, 13);
}

TEST(DialogUnits, TemplateRectanglesMapByTheirEdges)
{
    const DialogBaseUnits units{6, 13};
    EXPECT_EQ(units.ToPixelsX(412), 618);
    EXPECT_EQ(units.ToPixelsY(231), 375);  // 375.375
    EXPECT_EQ(units.ToPixelsY(3), 5);      // 4.875 rounds up
    EXPECT_EQ(units.ToPixelsY(1), 2);      // 1.625
    // Two controls that touch in dialog units touch in pixels too.
    const DialogRect upper = units.ToPixels(336, 6, 66, 11);
    const DialogRect lower = units.ToPixels(336, 17, 66, 10);
    EXPECT_EQ(upper.top + upper.height, lower.top);
    EXPECT_EQ(units.ToPixels(336, 84, 66, 10), (DialogRect{504, 137, 99, 16}));
}

TEST(DialogTemplate, MainDialogHoldsEveryControlOnceInsideItsClientArea)
{
    const DialogTemplate& dialog = MainDialogTemplate();
    EXPECT_EQ(dialog.width, 412);
    EXPECT_EQ(dialog.height, 231);
    std::set<int> ids;
    for (const DialogItem& item : dialog.items) {
        if (item.id != ControlId::Static) {
            EXPECT_TRUE(ids.insert(item.id).second) << item.id;
        }
        EXPECT_LE(item.x + item.width, dialog.width) << item.id;
        // The mode box's height is its open list's, which may reach past the bottom.
        if (item.kind != ControlKind::DropDownList) {
            EXPECT_LE(item.y + item.height, dialog.height) << item.id;
        }
    }
    EXPECT_EQ(ids.size(), 21u);
    // The mark-up group starts at BBCode and runs to the next group start.
    std::vector<int> group;
    bool inGroup = false;
    for (const DialogItem& item : dialog.items) {
        if (item.group) {
            inGroup = item.id == ControlId::BBCode;
        }
        if (inGroup) {
            group.push_back(item.id);
        }
    }
    EXPECT_EQ(group, std::vector<int>(std::begin(kMarkupGroup), std::end(kMarkupGroup)));
}

}  // namespace
