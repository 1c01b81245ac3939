// SPDX-License-Identifier: MIT
// The geometry of the dump: the grid formulas and the hit test that inverts
// them, checked as tables without a window.
#include <gtest/gtest.h>

#include "BBuffer.h"
#include "Font.h"
#include "HexLayout.h"

namespace {

TEST(HexLayout, GridFromCellAndBounds)
{
    struct Case {
        int32 charwidth, lineheight;
        BRect bounds;
        int32 columns, rows;
    } cases[] = {
        {7, 13, BRect(0, 0, 500, 300), 15, 21},  // the worked example
        {7, 14, BRect(0, 0, 523, 272), 16, 17},  // the editor's view below its menu bar
        {7, 14, BRect(0, 0, 13 * 7, 100), 0, 5},  // 13 cells: no byte column
        {7, 14, BRect(0, 0, 6 * 7, 100), -1, 5},  // 6 cells
        {7, 14, BRect(0, 0, 500, 27), 15, -1},    // less than three lines high
        {0, 14, BRect(0, 0, 500, 300), 0, 19},    // a cell of no width divides nothing
        // A page never outgrows the 16384-byte file window.
        {1, 1, BRect(0, 0, 4000, 4000), 997, 16},
        {1, 1, BRect(0, 0, 70000, 10), kFileWindowSize, 1},
    };
    for (const Case& c : cases) {
        HexLayout layout = HexLayout::ForCell(c.charwidth, c.lineheight, c.bounds);
        EXPECT_EQ(layout.columns, c.columns) << c.bounds.right << " x " << c.bounds.bottom;
        EXPECT_EQ(layout.rows, c.rows) << c.bounds.right << " x " << c.bounds.bottom;
        EXPECT_LE(layout.PageSize(), kFileWindowSize);
    }
}

TEST(HexLayout, FixedFontCell)
{
    EXPECT_EQ(HexLayout::CharWidthOf(*be_fixed_font), 7);
    EXPECT_EQ(HexLayout::LineHeightOf(*be_fixed_font), 14);
}

TEST(HexLayout, CellPositionsAndBoxes)
{
    HexLayout layout{7, 14, 15, 21};
    EXPECT_EQ(layout.HexX(0), 70);
    EXPECT_EQ(layout.HexX(2), 112);
    EXPECT_EQ(layout.CharX(0), 55 * 7 + 2);
    EXPECT_EQ(layout.RowTop(0), 28);
    EXPECT_EQ(layout.MarkCharBaseline(1), 4 * 14 - 3);
    EXPECT_EQ(layout.HexBox(70, 28), BRect(67, 28, 87, 41));
    EXPECT_EQ(layout.CharBox(387, 28), BRect(387, 28, 393, 41));
}

// Every point of every cell of the page hits its byte; a byte's two digits
// and the blank after them, and its character, all hit the same byte.
TEST(HexLayout, HitTestInvertsTheLayout)
{
    HexLayout layout{7, 14, 15, 21};
    for (int32 row = 0; row < layout.rows; row++)
        for (int32 column = 0; column < layout.columns; column++) {
            int32 top = layout.RowTop(row);
            int64 index = int64(row) * layout.columns + column;
            for (int32 dx = 0; dx < 3 * layout.charwidth; dx += 3) {
                HexLayout::Hit hit = layout.HitTest(BPoint(float(layout.HexX(column) + dx),
                                                           float(top + 13)));
                ASSERT_TRUE(hit.inside);
                EXPECT_EQ(hit.index, index);
            }
            HexLayout::Hit onChar = layout.HitTest(
                BPoint(float(layout.CharX(column) + 3), float(top)));
            ASSERT_TRUE(onChar.inside);
            EXPECT_EQ(onChar.column, column);
            EXPECT_EQ(onChar.row, row);
        }
}

TEST(HexLayout, HitTestOutside)
{
    HexLayout layout{7, 14, 15, 21};
    struct Case {
        const char* what;
        BPoint where;
        bool inside;
    } cases[] = {
        {"address column", BPoint(30, 40), false},
        {"blank before the pairs", BPoint(69, 40), false},
        {"first pair", BPoint(70, 28), true},
        {"header line", BPoint(100, 5), false},
        {"empty line", BPoint(100, 27), false},
        {"first character of a line", BPoint(55 * 7, 40), true},
        {"last character", BPoint(69 * 7 + 6, 40), true},
        {"blank right of the last character", BPoint(70 * 7, 40), false},
        {"last data row", BPoint(100, 22 * 14 + 13), true},
        {"below the last data row", BPoint(100, 23 * 14), false},
        {"left of the view", BPoint(-3, 40), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout.HitTest(c.where).inside, c.inside) << c.what;
    // No byte column: nothing is inside.
    EXPECT_FALSE((HexLayout{7, 14, 0, 5}).HitTest(BPoint(70, 30)).inside);
}

TEST(HexLayout, HexDigits)
{
    EXPECT_EQ(HexDigit(0x4), '4');
    EXPECT_EQ(HexDigit(0xA), 'A');
    EXPECT_EQ(HexDigit(0xAF), 'F');
    EXPECT_EQ(HexDigit(0xAF >> 4), 'A');
}

}  // namespace
