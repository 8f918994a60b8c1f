/*
 * Tests for GrowArray's growth rule and contents, and for StringList, which keeps an optional wide
 * form beside each narrow name and hands the pairs out in order until Rewind.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/grow_array.h"
#include "base/string_list.h"

TEST(GrowArray, GrowsByAQuarterPlus32) {
    GrowArray<int> a;
    a.Grow(1);
    EXPECT_EQ(a.Capacity(), 32);
    GrowArray<int> b(100);
    b.Grow(1);
    // Growing from 100 adds a quarter plus 32: 100 + 25 + 32 = 157. From empty the step is just
    // 32.
    EXPECT_EQ(b.Capacity(), 157);
    GrowArray<int> c;
    c.Grow(1000);
    // A request larger than the step is taken as it stands.
    EXPECT_EQ(c.Capacity(), 1000);
    c.SetCount(10);
    EXPECT_EQ(c.Count(), 10);
    // SetCount changes only the count; Reset frees the storage.
    EXPECT_EQ(c.Capacity(), 1000);
    c.Reset();
    EXPECT_EQ(c.Capacity(), 0);
}

TEST(GrowArray, KeepsContentsWhenGrowing) {
    GrowArray<uint8_t> a;
    for (int i = 0; i < 1000; i++) a.Push(static_cast<uint8_t>(i));
    for (int i = 0; i < 1000; i++) ASSERT_EQ(a[i], static_cast<uint8_t>(i));
}

TEST(StringList, WideFormsBelongToTheirNames) {
    StringList list;
    list.Add("N1");
    list.Add("N2", u"W2");
    // An empty wide form is stored as none, so GetNext gives nullptr for it.
    list.Add("N3", u"");
    for (int pass = 0; pass < 2; pass++) {
        const char* n;
        const char16_t* w;
        ASSERT_TRUE(list.GetNext(&n, &w));
        EXPECT_STREQ(n, "N1");
        EXPECT_EQ(w, nullptr);
        ASSERT_TRUE(list.GetNext(&n, &w));
        EXPECT_STREQ(n, "N2");
        EXPECT_EQ(std::u16string(w), u"W2");
        ASSERT_TRUE(list.GetNext(&n, &w));
        EXPECT_STREQ(n, "N3");
        EXPECT_EQ(w, nullptr);
        EXPECT_FALSE(list.GetNext(&n, &w));
        // At the end, GetNext returns false and clears the narrow pointer.
        EXPECT_EQ(n, nullptr);
        list.Rewind();
    }
    char narrow[8];
    char16_t wide[8];
    EXPECT_TRUE(list.CopyNext(narrow, wide, 8));
    EXPECT_STREQ(narrow, "N1");
    // A name with no wide form copies out an empty wide string.
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(list.Count(), 3);
    list.Clear();
    EXPECT_EQ(list.GetNextNarrow(), nullptr);
}
