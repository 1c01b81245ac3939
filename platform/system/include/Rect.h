// SPDX-License-Identifier: MIT
// Points and rectangles in floating point. A rectangle includes both of its
// edges: (0, 0, 9, 9) covers 10 x 10 pixels, and Width() of it is 9.
#pragma once

#include "SupportDefs.h"

// Plain value types for points and rectangles, usable in constant expressions. BRect stores four
// edges and works out sizes from them on each call; moving and insetting change the edges without
// checking them, so IsValid() tells afterwards whether they have crossed.
struct BPoint {
    float x = 0;
    float y = 0;

    constexpr BPoint() = default;
    constexpr BPoint(float x_, float y_) : x(x_), y(y_) {}
    constexpr BPoint operator+(BPoint o) const { return BPoint(x + o.x, y + o.y); }
    constexpr BPoint operator-(BPoint o) const { return BPoint(x - o.x, y - o.y); }
    constexpr bool operator==(const BPoint&) const = default;
};

struct BRect {
    float left = 0;
    float top = 0;
    // With left and top at 0 this makes a default rectangle empty and not valid: Width() is -1,
    // which covers no pixels.
    float right = -1;
    float bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint leftTop, BPoint rightBottom)
        : left(leftTop.x), top(leftTop.y), right(rightBottom.x), bottom(rightBottom.y)
    {
    }

    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    constexpr int32 IntegerWidth() const { return int32(right - left); }
    constexpr int32 IntegerHeight() const { return int32(bottom - top); }
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
    constexpr bool Contains(BPoint p) const
    {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    constexpr void OffsetBy(float dx, float dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    // Shifts by the distance from the present corner, so the size stays: left 2, right 5 moved to
    // x 10 gives 10 and 13.
    constexpr void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
    // Both sides move, so the width changes by twice dx: 0 to 9 inset by 2 is 2 to 7. Negative
    // values grow the rectangle.
    constexpr void InsetBy(float dx, float dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
    }
    constexpr bool operator==(const BRect&) const = default;
};
