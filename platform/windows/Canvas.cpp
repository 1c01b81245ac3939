// SPDX-License-Identifier: MIT
#include "Canvas.h"

#include <QFontMetrics>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

QColor ToQColor(rgb_color c)
{
    return QColor(c.red, c.green, c.blue, c.alpha);
}

// Inclusive edges, as the views give them, to the half-open form of Qt.
QRectF ToQRect(const BRect& r)
{
    return QRectF(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

bool IsPrintable(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

constexpr int kGlyphPad = 2;
// How far to the right of a glyph's row its memory is asked for early: a few
// cells at any ratio.
constexpr qsizetype kPrefetchAhead = 192;
// From how many device rows on an opaque fill waits for its rows to be used.
constexpr int kDeferredRows = 64;

// Whether a device coordinate is a whole pixel, in the range of int.
bool IsWhole(double v)
{
    return std::abs(v) < 1e9 && v == std::floor(v);
}

std::atomic<bool> gReferenceDrawing{false};

// Premultiplied source over an opaque destination, d = s + d * (255 - a) /
// 255, without branches so that the compiler can do several pixels at a
// time; a transparent source leaves d as it is.
inline uint32_t Over(uint32_t s, uint32_t d)
{
    const uint32_t inverse = 255 - (s >> 24);
    uint32_t rb = (d & 0x00FF00FF) * inverse;
    uint32_t g = ((d >> 8) & 0x000000FF) * inverse;
    rb = ((rb + ((rb >> 8) & 0x00FF00FF) + 0x00800080) >> 8) & 0x00FF00FF;
    g = ((g + (g >> 8) + 0x80) >> 8) & 0x000000FF;
    return 0xFF000000 | ((s & 0x00FFFFFF) + (rb | (g << 8)));
}

}  // namespace

void SetReferenceDrawing(bool on)
{
    gReferenceDrawing.store(on, std::memory_order_relaxed);
}

Canvas::~Canvas()
{
    Finish();
    Release();
}

void Canvas::HoldPicture()
{
    fPicture->lock.lock();
    fHeld = true;
}

void Canvas::Release()
{
    if (!fHeld)
        return;
    fHeld = false;
    fPicture->lock.unlock();
}

void Canvas::Resize(int width, int height, double devicePixelRatio)
{
    Hold();
    // No screen shows more than this many pixels a side: a window sized
    // past every screen keeps a picture of the part that can be shown, and
    // its memory stays bounded (at most 256 MiB) whatever size it passes.
    constexpr double kMaxDevicePixels = 8192;
    if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio))
        devicePixelRatio = 1;
    const int most = std::max(1, int(kMaxDevicePixels / devicePixelRatio));
    width = std::clamp(width, 1, most);
    height = std::clamp(height, 1, most);
    if (width == fWidth && height == fHeight && devicePixelRatio == fRatio && !fImage.isNull())
        return;
    Finish();
    QImage image(int(std::ceil(width * devicePixelRatio)), int(std::ceil(height * devicePixelRatio)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    if (!fImage.isNull() && devicePixelRatio == fRatio) {
        QPainter keep(&image);
        keep.drawImage(0, 0, fImage);
    }
    if (devicePixelRatio != fRatio) {
        fGlyphs.clear();
        fLastGlyphs = nullptr;
        fLastGlyphKey = ~uint64_t(0);
    }
    fImage = std::move(image);
    fBits = fImage.bits();
    fStride = fImage.bytesPerLine();
    fBytes = fImage.sizeInBytes();
    fWidth = width;
    fHeight = height;
    fRatio = devicePixelRatio;
    fClipApplied = false;
    fDirty = true;
    fAllChanged = true;
    fChanged.clear();
    UpdateDeviceClip();
}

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

void Canvas::UpdateDeviceClip()
{
    fDeviceClip[0] = std::max(0, int(std::ceil(fClip.left() * fRatio)));
    fDeviceClip[1] = std::max(0, int(std::ceil(fClip.top() * fRatio)));
    fDeviceClip[2] = std::min(fImage.width(), int(std::ceil(fClip.right() * fRatio)));
    fDeviceClip[3] = std::min(fImage.height(), int(std::ceil(fClip.bottom() * fRatio)));
    fClipWhole = IsWhole(fClip.left() * fRatio) && IsWhole(fClip.top() * fRatio)
        && IsWhole(fClip.right() * fRatio) && IsWhole(fClip.bottom() * fRatio);
}

// An opaque fill whose edges and clip fall on whole device pixels covers
// exactly the pixels of its rectangle inside the clip: it is written here,
// the large ones when their rows are first drawn on. Gives false for the
// painter to fill.
bool Canvas::FillDirectly(const QRectF& rect, rgb_color color)
{
    Hold();
    if (color.alpha != 255 || !fClipWhole || gReferenceDrawing.load(std::memory_order_relaxed))
        return false;
    const double left = rect.left() * fRatio, top = rect.top() * fRatio;
    const double right = rect.right() * fRatio, bottom = rect.bottom() * fRatio;
    if (!IsWhole(left) || !IsWhole(top) || !IsWhole(right) || !IsWhole(bottom))
        return false;
    fDirty = true;
    const int x0 = std::max(int(left), fDeviceClip[0]);
    const int y0 = std::max(int(top), fDeviceClip[1]);
    const int x1 = std::min(int(right), fDeviceClip[2]);
    const int y1 = std::min(int(bottom), fDeviceClip[3]);
    if (x0 >= x1 || y0 >= y1)
        return true;
    Touch(x0, y0, x1, y1);
    const uint32_t pixel = 0xFF000000u | (uint32_t(color.red) << 16) | (uint32_t(color.green) << 8)
        | color.blue;
    if (y1 - y0 >= kDeferredRows) {
        FillPending(fImage.height());
        fPending[0] = x0;
        fPending[1] = x1;
        fPending[2] = y0;
        fPending[3] = y1;
        fPendingPixel = pixel;
        return true;
    }
    FillPending(y1);
    const qsizetype stride = fStride;
    for (int row = y0; row < y1; row++)
        std::fill_n(reinterpret_cast<uint32_t*>(fBits + row * stride) + x0, x1 - x0, pixel);
    return true;
}

void Canvas::FillPending(int end)
{
    end = std::min(end, fPending[3]);
    if (fPending[2] >= end)
        return;
    const qsizetype stride = fStride;
    for (int row = fPending[2]; row < end; row++)
        std::fill_n(reinterpret_cast<uint32_t*>(fBits + row * stride) + fPending[0],
                    fPending[1] - fPending[0], fPendingPixel);
    fPending[2] = end;
}

QPainter& Canvas::Painter()
{
    Hold();
    // What the painter draws comes after the fill that waits.
    FillPending(fImage.height());
    if (!fPainter) {
        fPainter = std::make_unique<QPainter>(&fImage);
        fPainter->setRenderHint(QPainter::Antialiasing, false);
        fPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        fClipApplied = false;
    }
    if (!fClipApplied) {
        fPainter->setClipRect(fClip);
        fClipApplied = true;
    }
    fDirty = true;
    return *fPainter;
}

void Canvas::Finish()
{
    Hold();
    FillPending(fImage.height());
    if (fPainter) {
        fPainter->end();
        fPainter.reset();
    }
}

void Canvas::SetTarget(BPoint origin, const BRect& clip)
{
    fOrigin = origin;
    // Views set their target before every operation, mostly the same one.
    if (clip == fTargetClip && fTargetSet)
        return;
    fTargetClip = clip;
    fTargetSet = true;
    QRectF qclip = ToQRect(clip);
    if (qclip != fClip) {
        fClip = qclip;
        fClipApplied = false;
        UpdateDeviceClip();
    }
}

void Canvas::FillRect(const BRect& rect, rgb_color color)
{
    Hold();
    if (!rect.IsValid())
        return;
    BRect r = rect;
    r.OffsetBy(fOrigin.x, fOrigin.y);
    const QRectF area = ToQRect(r);
    if (!FillDirectly(area, color)) {
        TouchLogical(area);
        Painter().fillRect(area, ToQColor(color));
    }
}

void Canvas::StrokeRect(const BRect& rect, rgb_color color)
{
    Hold();
    if (!rect.IsValid())
        return;
    BRect r = rect;
    r.OffsetBy(fOrigin.x, fOrigin.y);
    // Four one-pixel fills: exact at any scale, unlike a pen.
    const QRectF edges[] = {QRectF(r.left, r.top, r.right - r.left + 1, 1),
                            QRectF(r.left, r.bottom, r.right - r.left + 1, 1),
                            QRectF(r.left, r.top, 1, r.bottom - r.top + 1),
                            QRectF(r.right, r.top, 1, r.bottom - r.top + 1)};
    for (const QRectF& edge : edges) {
        if (!FillDirectly(edge, color)) {
            TouchLogical(edge);
            Painter().fillRect(edge, ToQColor(color));
        }
    }
}

void Canvas::StrokeLine(BPoint from, BPoint to, rgb_color color)
{
    from = from + fOrigin;
    to = to + fOrigin;
    QPainter& painter = Painter();
    if (from.x == to.x || from.y == to.y) {
        StrokeRect(BRect(std::min(from.x, to.x) - fOrigin.x, std::min(from.y, to.y) - fOrigin.y,
                         std::max(from.x, to.x) - fOrigin.x, std::max(from.y, to.y) - fOrigin.y),
                   color);
        return;
    }
    TouchLogical(QRectF(QPointF(std::min(from.x, to.x), std::min(from.y, to.y)),
                        QPointF(std::max(from.x, to.x) + 1, std::max(from.y, to.y) + 1)));
    painter.setPen(QPen(ToQColor(color), 1));
    painter.drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(to.x + 0.5, to.y + 0.5));
}

void Canvas::DrawImage(const QImage& image, const QRect& source, const BRect& target,
                       double opacity)
{
    if (image.isNull() || source.isEmpty() || !target.IsValid())
        return;
    const QRectF area(target.left + fOrigin.x, target.top + fOrigin.y, target.Width() + 1,
                      target.Height() + 1);
    QPainter& painter = Painter();
    TouchLogical(area);
    painter.setOpacity(opacity);
    painter.drawImage(area, image, QRectF(source));
    painter.setOpacity(1);
}

Canvas::FontEntry& Canvas::EntryFor(const BFont& font)
{
    if (fLastFont && fLastFont->font == font)
        return *fLastFont;
    for (auto& entry : fFonts) {
        if (entry->font == font) {
            fLastFont = entry.get();
            return *entry;
        }
    }
    auto entry = std::make_unique<FontEntry>();
    entry->font = font;
    entry->qfont = ToQFont(font);
    QFontMetrics metrics(entry->qfont);
    entry->ascent = metrics.ascent();
    entry->descent = metrics.descent();
    const int advance = metrics.horizontalAdvance(QLatin1Char('X'));
    entry->advance = metrics.horizontalAdvance(QLatin1Char('i')) == advance ? advance : 0;
    entry->index = int(fFonts.size());
    fLastFont = entry.get();
    fFonts.push_back(std::move(entry));
    return *fLastFont;
}

// A glyph is rendered once per font, character shown and colour, onto a
// transparent image whose top-left lies kGlyphPad pixels left of the pen and
// above the ascent line; drawing it is one image blit.
Canvas::GlyphImage& Canvas::Glyph(FontEntry& entry, unsigned char c, rgb_color color)
{
    const uint64_t key = (uint64_t(entry.index) << 32) | (uint64_t(color.red) << 24)
        | (uint64_t(color.green) << 16) | (uint64_t(color.blue) << 8) | color.alpha;
    if (key != fLastGlyphKey) {
        auto& table = fGlyphs[key];
        if (!table)
            table = std::make_unique<GlyphTable>();
        fLastGlyphs = table.get();
        fLastGlyphKey = key;
    }
    // Every byte without a glyph of its own shows as the dot: one picture
    // serves them all.
    if (!IsPrintable(c))
        c = '.';
    GlyphImage& glyph = (*fLastGlyphs)[c];
    if (!glyph.ready) {
        QFontMetrics metrics(entry.qfont);
        const QChar shown(c);
        const int width = metrics.horizontalAdvance(shown) + 2 * kGlyphPad;
        const int height = entry.ascent + entry.descent + 2 * kGlyphPad;
        QImage full(int(std::ceil(width * fRatio)), int(std::ceil(height * fRatio)),
                    QImage::Format_ARGB32_Premultiplied);
        full.setDevicePixelRatio(fRatio);
        full.fill(Qt::transparent);
        {
            QPainter painter(&full);
            painter.setFont(entry.qfont);
            painter.setPen(ToQColor(color));
            painter.drawText(QPointF(kGlyphPad, kGlyphPad + entry.ascent), QString(shown));
        }
        // Keep only the rows and columns with ink: fewer pixels to blend.
        const int fullWidth = full.width(), fullHeight = full.height();
        int x0 = fullWidth, y0 = fullHeight, x1 = -1, y1 = -1;
        for (int y = 0; y < fullHeight; y++) {
            const auto* line = reinterpret_cast<const uint32_t*>(full.constScanLine(y));
            for (int x = 0; x < fullWidth; x++) {
                if (line[x] >> 24) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        }
        if (x1 >= 0) {
            glyph.image = full.copy(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
            glyph.width = glyph.image.width();
            glyph.height = glyph.image.height();
            glyph.bits = glyph.image.constBits();
            glyph.stride = glyph.image.bytesPerLine();
            glyph.cellWidth = (glyph.image.width() + 3) & ~3;
            glyph.ink.assign(size_t(glyph.image.height()), {0, 0});
            for (int y = 0; y < glyph.height; y++) {
                const auto* line = reinterpret_cast<const uint32_t*>(glyph.bits + y * glyph.stride);
                int first = glyph.width, end = 0;
                for (int x = 0; x < glyph.width; x++) {
                    if (line[x] >> 24) {
                        first = std::min(first, x);
                        end = x + 1;
                    }
                }
                if (end > 0)
                    glyph.ink[size_t(y)] = {first, end};
            }
        }
        const int pad = int(std::lround(kGlyphPad * fRatio));
        const int ascent = int(std::lround(entry.ascent * fRatio));
        glyph.dx = x0 - pad;
        glyph.dy = y0 - pad - ascent;
        glyph.ready = true;
    }
    return glyph;
}

void Canvas::DrawChar(unsigned char c, BPoint baseline, const BFont& font, rgb_color color)
{
    Hold();
    FontEntry& entry = EntryFor(font);
    Blit(Glyph(entry, c, color), baseline.x + fOrigin.x, baseline.y + fOrigin.y);
}

// Draws a glyph with its pen at a logical position, inside the clip.
// Thousands of these make a repaint, so these are plain loops instead of
// painter calls.
void Canvas::Blit(GlyphImage& glyph, double x, double y)
{
    if (glyph.width == 0)
        return;
    const int left = int(std::lround(x * fRatio)) + glyph.dx;
    const int top = int(std::lround(y * fRatio)) + glyph.dy;
    const int x0 = std::max(left, fDeviceClip[0]);
    const int y0 = std::max(top, fDeviceClip[1]);
    const int x1 = std::min(left + glyph.width, fDeviceClip[2]);
    const int y1 = std::min(top + glyph.height, fDeviceClip[3]);
    if (x0 >= x1 || y0 >= y1)
        return;
    fDirty = true;
    // A cell copied whole reaches past the ink, never past the clip.
    Touch(x0, y0, std::max(x1, std::min(left + glyph.cellWidth, fDeviceClip[2])), y1);
    FillPending(y1);
    if (gReferenceDrawing.load(std::memory_order_relaxed))
        BlendGlyph(glyph, left, top, x0, y0, x1, y1);
    else if (!CopyCell(glyph, left, top))
        BlendInk(glyph, left, top, x0, y0, x1, y1);
}

// Asks for the back buffer's bytes at offset ahead of time. A repaint at a
// high ratio touches more memory than the caches hold, and rows of a line of
// text lie a whole image row apart, which the processor does not foresee;
// the glyphs a few cells to the right then find their pixels at hand.
void Canvas::Prefetch(qsizetype offset) const
{
    if (offset < fBytes)
        __builtin_prefetch(fBits + offset, 1);
}

// As BlendGlyph, leaving out the pixels of each row without ink: blending a
// transparent pixel leaves the opaque back buffer as it is.
void Canvas::BlendInk(const GlyphImage& glyph, int left, int top, int x0, int y0, int x1, int y1)
{
    uchar* bits = fBits;
    const qsizetype stride = fStride;
    const uchar* source = glyph.bits;
    const qsizetype sourceStride = glyph.stride;
    for (int row = y0; row < y1; row++) {
        const auto& ink = glyph.ink[size_t(row - top)];
        const int from = std::max(x0, left + ink[0]);
        const int to = std::min(x1, left + ink[1]);
        const auto* src = reinterpret_cast<const uint32_t*>(source + (row - top) * sourceStride)
            + (from - left);
        auto* dst = reinterpret_cast<uint32_t*>(bits + row * stride) + from;
        Prefetch(row * stride + qsizetype(x1) * 4 + kPrefetchAhead);
        for (int i = 0; i < to - from; i++)
            dst[i] = Over(src[i], dst[i]);
    }
}

// Blends the glyph's pixels from (x0, y0) to (x1, y1), exclusive, onto the
// opaque back buffer; its top-left lies at (left, top).
void Canvas::BlendGlyph(const GlyphImage& glyph, int left, int top, int x0, int y0, int x1, int y1)
{
    uchar* bits = fBits;
    const qsizetype stride = fStride;
    const uchar* source = glyph.bits;
    const qsizetype sourceStride = glyph.stride;
    for (int row = y0; row < y1; row++) {
        const auto* src = reinterpret_cast<const uint32_t*>(source + (row - top) * sourceStride)
            + (x0 - left);
        auto* dst = reinterpret_cast<uint32_t*>(bits + row * stride) + x0;
        for (int i = 0; i < x1 - x0; i++)
            dst[i] = Over(src[i], dst[i]);
    }
}

namespace {

// Whether the row of width pixels, a multiple of four, is all of one colour;
// four lanes side by side, so that the compiler can do them at once.
inline bool RowIs(const uint32_t* row, int width, uint32_t colour)
{
    uint32_t a = 0, b = 0, c = 0, d = 0;
    for (int i = 0; i < width; i += 4) {
        a |= row[i] ^ colour;
        b |= row[i + 1] ^ colour;
        c |= row[i + 2] ^ colour;
        d |= row[i + 3] ^ colour;
    }
    return (a | b | c | d) == 0;
}

inline void CopyRow(uint32_t* to, const uint32_t* from, int width)
{
    for (int i = 0; i < width; i += 4)
        memcpy(to + i, from + i, 16);
}

}  // namespace

// Text is mostly drawn on a plain background just filled. Where a row of the
// glyph's cell lies on one colour, the result of blending is known in
// advance: the cell rendered over that colour once is copied, which costs
// about the same per row at any ratio; other rows are blended. Gives false,
// drawing nothing, when the cell is not wholly inside the clip or its first
// row is not of one colour.
bool Canvas::CopyCell(GlyphImage& glyph, int left, int top)
{
    const int width = glyph.cellWidth;
    const int height = glyph.height;
    if (left < fDeviceClip[0] || top < fDeviceClip[1] || left + width > fDeviceClip[2]
        || top + height > fDeviceClip[3])
        return false;
    const qsizetype stride = fStride;
    uchar* origin = fBits + top * stride + qsizetype(left) * 4;
    const uint32_t background = *reinterpret_cast<const uint32_t*>(origin);
    if (!RowIs(reinterpret_cast<const uint32_t*>(origin), width, background))
        return false;

    GlyphCell* cell = nullptr;
    for (int k = 0; k < int(glyph.cells.size()) && !cell; k++) {
        if (glyph.cells[k].ready && glyph.cells[k].background == background) {
            cell = &glyph.cells[k];
            glyph.lastCell = k;
        }
    }
    const int inkWidth = glyph.width;
    if (!cell) {
        // Replace the cell used less recently: selected and plain cells
        // alternate without rendering again.
        glyph.lastCell = 1 - glyph.lastCell;
        cell = &glyph.cells[size_t(glyph.lastCell)];
        cell->pixels.assign(size_t(width) * size_t(height), background);
        for (int row = 0; row < height; row++) {
            const auto* src = reinterpret_cast<const uint32_t*>(glyph.bits + row * glyph.stride);
            uint32_t* out = &cell->pixels[size_t(row) * size_t(width)];
            for (int i = 0; i < inkWidth; i++)
                out[i] = Over(src[i], background);
        }
        cell->background = background;
        cell->ready = true;
    }
    const uint32_t* rows = cell->pixels.data();
    const uchar* source = glyph.bits;
    const qsizetype sourceStride = glyph.stride;
    qsizetype ahead = top * stride + qsizetype(left + width) * 4 + kPrefetchAhead;
    for (int row = 0; row < height; row++, ahead += stride) {
        auto* dst = reinterpret_cast<uint32_t*>(origin + row * stride);
        Prefetch(ahead);
        if (RowIs(dst, width, background)) {
            CopyRow(dst, rows + size_t(row) * size_t(width), width);
        } else {
            const auto& ink = glyph.ink[size_t(row)];
            const auto* src = reinterpret_cast<const uint32_t*>(source + row * sourceStride);
            for (int i = ink[0]; i < ink[1]; i++)
                dst[i] = Over(src[i], dst[i]);
        }
    }
    return true;
}

void Canvas::DrawString(const char* string, BPoint baseline, const BFont& font, rgb_color color)
{
    if (!string)
        return;
    FontEntry& entry = EntryFor(font);
    bool simple = entry.advance > 0;
    for (const char* p = string; simple && *p; p++)
        simple = IsPrintable(static_cast<unsigned char>(*p));
    if (simple) {
        BPoint pen = baseline;
        for (const char* p = string; *p; p++) {
            DrawChar(static_cast<unsigned char>(*p), pen, font, color);
            pen.x += float(entry.advance);
        }
        return;
    }
    // The text's extent is not measured: every row a line of it could reach,
    // across the clip.
    const float extent = float(2 * (entry.ascent + entry.descent));
    const float y = baseline.y + fOrigin.y;
    TouchLogical(QRectF(fClip.left(), y - extent, fClip.width(), 2 * extent));
    QPainter& painter = Painter();
    painter.setFont(entry.qfont);
    painter.setPen(ToQColor(color));
    painter.drawText(QPointF(baseline.x + fOrigin.x, baseline.y + fOrigin.y),
                     QString::fromUtf8(string));
}

}  // namespace platform
