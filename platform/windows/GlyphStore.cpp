// SPDX-License-Identifier: MIT
#include "GlyphStore.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "Canvas.h"

namespace platform {

namespace {

// Renders characters into pixel tables shared by all threads, one table for each font, colour and
// ratio. GlyphTableFor finds or creates an empty table, ReadyGlyph fills it on the first miss, and
// CellOver adds copies of a glyph already blended over a background. One lock covers every write;
// a finished glyph or cell is published by an atomic store that comes after its data, so the usual
// path only loads that atomic and reads.
constexpr int kGlyphPad = 2;

struct Store {
    std::mutex lock;
    // Tables are held by pointer and never erased, so a reference handed out stays valid while
    // others are added. The ratio is compared exactly.
    std::map<std::tuple<int, uint32_t, double>, std::unique_ptr<GlyphTable>> tables;
    size_t rendered = 0;
};

// Never destroyed: windows' threads may still draw while the process ends.
Store& TheStore()
{
    static Store* store = new Store;
    return *store;
}

uint32_t Packed(rgb_color c)
{
    return (uint32_t(c.red) << 24) | (uint32_t(c.green) << 16) | (uint32_t(c.blue) << 8) | c.alpha;
}

// A glyph is rendered onto a transparent image whose top-left lies kGlyphPad
// pixels left of the pen and above the ascent line, then cut to its ink.
void Render(Glyph& glyph, unsigned char c, const QFont& qfont, const FontFacts& font,
            rgb_color color, double ratio)
{
    QFontMetrics metrics(qfont);
    const QChar shown(c);
    const int width = metrics.horizontalAdvance(shown) + 2 * kGlyphPad;
    const int height = font.ascent + font.descent + 2 * kGlyphPad;
    // Rounded up so that no part of the padded box is lost: 11 logical pixels at a ratio of 1.5
    // make 17, not 16.
    QImage full(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)),
                QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the search for ink below relies on untouched ones
    // having alpha 0.
    full.fill(Qt::transparent);
    {
        QPainter painter(&full);
        painter.setFont(qfont);
        painter.setPen(QColor(color.red, color.green, color.blue, color.alpha));
        painter.drawText(QPointF(kGlyphPad, kGlyphPad + font.ascent), QString(shown));
    }
    // Keep only the rows and columns with ink: fewer pixels to blend.
    const int fullWidth = full.width(), fullHeight = full.height();
    // The box starts inside out; x1 still at -1 after the scan means no ink, as for a space, and
    // the glyph keeps width 0, which Blit skips.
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
        glyph.width = x1 - x0 + 1;
        glyph.height = y1 - y0 + 1;
        glyph.pixels.resize(size_t(glyph.width) * size_t(glyph.height));
        for (int y = 0; y < glyph.height; y++) {
            const auto* line = reinterpret_cast<const uint32_t*>(full.constScanLine(y0 + y)) + x0;
            std::copy_n(line, glyph.width, glyph.pixels.begin() + ptrdiff_t(y) * glyph.width);
        }
        glyph.bits = reinterpret_cast<const unsigned char*>(glyph.pixels.data());
        glyph.stride = ptrdiff_t(glyph.width) * 4;
        // Rounds up to a multiple of four: 7 becomes 8, 8 stays 8. RowIs and CopyRow step four
        // pixels at a time and would run past the row with any other width.
        glyph.cellWidth = (glyph.width + 3) & ~3;
        // A row without ink inside the box, such as the gap under the dot of an i, keeps {0, 0},
        // so the blending loops do nothing there.
        glyph.ink.assign(size_t(glyph.height), {0, 0});
        for (int y = 0; y < glyph.height; y++) {
            const uint32_t* line = glyph.pixels.data() + ptrdiff_t(y) * glyph.width;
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
    // The pen stands pad pixels from the left and pad + ascent from the top of the full image.
    // With a ratio of 1.5 and an ascent of 11 these are 3 and 17, so ink starting at row 5 gets dy
    // = 5 - 3 - 17 = -15.
    const int pad = int(std::lround(kGlyphPad * ratio));
    const int ascent = int(std::lround(font.ascent * ratio));
    glyph.dx = x0 - pad;
    glyph.dy = y0 - pad - ascent;
}

}  // namespace

GlyphTable& GlyphTableFor(const FontFacts& font, rgb_color color, double ratio)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    auto& table = store.tables[std::make_tuple(font.index, Packed(color), ratio)];
    if (!table) {
        table = std::make_unique<GlyphTable>();
        table->color = color;
        table->ratio = ratio;
    }
    return *table;
}

const Glyph& ReadyGlyph(GlyphTable& table, unsigned char c, const QFont& qfont,
                        const FontFacts& font)
{
    // The character must lie between kFirstGlyph and kLastGlyph, as nothing here checks it;
    // GlyphOf turns other bytes into the dot first.
    Glyph& glyph = table.glyphs[size_t(c - kFirstGlyph)];
    if (glyph.ready.load(std::memory_order_acquire))
        return glyph;
    // The whole table at once, by the thread that first misses one: windows
    // drawing side by side then never render glyphs of the same table each,
    // which would build a font engine on each of their threads.
    Store& store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    for (unsigned char k = kFirstGlyph; k <= kLastGlyph; k++) {
        Glyph& each = table.glyphs[size_t(k - kFirstGlyph)];
        // Another thread may have filled the table while this one waited for the lock. The lock
        // already orders these reads, so a relaxed load is enough.
        if (!each.ready.load(std::memory_order_relaxed)) {
            Render(each, k, qfont, font, table.color, table.ratio);
            store.rendered++;
            each.ready.store(true, std::memory_order_release);
        }
    }
    return glyph;
}

void PrepareGlyphs(const BFont& font, rgb_color color, double ratio)
{
    const FontFacts& facts = FactsOf(font);
    GlyphTable& table = GlyphTableFor(facts, color, ratio);
    // The first glyph is the first that ReadyGlyph renders, so when it is ready the table is
    // complete or another thread is filling it under the lock.
    if (!table.glyphs[0].ready.load(std::memory_order_acquire))
        ReadyGlyph(table, kFirstGlyph, ToQFont(font), facts);
}

const GlyphCell* CellOver(const Glyph& glyph, uint32_t background)
{
    int count = glyph.cellCount.load(std::memory_order_acquire);
    for (int k = 0; k < count; k++)
        if (glyph.cells[size_t(k)].background == background)
            return &glyph.cells[size_t(k)];
    // Cells are never removed, so a full set stays full and needs no lock to be sure.
    if (count == kCellsPerGlyph)
        return nullptr;
    Store& store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    const int seen = count;
    count = glyph.cellCount.load(std::memory_order_relaxed);
    // Only cells added since the first look need checking: with 2 seen and 4 now, those at 2 and
    // 3.
    for (int k = seen; k < count; k++)
        if (glyph.cells[size_t(k)].background == background)
            return &glyph.cells[size_t(k)];
    if (count == kCellsPerGlyph)
        return nullptr;
    GlyphCell& cell = glyph.cells[size_t(count)];
    const int width = glyph.cellWidth;
    // Filling with the background first leaves the widened columns right, since the loop below
    // writes only glyph.width pixels per row.
    cell.pixels.assign(size_t(width) * size_t(glyph.height), background);
    for (int row = 0; row < glyph.height; row++) {
        const uint32_t* src = glyph.pixels.data() + ptrdiff_t(row) * glyph.width;
        uint32_t* out = &cell.pixels[size_t(row) * size_t(width)];
        for (int i = 0; i < glyph.width; i++)
            out[i] = Over(src[i], background);
    }
    cell.background = background;
    // Must come last: readers look only below the count, so until this store none of them touches
    // the cell being written.
    glyph.cellCount.store(count + 1, std::memory_order_release);
    return &cell;
}

size_t GlyphsRendered()
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    return store.rendered;
}

}  // namespace platform
