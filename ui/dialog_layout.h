// The arithmetic of scaling a dialog and its controls by the percentages of the messages
// block. The dialog hook takes the rectangles from the system and applies the results.
#pragma once

// A rectangle as the system reports it: right and bottom lie just outside.
struct Rect {
    int left, top, right, bottom;
};

struct Scaling {
    int horizontal, vertical;  // percent
    bool isScaled() const { return horizontal != 100 || vertical != 100; }
};

struct Extent {
    int width, height;
};

// A control's position in the dialog's client area and its size.
struct Placement {
    int x, y, width, height;
};

// "150*120" gives 150 and 120: the leading digits before the first '*' and right after it,
// 0 where there are none. A text without '*' leaves the dialog unscaled.
Scaling parseScaling(const char* text);

// What the window adds around the client area: one more than the difference in each
// direction.
Extent frameOf(const Rect& window, const Rect& client);

// The dialog's new window size: the client area scaled, the frame kept.
Extent scaledDialogSize(const Rect& client, const Extent& frame, const Scaling& scaling);

// A child's window rectangle seen from the other side of a mirrored (right-to-left) dialog:
// there a child's position counts from the dialog's right edge, so the scaling must too.
Rect mirroredInDialog(const Rect& child, const Rect& dialog);

// A control's new place from its window rectangle and the dialog's, both in screen
// coordinates. The frame height less `borderHeight` (the dialog frame's thickness) is the
// caption's height plus one top border.
Placement scaledChild(const Rect& child, const Rect& dialog, const Extent& frame, int borderHeight,
                      const Scaling& scaling);
