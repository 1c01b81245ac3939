// SPDX-License-Identifier: MIT
// The hex dump on screen: the whole view on every Draw, and the cursor boxes
// alone in DrawMark.
#include <cstdio>

#include "BHexView.h"
#include "Font.h"
#include "HexLayout.h"

namespace {

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kSelectionTint = {51, 136, 255, 255};
constexpr rgb_color kCursorRed = {255, 0, 0, 255};

}  // namespace

void BHexView::Draw(BRect updateRect)
{
    // The rectangle asked for plays no part: the whole view is repainted.
    BRect bounds = Bounds();
    BView::Draw(bounds);
    FillRect(bounds, B_SOLID_LOW);

    const BFont& font = *be_fixed_font;
    int64 top = offset + showoffset;
    // The address column is as wide as the file's last position needs.
    const int32 digits = HexLayout::AddressDigits(filesize - 1);
    HexLayout layout = HexLayout::ForFont(font, bounds, digits - 8);
    charwidth = layout.charwidth;
    lineheight = layout.lineheight;
    columns = layout.columns;
    rows = layout.rows;
    addressextra = layout.extra;
    float baseline = HexLayout::BaselineOffsetOf(font);

    char text[64];
    // A page before the start of the file (after a failed reload) shows its
    // negative addresses as the two's complement of as many digits as the
    // column has. A page past the end of the file may show longer addresses
    // than the column's: they take the blank cells before the bytes rather
    // than lose their high digits.
    const uint64 mask = digits >= 16 ? ~uint64(0) : (uint64(1) << (4 * digits)) - 1;
    snprintf(text, sizeof(text), "Current offset %lld [0x%llX]", (long long)top,
             (unsigned long long)(top < 0 ? uint64(top) & mask : uint64(top)));
    DrawString(text, BPoint(bounds.left, bounds.top + baseline));

    for (int32 r = 0; r < rows; r++) {
        float y = bounds.top + baseline + float(layout.LineTop(r + 2));
        SetHighColor(kBlack);
        int64 address = top + int64(r) * columns;
        snprintf(text, sizeof(text), "%.*llX", int(digits),
                 (unsigned long long)(address < 0 ? uint64(address) & mask : uint64(address)));
        DrawString(text, BPoint(bounds.left, y));

        for (int32 i = 0; i < columns; i++) {
            int64 index = showoffset + int64(r) * columns + i;
            if (index < 0 || index >= len)
                continue;
            int64 position = offset + index;
            float x = bounds.left + float(layout.HexX(i));
            float xc = bounds.left + float(layout.CharX(i));
            if (selstart <= position && position <= selend) {
                SetLowColor(kSelectionTint);
                FillRect(layout.HexTint(x, y), B_SOLID_LOW);
                FillRect(layout.CharTint(xc, y), B_SOLID_LOW);
            }
            const uint8* colour = colors[index];
            SetHighColor(make_color(colour[0], colour[1], colour[2]));
            uint8 byte = data[index];
            DrawChar(HexDigit(byte >> 4), BPoint(x, y));
            DrawChar(HexDigit(byte), BPoint(x + float(charwidth), y));
            DrawChar(char(byte), BPoint(xc, y));
            SetLowColor(kWhite);
        }
    }
    // The whole view was painted afresh: no old box is left to erase.
    boxshown = false;
    DrawMark();
    followpointer();
}

void BHexView::DrawMark()
{
    HexLayout layout{charwidth, lineheight, columns, rows, addressextra};

    // Erase the previous boxes, in the selection tint when the byte now in
    // that cell is selected.
    if (boxshown) {
        SetHighColor(kWhite);
        int64 previous = offset + showoffset + oldidx;
        if (selstart <= previous && previous <= selend) {
            SetHighColor(kSelectionTint);
            SetLowColor(kSelectionTint);
        }
        StrokeRect(layout.HexBox(hxpos, ypos), B_SOLID_HIGH);
        StrokeRect(layout.CharBox(axpos, ypos), B_SOLID_HIGH);

        // The erase stroked over the previous cursor character; draw it again.
        SetHighColor(kBlack);
        if (columns > 0) {
            int64 index = showoffset + oldidx;
            if (index >= 0 && index < len) {
                BPoint where(float(layout.CharX(oldidx % columns)),
                             float(layout.MarkCharBaseline(oldidx / columns)));
                DrawChar(char(data[index]), where);
            }
        }
        SetLowColor(kWhite);
        boxshown = false;
    }

    if (columns > 0) {
        int64 rel = markpos - offset - showoffset;
        if (rel >= 0 && rel < int64(rows) * columns) {
            int32 row = int32(rel / columns);
            int32 col = int32(rel - int64(row) * columns);
            hxpos = layout.HexX(col);
            axpos = layout.CharX(col);
            ypos = layout.RowTop(row);
            SetHighColor(kCursorRed);
            StrokeRect(layout.HexBox(hxpos, ypos), B_SOLID_HIGH);
            StrokeRect(layout.CharBox(axpos, ypos), B_SOLID_HIGH);
            oldidx = int32(rel);
            boxshown = true;
        }
    }
    SetHighColor(kBlack);
    tellwatchers();
}

void BHexView::DrawCharHex(char c, BPoint where)
{
    DrawChar(HexDigit(uint8(c)), where);
}
