#include "tools/kivpack/support/progress_line.h"

#include <gtest/gtest.h>

namespace {

TEST(byteCountText, UnitsOf1024) {
    const struct {
        uint64_t bytes;
        const char* text;
    } kCases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1.0 MB"},  // 1023.999 KB would read "1024.0 KB"
        {52428800, "50.0 MB"},
        {5ULL << 30, "5.0 GB"},
        {3ULL << 40, "3.0 TB"},
    };
    for (const auto& c : kCases) EXPECT_EQ(byteCountText(c.bytes), c.text) << c.bytes;
}

TEST(durationText, SecondsMinutesHours) {
    const struct {
        uint64_t seconds;
        const char* text;
    } kCases[] = {{0, "0 s"},           {59, "59 s"},          {60, "1 min 00 s"},
                  {185, "3 min 05 s"},  {3599, "59 min 59 s"}, {3600, "1 h 00 min"},
                  {7620, "2 h 07 min"}, {90000, "25 h 00 min"}};
    for (const auto& c : kCases) EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds;
}

TEST(ProgressLine, RateAndTimeLeftOnceSomethingIsDone) {
    const ProgressLine line(40 << 20, 1000);
    EXPECT_EQ(line.text(0, 1000), "0 B of 40.0 MB (0%)");
    EXPECT_EQ(line.text(0, 3000), "0 B of 40.0 MB (0%)");
    // 10 MB in 2 s: 5 MB/s, 30 MB to go.
    EXPECT_EQ(line.text(10 << 20, 3000), "10.0 MB of 40.0 MB (25%), 5.0 MB/s, 6 s left");
    // The last second is not rounded away.
    EXPECT_EQ(line.text((40 << 20) - 1, 9000), "40.0 MB of 40.0 MB (99%), 5.0 MB/s, 1 s left");
    EXPECT_EQ(line.text(40 << 20, 9000), "40.0 MB of 40.0 MB (100%), 5.0 MB/s, 0 s left");
    // More than the total (a file that grew) is shown as the total.
    EXPECT_EQ(line.text(50 << 20, 9000), "40.0 MB of 40.0 MB (100%), 5.0 MB/s, 0 s left");
    EXPECT_EQ(ProgressLine(0, 0).text(0, 500), "0 B of 0 B");
}

// The first line at once, then at most one every 250 ms; the tick count may wrap in
// between.
TEST(ProgressLine, AtMostFourLinesASecond) {
    const uint32_t kStart = 0xFFFFFF00u;
    ProgressLine line(100, kStart);
    EXPECT_TRUE(line.due(kStart + 10));
    EXPECT_FALSE(line.due(kStart + 10));
    EXPECT_FALSE(line.due(kStart + 259));
    EXPECT_TRUE(line.due(kStart + 260));  // past the wrap
    EXPECT_FALSE(line.due(kStart + 300));
    EXPECT_TRUE(line.due(kStart + 530));
    EXPECT_FALSE(line.due(kStart + 779));  // 250 ms after the last line, not the last due
    EXPECT_TRUE(line.due(kStart + 780));
    EXPECT_EQ(line.text(50, kStart + 1000), "50 B of 100 B (50%), 50 B/s, 1 s left");
}

}  // namespace
