#include "ui/progress_percent.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    uint64_t total, done;
    int percent;
};

TEST(progressPercent, Table) {
    constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
    const Case kCases[] = {
        {4000000, 1000000, 25},  // not above 1,000,000: divided as it is
        {4000000, 2000000, 49},  // shifted first: 7812 * 100 / 15625
        {0, 10, 0},
        {10, 11, 100},
        {200, 50, 25},
        {200, 200, 100},
        // Archives over 4 GB: the low 32 bits alone would give 0, 100 or garbage.
        {6 * kGiB, 3 * kGiB, 50},
        {6 * kGiB, 4 * kGiB + 1000, 66},
        {5 * kGiB, 5 * kGiB, 100},
        {~0ull, ~0ull >> 1, 49},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(progressPercent(c.total, c.done), c.percent) << c.done << " of " << c.total;
    }
}

}  // namespace
