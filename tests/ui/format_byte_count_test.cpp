/*
 * Checks that formatByteCount writes a decimal number with the given separator between groups of
 * three digits counted from the right, with no separator when it is zero, up to the largest 64-bit
 * value.
 */
#include "ui/format_byte_count.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatByteCount, GroupsOfThreeWithTheUsersSeparator) {
    struct Case {
        uint64_t value;
        char separator;
        const char* text;
    };
    const Case kCases[] = {
        {0, ' ', "0"},
        {999, ' ', "999"},
        {1000, ' ', "1 000"},
        {1234567, ' ', "1 234 567"},
        {1234567, ',', "1,234,567"},
        {1234567, '.', "1.234.567"},
        {1234567, '\xa0',
         "1\xa0"
         "234\xa0"
         "567"},                  // the non-breaking space of cp1250
        {1234567, 0, "1234567"},  // a locale without a separator
        {100000, '\'', "100'000"},
        {18446744073709551615ull, ' ', "18 446 744 073 709 551 615"},
    };
    // The largest case needs twenty digits, six separators and the terminator in this buffer.
    char out[kByteCountSize];
    for (const Case& c : kCases) {
        formatByteCount(c.value, c.separator, out);
        EXPECT_STREQ(out, c.text) << c.value;
    }
}

}  // namespace
