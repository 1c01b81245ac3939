// SPDX-License-Identifier: MIT
#include "HexLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "BBuffer.h"
#include "Font.h"

namespace {

// Rounds toward zero; values beyond int32 are held at its limits, so that
// no conversion of a float is out of range.
int32 Truncate(double value)
{
    // std::clamp hands a NaN straight through, and converting that to int32 is undefined, so it
    // becomes 0 first.
    if (std::isnan(value))
        return 0;
    return int32(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

int32 Narrow(int64 value)
{
    return int32(std::clamp<int64>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// Ten cells go to the address and its gap, then each byte takes four: two digits, a blank and its
// character. With 8-pixel cells and a width of 639, 79 cells fit, and (79 - 10) / 4 gives 17
// columns. A height of 479 with 16-pixel lines gives 29 - 2 = 27 rows.
HexLayout HexLayout::ForCell(int32 charwidth, int32 lineheight, BRect bounds, int32 extra)
{
    HexLayout layout;
    layout.charwidth = charwidth;
    layout.lineheight = lineheight;
    layout.extra = extra > 0 ? extra : 0;
    double width = double(bounds.right) - bounds.left;
    double height = double(bounds.bottom) - bounds.top;
    // A font whose cell truncates to zero pixels leaves no room for a cell.
    layout.columns =
        charwidth > 0 ? Narrow(int64(Truncate(width / charwidth)) - 10 - layout.extra) / 4 : 0;
    layout.rows = lineheight > 0 ? Narrow(int64(Truncate(height / lineheight)) - 2) : 0;
    if (layout.columns > kFileWindowSize)
        layout.columns = kFileWindowSize;
    // The columns are capped first, so this quotient is at least 1. It rounds down: 17 columns
    // allow 963 rows, 16371 bytes.
    if (layout.columns > 0 && layout.rows > kFileWindowSize / layout.columns)
        layout.rows = kFileWindowSize / layout.columns;
    return layout;
}

int32 HexLayout::CharWidthOf(const BFont& font)
{
    return Truncate(double(font.StringWidth("XXX")) - font.StringWidth("XX"));
}

int32 HexLayout::LineHeightOf(const BFont& font)
{
    font_height height;
    font.GetHeight(&height);
    return Truncate(double(height.ascent) + height.descent + height.leading);
}

float HexLayout::BaselineOffsetOf(const BFont& font)
{
    font_height height;
    font.GetHeight(&height);
    return height.ascent + height.leading;
}

HexLayout HexLayout::ForFont(const BFont& font, BRect bounds, int32 extra)
{
    return ForCell(CharWidthOf(font), LineHeightOf(font), bounds, extra);
}

int32 HexLayout::AddressDigits(int64 largest)
{
    int32 digits = 8;
    // Stopping at 16 digits keeps the shift at 60 or less, below the width of the type. 0xFFFFFFFF
    // still fits eight digits; 0x100000000 takes nine.
    while (digits < 16 && largest > 0 && (uint64(largest) >> (4 * digits)) != 0)
        digits++;
    return digits;
}

int64 HexLayout::PageSize() const
{
    // Two negative counts would multiply to a positive size.
    if (columns <= 0 || rows <= 0)
        return 0;
    return int64(columns) * rows;
}

int32 HexLayout::HexX(int32 column) const
{
    return Narrow((10 + int64(extra) + 3 * int64(column)) * charwidth);
}

int32 HexLayout::CharX(int32 column) const
{
    return Narrow((10 + int64(extra) + 3 * int64(columns) + column) * charwidth + 2);
}

int32 HexLayout::LineTop(int32 line) const
{
    return Narrow(int64(line) * lineheight);
}

int32 HexLayout::MarkCharBaseline(int32 row) const
{
    // Row r ends where text line r + 3 starts; the baseline is 3 pixels above that.
    return Narrow((int64(row) + 3) * lineheight - 3);
}

BRect HexLayout::HexBox(int32 hexX, int32 top) const
{
    // The box reaches half a cell into the blank on either side of the pair: with 8-pixel cells
    // and hexX 128 it runs from 124 to 148.
    return BRect(float(int64(hexX) - charwidth / 2), float(top),
                 float(int64(hexX) + (5 * int64(charwidth)) / 2),
                 float(int64(top) + lineheight - 1));
}

BRect HexLayout::CharBox(int32 charX, int32 top) const
{
    return BRect(float(charX), float(top), float(int64(charX) + charwidth - 1),
                 float(int64(top) + lineheight - 1));
}

BRect HexLayout::HexTint(float x, float baseline) const
{
    return BRect(x - 3, baseline + 3 - lineheight, x + 2.0f * charwidth + 3, baseline + 2);
}

BRect HexLayout::CharTint(float xc, float baseline) const
{
    return BRect(xc, baseline + 3 - lineheight, xc + charwidth - 1, baseline + 2);
}

HexLayout::Hit HexLayout::HitTest(BPoint where) const
{
    Hit hit;
    // Both cell sizes are divisors below, so zero must leave here, with the hit still marked as
    // outside.
    if (charwidth <= 0 || lineheight <= 0 || columns <= 0 || rows <= 0)
        return hit;
    int64 cell = Truncate(where.x) / charwidth;
    int64 line = Truncate(where.y) / lineheight;
    // The address's extra cells come off before the byte cells are told
    // apart.
    cell -= extra;
    if (cell < 10 || cell > 4 * int64(columns) + 9 || line < 2 || line > int64(rows) + 1)
        return hit;
    int64 characters = 3 * int64(columns) + 10;
    // The blank after a pair counts as part of its byte: cells 16, 17 and 18 all give column 2.
    // With 17 columns the characters start at cell 61.
    int64 column = cell >= characters ? cell - characters : (cell - 10) / 3;
    hit.inside = true;
    hit.column = int32(column);
    hit.row = int32(line - 2);
    hit.index = int64(hit.row) * columns + hit.column;
    return hit;
}

char HexDigit(uint32 value)
{
    value &= 0xF;
    return char(value < 10 ? '0' + value : 'A' + (value - 10));
}
