// Dialog scaling in truncating signed arithmetic. Intermediate values are 64-bit and the
// results are clamped to int, so that absurd percentages from the block cannot overflow;
// wherever 32-bit arithmetic would not overflow the results are the same.
#include "ui/dialog_layout.h"

#include <stdint.h>

namespace {

constexpr int64_t kIntMax = 0x7FFFFFFF;
constexpr int64_t kIntMin = -kIntMax - 1;

int Clamp(int64_t value) {
    return static_cast<int>(value < kIntMin ? kIntMin : (value > kIntMax ? kIntMax : value));
}

// value * percent / 100, the division truncating toward zero.
int Percent(int64_t value, int percent) {
    return Clamp(static_cast<int64_t>(Clamp(value)) * percent / 100);
}

// The leading decimal digits, saturating at the largest int.
int LeadingNumber(const char* text) {
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        if (value > kIntMax) value = kIntMax;
    }
    return static_cast<int>(value);
}

}  // namespace

Scaling ParseScaling(const char* text) {
    for (const char* p = text; *p; p++) {
        if (*p == '*') return Scaling{LeadingNumber(text), LeadingNumber(p + 1)};
    }
    return Scaling{100, 100};
}

Extent FrameOf(const Rect& window, const Rect& client) {
    const int64_t windowWidth = static_cast<int64_t>(window.right) - window.left;
    const int64_t windowHeight = static_cast<int64_t>(window.bottom) - window.top;
    const int64_t clientWidth = static_cast<int64_t>(client.right) - client.left;
    const int64_t clientHeight = static_cast<int64_t>(client.bottom) - client.top;
    return Extent{Clamp(windowWidth + 1 - clientWidth), Clamp(windowHeight + 1 - clientHeight)};
}

Extent ScaledDialogSize(const Rect& client, const Extent& frame, const Scaling& scaling) {
    const int width = Percent(static_cast<int64_t>(client.right) - client.left, scaling.horizontal);
    const int height = Percent(static_cast<int64_t>(client.bottom) - client.top, scaling.vertical);
    return Extent{Clamp(static_cast<int64_t>(width) + frame.width),
                  Clamp(static_cast<int64_t>(height) + frame.height)};
}

Placement ScaledChild(const Rect& child, const Rect& dialog, const Extent& frame, int borderHeight,
                      const Scaling& scaling) {
    const int64_t aboveClient = static_cast<int64_t>(frame.height) - borderHeight;
    const int64_t left = static_cast<int64_t>(child.left) - dialog.left - frame.width / 2;
    const int64_t top = static_cast<int64_t>(child.top) - dialog.top - aboveClient;
    const int64_t width = static_cast<int64_t>(child.right) - child.left + 1;
    const int64_t height = static_cast<int64_t>(child.bottom) - child.top + 1;
    return Placement{Percent(left, scaling.horizontal), Percent(top, scaling.vertical),
                     Percent(width, scaling.horizontal), Percent(height, scaling.vertical)};
}

Rect MirroredInDialog(const Rect& child, const Rect& dialog) {
    return Rect{dialog.left + (dialog.right - child.right), child.top,
                dialog.left + (dialog.right - child.left), child.bottom};
}
