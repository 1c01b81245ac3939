// SPDX-License-Identifier: MIT
// The geometry of the hex dump in one place: the grid from the font and the
// view's size, where each cell and cursor box is drawn, and the inverse that
// maps a pointer position back to a byte. Drawing and the mouse both use it,
// so they cannot disagree.
//
// Text line 0 is the header, line 1 is empty, line 2 + r is data row r.
// Cells 0-7 of a data row hold its address, cells 10 + 3i and 11 + 3i the two
// digits of byte i, and cell 10 + 3 * columns + i byte i as a character,
// shifted 2 pixels to the right. An address of more than eight digits (a
// file beyond 4 GiB) takes extra cells, and every byte cell moves right by
// them.
#pragma once

#include "Rect.h"
#include "SupportDefs.h"

class BFont;

struct HexLayout {
    int32 charwidth = 0;
    int32 lineheight = 0;
    int32 columns = 0;  // may be 0 or negative in a view narrower than 14 cells
    int32 rows = 0;     // may be 0 or negative in a view lower than 3 lines
    int32 extra = 0;    // address cells beyond eight

    // The grid for a cell of charwidth x lineheight pixels in bounds. A page
    // never holds more bytes than the file window: rows are capped so that
    // columns * rows <= 16384, and the lines below stay blank.
    // extra address cells come off the width before the columns are
    // counted.
    static HexLayout ForCell(int32 charwidth, int32 lineheight, BRect bounds, int32 extra = 0);
    // The grid for the font: a cell is the advance of one character
    // ("XXX" minus "XX") wide and ascent + descent + leading high.
    static HexLayout ForFont(const BFont& font, BRect bounds, int32 extra = 0);
    // Hexadecimal digits for the addresses of a file whose largest position
    // is largest: eight while they suffice, else as many as it needs.
    static int32 AddressDigits(int64 largest);
    static int32 CharWidthOf(const BFont& font);
    static int32 LineHeightOf(const BFont& font);
    // Distance from the top of a text line to its baseline.
    static float BaselineOffsetOf(const BFont& font);

    // Bytes on the page, 0 when the grid has no cells.
    int64 PageSize() const;

    // Pixel positions, from the view's left and top edge.
    int32 HexX(int32 column) const;   // high digit of byte column
    int32 CharX(int32 column) const;  // character of byte column
    int32 LineTop(int32 line) const;  // top of text line
    int32 RowTop(int32 row) const { return LineTop(row + 2); }
    // Baseline of the previous cursor character as DrawMark redraws it.
    int32 MarkCharBaseline(int32 row) const;

    // The cursor boxes around a byte whose pair starts at hexX, whose
    // character cell starts at charX, on the line that starts at top.
    BRect HexBox(int32 hexX, int32 top) const;
    BRect CharBox(int32 charX, int32 top) const;

    // Behind a selected byte at (x, baseline): its pair and its character.
    BRect HexTint(float x, float baseline) const;
    BRect CharTint(float xc, float baseline) const;

    // The byte cell under a point, the inverse of the positions above.
    struct Hit {
        bool inside = false;
        int32 column = -1;  // byte column
        int32 row = -1;     // data row
        int64 index = -1;   // display index: row * columns + column
    };
    Hit HitTest(BPoint where) const;
};

// The digit of the low four bits of value: 0 to 9, then A to F.
char HexDigit(uint32 value);
