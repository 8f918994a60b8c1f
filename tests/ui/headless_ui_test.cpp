#include <gtest/gtest.h>

#include "ui/headless_ui.h"

TEST(ProgressPercent, ShiftsLargeValuesBeforeDividing) {
    EXPECT_EQ(ProgressPercent(4000000, 1000000), 25);
    EXPECT_EQ(ProgressPercent(4000000, 2000000), 49);
    EXPECT_EQ(ProgressPercent(0, 10), 0);
    EXPECT_EQ(ProgressPercent(10, 11), 100);
    EXPECT_EQ(ProgressPercent(200, 50), 25);
}
