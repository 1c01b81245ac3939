// SPDX-License-Identifier: MIT
// Small conversions and switches shared by the parts of the canvas.
#pragma once

#include <QColor>
#include <QRectF>

#include <atomic>
#include <cmath>

#include "GraphicsDefs.h"
#include "Rect.h"

namespace platform {

inline QColor ToQColor(rgb_color c)
{
    return QColor(c.red, c.green, c.blue, c.alpha);
}

// Inclusive edges, as the views give them, to the half-open form of Qt.
inline QRectF ToQRect(const BRect& r)
{
    return QRectF(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

inline bool IsPrintable(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

// Whether a device coordinate is a whole pixel, in the range of int.
inline bool IsWhole(double v)
{
    return std::abs(v) < 1e9 && v == std::floor(v);
}

// SetReferenceDrawing's switch.
extern std::atomic<bool> gReferenceDrawing;

inline bool ReferenceDrawing()
{
    return gReferenceDrawing.load(std::memory_order_relaxed);
}

}  // namespace platform
