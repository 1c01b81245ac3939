// SPDX-License-Identifier: MIT
// Characters on the canvas: glyphs from the process's store, copied as
// cells where they lie on one colour, blended elsewhere.
#include "Canvas.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CanvasPixels.h"

namespace platform {

namespace {

// How far to the right of a glyph's row its memory is asked for early: a few
// cells at any ratio.
constexpr qsizetype kPrefetchAhead = 192;

}  // namespace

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
    // Measured once in the process: no font engine of this thread's own.
    auto entry = std::make_unique<FontEntry>();
    entry->font = font;
    entry->qfont = ToQFont(font);
    entry->facts = &FactsOf(font);
    entry->ascent = entry->facts->ascent;
    entry->descent = entry->facts->descent;
    entry->advance = entry->facts->advance;
    fLastFont = entry.get();
    fFonts.push_back(std::move(entry));
    return *fLastFont;
}

// A glyph of the process's store, rendered on the thread that first drew it
// in this font, colour and ratio.
const Glyph& Canvas::GlyphOf(FontEntry& entry, unsigned char c, rgb_color color)
{
    const uint64_t key = (uint64_t(entry.facts->index) << 32) | (uint64_t(color.red) << 24)
        | (uint64_t(color.green) << 16) | (uint64_t(color.blue) << 8) | color.alpha;
    if (key != fLastGlyphKey) {
        GlyphTable*& table = fGlyphs[key];
        if (!table)
            table = &GlyphTableFor(*entry.facts, color, fRatio);
        fLastGlyphs = table;
        fLastGlyphKey = key;
    }
    // Every byte without a glyph of its own shows as the dot: one picture
    // serves them all.
    if (!IsPrintable(c))
        c = '.';
    return ReadyGlyph(*fLastGlyphs, c, entry.qfont, *entry.facts);
}

void Canvas::DrawChar(unsigned char c, BPoint baseline, const BFont& font, rgb_color color)
{
    Hold();
    FontEntry& entry = EntryFor(font);
    Blit(GlyphOf(entry, c, color), baseline.x + fOrigin.x, baseline.y + fOrigin.y);
}

// Draws a glyph with its pen at a logical position, inside the clip.
// Thousands of these make a repaint, so these are plain loops instead of
// painter calls.
void Canvas::Blit(const Glyph& glyph, double x, double y)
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
    if (ReferenceDrawing())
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
void Canvas::BlendInk(const Glyph& glyph, int left, int top, int x0, int y0, int x1, int y1)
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
void Canvas::BlendGlyph(const Glyph& glyph, int left, int top, int x0, int y0, int x1, int y1)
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
// drawing nothing, when the cell is not wholly inside the clip, its first
// row is not of one colour, or the glyph keeps no cell over that colour.
bool Canvas::CopyCell(const Glyph& glyph, int left, int top)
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
    const GlyphCell* cell = CellOver(glyph, background);
    if (!cell)
        return false;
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
