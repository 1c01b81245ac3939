// SPDX-License-Identifier: MIT
// The pictures of characters, rendered once for the whole process: every
// window's canvas draws from the same glyphs, so a window whose characters
// another window has drawn renders none and needs no font engine of its own.
// Glyphs and their cells are written once, under the store's lock, and then
// only read; readers take no lock.
#pragma once

#include <QFont>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FontFacts.h"
#include "GraphicsDefs.h"

namespace platform {

// The printable ASCII characters; every other byte shows as the dot.
constexpr unsigned char kFirstGlyph = 0x20;
constexpr unsigned char kLastGlyph = 0x7E;

// The glyph already blended over one opaque background, as whole rows of
// pixels: its ink box widened to a multiple of four pixels, the widening in
// the background itself.
struct GlyphCell {
    std::vector<uint32_t> pixels;
    uint32_t background = 0;
};

// How many backgrounds a glyph keeps cells for; over any other it is blended.
constexpr int kCellsPerGlyph = 8;

// A rendered glyph, premultiplied and cut to its ink, and where its top-left
// lies in device pixels from the pen position on the baseline.
struct Glyph {
    std::vector<uint32_t> pixels;
    // Width 0 when the glyph has no ink; bits and stride (in bytes) are the
    // pixels', read without a call for every glyph drawn.
    int width = 0;
    int height = 0;
    const unsigned char* bits = nullptr;
    std::ptrdiff_t stride = 0;
    int dx = 0;
    int dy = 0;
    int cellWidth = 0;
    // Per row, the first pixel with ink and the one after the last.
    std::vector<std::array<int, 2>> ink;
    std::atomic<bool> ready{false};
    // Cells are only ever added, the count last: what a reader has seen of
    // them stays as it was.
    mutable std::array<GlyphCell, kCellsPerGlyph> cells;
    mutable std::atomic<int> cellCount{0};
};

// The glyphs of one font in one colour at one device pixel ratio.
struct GlyphTable {
    rgb_color color;
    double ratio = 1;
    std::array<Glyph, kLastGlyph - kFirstGlyph + 1> glyphs;
};

// The table for the font, colour and ratio; it lives as long as the process.
GlyphTable& GlyphTableFor(const FontFacts& font, rgb_color color, double ratio);

// The glyph of a printable character. The first glyph asked of a table
// renders all of its glyphs, with qfont (the caller's own copy of the font).
const Glyph& ReadyGlyph(GlyphTable& table, unsigned char c, const QFont& qfont,
                        const FontFacts& font);

// Renders the font's glyphs in the colour at the ratio on the calling thread,
// unless they are rendered already.
void PrepareGlyphs(const BFont& font, rgb_color color, double ratio);

// The glyph's cell over the background, made on its first use; null when the
// glyph has cells over as many other backgrounds as it keeps.
const GlyphCell* CellOver(const Glyph& glyph, uint32_t background);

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

// How many glyphs this process has rendered; for tests.
size_t GlyphsRendered();

}  // namespace platform
