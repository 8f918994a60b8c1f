// Dialog scaling in truncating signed arithmetic. Intermediate values are 64-bit and the
// results are clamped to int, so that absurd percentages from the block cannot overflow;
// wherever 32-bit arithmetic would not overflow the results are the same.
#include "ui/dialog_layout.h"

#include <stdint.h>

namespace {

// The int range held in 64 bits, so that clamp and leadingNumber can compare against it without
// overflowing.
constexpr int64_t kIntMax = 0x7FFFFFFF;
constexpr int64_t kIntMin = -kIntMax - 1;

int clamp(int64_t value) {
    // Saturates instead of wrapping: 3000000000 gives 2147483647, and -3000000000 gives
    // -2147483648.
    return static_cast<int>(value < kIntMin ? kIntMin : (value > kIntMax ? kIntMax : value));
}

// value * percent / 100, the division truncating toward zero.
int percentOf(int64_t value, int percent) {
    // Clamping value first keeps the product of two ints within 64 bits. Division truncates toward
    // zero: -7 at 150 percent is -1050 / 100, which gives -10, not -11.
    return clamp(static_cast<int64_t>(clamp(value)) * percent / 100);
}

// The leading decimal digits, saturating at the largest int.
int leadingNumber(const char* text) {
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        // The cap is applied after every digit, so value stays below ten times the int maximum
        // plus 9, and the next multiplication cannot overflow.
        if (value > kIntMax) value = kIntMax;
    }
    return static_cast<int>(value);
}

}  // namespace

Scaling parseScaling(const char* text) {
    for (const char* p = text; *p; p++) {
        // Only the first '*' counts. "150*120*5" gives 150 and 120, and "*120" gives 0 and 120,
        // since no digits come before the '*'.
        if (*p == '*') return Scaling{leadingNumber(text), leadingNumber(p + 1)};
    }
    // With no '*', the result is 100 and 100, which isScaled reports as unscaled.
    return Scaling{100, 100};
}

Extent frameOf(const Rect& window, const Rect& client) {
    const int64_t windowWidth = static_cast<int64_t>(window.right) - window.left;
    const int64_t windowHeight = static_cast<int64_t>(window.bottom) - window.top;
    const int64_t clientWidth = static_cast<int64_t>(client.right) - client.left;
    const int64_t clientHeight = static_cast<int64_t>(client.bottom) - client.top;
    // Example: a window 300 wide with a client area 280 wide gives 300 + 1 - 280 = 21.
    return Extent{clamp(windowWidth + 1 - clientWidth), clamp(windowHeight + 1 - clientHeight)};
}

Extent scaledDialogSize(const Rect& client, const Extent& frame, const Scaling& scaling) {
    const int width =
        percentOf(static_cast<int64_t>(client.right) - client.left, scaling.horizontal);
    const int height =
        percentOf(static_cast<int64_t>(client.bottom) - client.top, scaling.vertical);
    // Example: a client area 280 wide at 150 percent gives 420, and the frame of 21 makes the
    // window 441.
    return Extent{clamp(static_cast<int64_t>(width) + frame.width),
                  clamp(static_cast<int64_t>(height) + frame.height)};
}

Placement scaledChild(const Rect& child, const Rect& dialog, const Extent& frame, int borderHeight,
                      const Scaling& scaling) {
    const int64_t aboveClient = static_cast<int64_t>(frame.height) - borderHeight;
    // Half the frame width is taken as the left border, so a frame of 21 gives 10, with integer
    // division.
    const int64_t left = static_cast<int64_t>(child.left) - dialog.left - frame.width / 2;
    const int64_t top = static_cast<int64_t>(child.top) - dialog.top - aboveClient;
    // One is added to the width and height here, as frameOf adds one to the frame.
    const int64_t width = static_cast<int64_t>(child.right) - child.left + 1;
    const int64_t height = static_cast<int64_t>(child.bottom) - child.top + 1;
    return Placement{percentOf(left, scaling.horizontal), percentOf(top, scaling.vertical),
                     percentOf(width, scaling.horizontal), percentOf(height, scaling.vertical)};
}

Rect mirroredInDialog(const Rect& child, const Rect& dialog) {
    // Reflection about the dialog's centre: with the dialog at 100..500 and the child at 120..220,
    // the result is 380..480, and top and bottom are kept.
    return Rect{dialog.left + (dialog.right - child.right), child.top,
                dialog.left + (dialog.right - child.left), child.bottom};
}
