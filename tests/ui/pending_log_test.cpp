#include "ui/pending_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lines gather with their breaks and come out whole and in order, across the buffer's
// growth; what passes the capacity waits for the next batch, and a line larger than the
// capacity is refused even when nothing waits.
TEST(PendingLog, GathersLinesUpToTheCapacityAndGivesThemOutInOrder) {
    PendingLog log;
    EXPECT_TRUE(log.empty());
    EXPECT_STREQ(log.take(0), "");
    const std::string line(1021, 'x');  // 1024 bytes with a digit and the break
    std::string expected;
    int added = 0;
    while (log.add((line + std::to_string(added % 10)).c_str())) {
        expected += line + std::to_string(added % 10) + "\r\n";
        added++;
    }
    EXPECT_EQ(added, static_cast<int>(PendingLog::kCapacity / 1024));
    EXPECT_FALSE(log.empty());
    EXPECT_TRUE(std::string(log.take(0)) == expected);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(log.add("next"));
    EXPECT_STREQ(log.take(0), "next\r\n");

    const std::string huge(PendingLog::kCapacity - 1, 'y');
    EXPECT_FALSE(log.add(huge.c_str()));
    EXPECT_TRUE(log.add(std::string(PendingLog::kCapacity - 2, 'z').c_str()));  // just fits
    EXPECT_EQ(std::string(log.take(0)).size(), PendingLog::kCapacity);
}

// Lines are due only while the window shows, kDelay after the last batch went in (the
// millisecond counter wraps), and never when none wait.
TEST(PendingLog, LinesAreDueOnlyWhenShownAndAfterTheDelay) {
    struct Case {
        uint32_t taken, now;
        bool visible, due;
    };
    const Case kCases[] = {
        {1000, 1000 + PendingLog::kDelay - 1, true, false},
        {1000, 1000 + PendingLog::kDelay, true, true},
        {1000, 1000 + 100000, false, false},
        {0xFFFFFFF0u, 0xFFFFFFF0u + PendingLog::kDelay, true, true},  // wrapped
        {0xFFFFFFF0u, 5, true, false},
    };
    for (const Case& c : kCases) {
        PendingLog log;
        log.add("a");
        log.take(c.taken);
        EXPECT_FALSE(log.due(c.now, c.visible));  // nothing waits
        log.add("b");
        EXPECT_EQ(log.due(c.now, c.visible), c.due) << c.taken << " " << c.now;
    }
}

}  // namespace
