/*
 * Checks TimeRecord against DOS packed times and system times in both directions, and checks its
 * day-of-year, weekday and leap-year rules. The results depend on the test process's time zone.
 */
#include "base/time_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

TEST(TimeRecord, DosTimes) {
    TimeRecord t;
    t.setFromDosTime(0);
    EXPECT_EQ(t.year, 1980);
    EXPECT_EQ(t.month, 0);
    EXPECT_EQ(t.day, 0);
    // A zero DOS value gives 1980 with zero month and day, with no clamping to valid dates.
    EXPECT_EQ(t.hour + t.minute + t.second, 0);
    t = TimeRecord();
    t.year = 2024;
    t.month = 2;
    t.day = 29;
    t.hour = 23;
    t.minute = 59;
    t.second = 31;
    // The low five bits hold seconds halved, so 31 becomes 15.
    EXPECT_EQ(t.toDosTime() & 0x1F, 15u);
    TimeRecord back;
    back.setFromDosTime(t.toDosTime());
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.day, 29);
    // Halving drops the odd second: 31 comes back as 30.
    EXPECT_EQ(back.second, 30);
}

TEST(TimeRecord, SystemTimesRoundTripWithTheirFraction) {
    // 2024-03-01 12:34:56.1234567 UTC; the tests run with TZ=Europe/Prague.
    const uint64_t t = 133537652961234567ULL;
    TimeRecord r;
    r.setFromSystemTime(t);
    EXPECT_EQ(r.year, 2024);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.dayOfYear, 60);  // leap year
    EXPECT_EQ(r.weekday, 5);
    EXPECT_EQ(r.fraction, 1234567);
    uint64_t back;
    ASSERT_TRUE(r.toSystemTime(&back));
    EXPECT_EQ(back, t);

    TimeRecord common;
    common.setFromSystemTime(t - 366ULL * 86400 * 10000000);  // 2023-03-01
    // In a common year, 31 + 28 gives 59.
    EXPECT_EQ(common.dayOfYear, 59);
    EXPECT_TRUE(IsLeapYear(2000));
    // A century year is a leap year only when it divides by 400.
    EXPECT_FALSE(IsLeapYear(1900));
}
