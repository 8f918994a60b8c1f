#include "ui/dialog_layout.h"

#include <gtest/gtest.h>
#include <limits.h>

namespace {

TEST(DialogLayout, ParsesTheScalingText) {
    struct Case {
        const char* text;
        int horizontal, vertical;
    };
    const Case kTexts[] = {
        {"150*120", 150, 120}, {"", 100, 100},        {"150", 100, 100},
        {"*", 0, 0},           {"x*50", 0, 50},       {"150*", 150, 0},
        {"15a0*1 20", 15, 1},  {"-5*+10", 0, 0},      {"150*120*90", 150, 120},
        {" 150*120", 0, 120},  {"100*100", 100, 100}, {"99999999999*7", INT_MAX, 7},
    };
    for (const Case& c : kTexts) {
        const Scaling s = parseScaling(c.text);
        EXPECT_EQ(s.horizontal, c.horizontal) << c.text;
        EXPECT_EQ(s.vertical, c.vertical) << c.text;
    }
    EXPECT_FALSE(parseScaling("100*100").isScaled());
    EXPECT_FALSE(parseScaling("no star").isScaled());
    EXPECT_TRUE(parseScaling("100*101").isScaled());
    EXPECT_TRUE(parseScaling("*").isScaled());
}

// A dialog at (100, 50) with a 300 x 200 client area, a 3-pixel border on each side and
// a caption: the window is 306 x 229.
const Rect kDialog = {100, 50, 406, 279};
const Rect kClient = {0, 0, 300, 200};
constexpr int kBorder = 3;

TEST(DialogLayout, ScalesTheClientAreaAndKeepsTheFrame) {
    const Extent frame = frameOf(kDialog, kClient);
    EXPECT_EQ(frame.width, 7);
    EXPECT_EQ(frame.height, 30);
    const Extent wider = scaledDialogSize(kClient, frame, parseScaling("150*120"));
    EXPECT_EQ(wider.width, 457);   // 300 * 1.5 + 7
    EXPECT_EQ(wider.height, 270);  // 200 * 1.2 + 30
    const Extent same = scaledDialogSize(kClient, frame, Scaling{100, 100});
    EXPECT_EQ(same.width, 307);
    EXPECT_EQ(same.height, 230);
    const Extent odd = scaledDialogSize(Rect{0, 0, 333, 101}, frame, Scaling{33, 67});
    EXPECT_EQ(odd.width, 109 + 7);  // 109.89 truncated
    EXPECT_EQ(odd.height, 67 + 30);
}

TEST(DialogLayout, MovesAndSizesControlsInProportion) {
    const Extent frame = frameOf(kDialog, kClient);
    struct Case {
        Rect child;
        Scaling scaling;
        Placement placed;
    };
    // Positions count from the dialog's left edge less half the frame width (7 / 2 = 3)
    // and from its top less the frame height without the lower border (30 - 3 = 27).
    const Case kChildren[] = {
        // (120 - 100 - 3) * 1.5 = 25.5, (100 - 50 - 27) * 1.2 = 27.6, 76 * 1.5, 24 * 1.2
        {{120, 100, 195, 123}, {150, 120}, {25, 27, 114, 28}},
        {{103, 77, 403, 277}, {100, 100}, {0, 0, 301, 201}},
        // Left of and above the client area: truncated toward zero, not down.
        {{96, 70, 106, 80}, {150, 150}, {-10, -10, 16, 16}},
        {{120, 100, 195, 123}, {0, 0}, {0, 0, 0, 0}},
        {{120, 100, 195, 123}, {50, 200}, {8, 46, 38, 48}},
    };
    for (const Case& c : kChildren) {
        const Placement p = scaledChild(c.child, kDialog, frame, kBorder, c.scaling);
        EXPECT_EQ(p.x, c.placed.x) << c.child.left;
        EXPECT_EQ(p.y, c.placed.y) << c.child.top;
        EXPECT_EQ(p.width, c.placed.width) << c.child.left;
        EXPECT_EQ(p.height, c.placed.height) << c.child.top;
    }
}

TEST(DialogLayout, HugePercentagesClampInsteadOfOverflowing) {
    const Scaling huge = parseScaling("99999999999*99999999999");
    const Extent frame = frameOf(kDialog, kClient);
    const Extent size = scaledDialogSize(kClient, frame, huge);
    EXPECT_EQ(size.width, INT_MAX);
    EXPECT_EQ(size.height, INT_MAX);
    const Placement p = scaledChild(Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                    Rect{INT_MAX, INT_MAX, 0, 0}, frame, INT_MIN, huge);
    EXPECT_EQ(p.x, INT_MIN);
    EXPECT_EQ(p.y, INT_MIN);
    EXPECT_EQ(p.width, INT_MAX);
    EXPECT_EQ(p.height, INT_MAX);
}

}  // namespace

// In a mirrored dialog a child counts from the right edge: a control 10 pixels from the
// right stands 10 pixels from the left once mirrored, and scales from there.
TEST(DialogLayout, MirroredChildrenCountFromTheRight) {
    const Rect dialog = {100, 50, 500, 350};
    const Rect child = {380, 90, 490, 110};
    const Rect mirrored = mirroredInDialog(child, dialog);
    EXPECT_EQ(mirrored.left, 110);
    EXPECT_EQ(mirrored.right, 220);
    EXPECT_EQ(mirrored.top, 90);
    EXPECT_EQ(mirrored.bottom, 110);
    const Rect back = mirroredInDialog(mirrored, dialog);
    EXPECT_EQ(back.left, child.left);
    EXPECT_EQ(back.right, child.right);
}
