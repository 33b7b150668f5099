// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/qt/AppIcon.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

#include <gtest/gtest.h>

namespace {

// A missing or unlinked resource leaves the window with no icon at all.
TEST(AppIconTest, OffersEverySizeOfTheInstalledIcon)
{
    const QList<QSize> sizes = KestroveIcon().availableSizes();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    }
}

// The shield and its "K" where the drawing puts them, not some other image.
TEST(AppIconTest, ShowsTheRedShieldWithAWhiteK)
{
    const QImage image = KestroveIcon().pixmap(QSize(256, 256)).toImage();
    ASSERT_EQ(image.size(), QSize(256, 256));
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);                          // outside the shield
    EXPECT_EQ(image.pixelColor(128, 40), QColor(0xC0, 0x10, 0x10));        // shield, above the K
    EXPECT_EQ(image.pixelColor(92, 128), QColor(Qt::white));               // the K's upright
    EXPECT_EQ(image.pixelColor(200, 128), QColor(0xC0, 0x10, 0x10));       // shield, right of the K
}

}  // namespace
