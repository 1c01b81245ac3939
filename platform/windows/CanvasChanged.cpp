// SPDX-License-Identifier: MIT
// What the canvas has drawn on since it was last asked: a few rectangles.
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

namespace {

// At most this many rectangles are kept; one more joins the one it grows
// least.
constexpr size_t kMaxChanged = 16;

int64_t Area(int x0, int y0, int x1, int y1)
{
    return int64_t(x1 - x0) * int64_t(y1 - y0);
}

}  // namespace

void Canvas::Touch(int x0, int y0, int x1, int y1)
{
    if (fAllChanged || x0 >= x1 || y0 >= y1)
        return;
    // Most operations fall inside what was drawn just before: the text of a
    // line on its background, the next glyph beside the last.
    for (auto it = fChanged.rbegin(); it != fChanged.rend(); ++it)
        if (x0 >= it->x0 && y0 >= it->y0 && x1 <= it->x1 && y1 <= it->y1)
            return;
    if (x0 <= 0 && y0 <= 0 && x1 >= fImage.width() && y1 >= fImage.height()) {
        fAllChanged = true;
        fChanged.clear();
        return;
    }
    fChanged.push_back(Span{x0, y0, x1, y1});
    // The last joins the one before it when the box around both is not much
    // larger than they are: glyphs of a line become a strip, strips a block.
    while (fChanged.size() >= 2) {
        Span& a = fChanged[fChanged.size() - 2];
        const Span& b = fChanged.back();
        const Span u{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                     std::max(a.y1, b.y1)};
        if (Area(u.x0, u.y0, u.x1, u.y1)
            > 2 * (Area(a.x0, a.y0, a.x1, a.y1) + Area(b.x0, b.y0, b.x1, b.y1)))
            break;
        a = u;
        fChanged.pop_back();
    }
    if (fChanged.size() > kMaxChanged) {
        const Span b = fChanged.back();
        fChanged.pop_back();
        size_t best = 0;
        int64_t growth = INT64_MAX;
        for (size_t i = 0; i < fChanged.size(); i++) {
            const Span& a = fChanged[i];
            const int64_t g = Area(std::min(a.x0, b.x0), std::min(a.y0, b.y0),
                                   std::max(a.x1, b.x1), std::max(a.y1, b.y1))
                - Area(a.x0, a.y0, a.x1, a.y1);
            if (g < growth) {
                growth = g;
                best = i;
            }
        }
        Span& a = fChanged[best];
        a = Span{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                 std::max(a.y1, b.y1)};
    }
}

void Canvas::TouchLogical(const QRectF& area)
{
    const QRectF r = area & fClip;
    if (r.isEmpty())
        return;
    // A pixel more than a pen's width on every side: the painter's rounding
    // then cannot reach past it.
    const int pad = int(std::ceil(fRatio)) + 1;
    Touch(std::max(0, int(std::floor(r.left() * fRatio)) - pad),
          std::max(0, int(std::floor(r.top() * fRatio)) - pad),
          std::min(fImage.width(), int(std::ceil(r.right() * fRatio)) + pad),
          std::min(fImage.height(), int(std::ceil(r.bottom() * fRatio)) + pad));
}

std::vector<QRect> Canvas::TakeChanged()
{
    std::vector<QRect> result;
    if (fAllChanged) {
        result.push_back(fImage.rect());
    } else {
        result.reserve(fChanged.size());
        for (const Span& span : fChanged)
            result.emplace_back(QPoint(span.x0, span.y0), QPoint(span.x1 - 1, span.y1 - 1));
    }
    fAllChanged = false;
    fChanged.clear();
    return result;
}

}  // namespace platform
