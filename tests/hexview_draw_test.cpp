// SPDX-License-Identifier: MIT
// The hex dump on screen, read back from the window's published picture:
// header, addresses, pairs and characters in the cells of the layout, the
// selection tint, byte colours, and the cursor boxes with their erasing.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "View.h"
#include "hexview_harness.h"

namespace {

using hextest::AnyPixel;
using hextest::HexWindow;
using hextest::kBlack;
using hextest::kRed;
using hextest::kTint;
using hextest::kWhite;
using hextest::OutlineIs;
using hextest::SameColour;

constexpr int32 kCell = 7, kLine = 14;

// Which pixels of one character cell are not the background.
using Mask = std::vector<bool>;

Mask MaskAt(const testdriver::Picture& picture, int32 x, int32 top, rgb_color background)
{
    Mask mask;
    for (int32 y = top + 1; y < top + kLine - 1; y++)
        for (int32 dx = 0; dx < kCell; dx++)
            mask.push_back(!SameColour(picture.At(x + dx, y), background));
    return mask;
}

// Draws a line of text one character per cell, as the reference for what a
// character looks like in a cell.
class ReferenceView : public BView {
public:
    ReferenceView(BRect frame, std::string text)
        : BView(frame, "reference", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fText(std::move(text))
    {
        SetFont(be_fixed_font);
    }
    void Draw(BRect) override
    {
        SetLowColor(255, 255, 255);
        FillRect(Bounds(), B_SOLID_LOW);
        SetHighColor(0, 0, 0);
        float baseline = HexLayout::BaselineOffsetOf(*be_fixed_font);
        for (size_t i = 0; i < fText.size(); i++)
            DrawChar(fText[i], BPoint(float(i * kCell), baseline));
        drawn = true;
    }
    std::atomic<bool> drawn{false};

private:
    std::string fText;
};

// The mask of every byte value, drawn once.
const Mask& Glyph(uint8 c)
{
    static std::map<uint8, Mask> glyphs;
    if (glyphs.empty()) {
        std::string all;
        for (int v = 1; v < 256; v++)
            all.push_back(char(v));
        auto* window = new BWindow(BRect(10, 10, 10 + 256 * kCell, 10 + 2 * kLine), "glyphs",
                                   B_TITLED_WINDOW, 0);
        auto* view = new ReferenceView(window->Bounds(), all);
        window->AddChild(view);
        window->Show();
        EXPECT_WAIT(testdriver::WaitUntil([view] { return view->drawn.load(); }));
        EXPECT_WAIT(testdriver::WaitIdle(window));
        testdriver::Picture picture = testdriver::PublishedFrame(window);
        for (int v = 1; v < 256; v++)
            glyphs[uint8(v)] = MaskAt(picture, (v - 1) * kCell, 0, kWhite);
        EXPECT_WAIT(testdriver::RunOnLooper(window, [window] { window->Quit(); }));
    }
    return glyphs[c];
}

// Whether the cells from x on show the text, one character per cell.
::testing::AssertionResult ShowsText(const testdriver::Picture& picture, int32 x, int32 top,
                                     const std::string& text)
{
    for (size_t i = 0; i < text.size(); i++) {
        Mask shown = MaskAt(picture, x + int32(i) * kCell, top, kWhite);
        if (shown != Glyph(uint8(text[i])))
            return ::testing::AssertionFailure()
                << "character " << i << " ('" << text[i] << "') of \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
}

bool CellIsBlank(const testdriver::Picture& picture, int32 x, int32 top)
{
    return !AnyPixel(picture, BRect(float(x), float(top), float(x + kCell - 1),
                                    float(top + kLine - 1)),
                     kBlack)
        && MaskAt(picture, x, top, kWhite) == Mask(size_t(kCell * (kLine - 2)), false);
}

struct Drawing : ::testing::Test {
    testsupport::TempDir dir;

    // A repaint of the whole view after changing its state on its thread.
    template <typename F>
    testdriver::Picture Repaint(HexWindow& h, F change)
    {
        h.On([&] {
            change();
            h.view->Draw(h.view->Bounds());
        });
        h.Idle();
        return h.Frame();
    }
};

TEST_F(Drawing, ASmallFileShowsHeaderAddressesPairsAndCharacters)
{
    std::vector<uint8> bytes(20);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8(0x30 + i);
    bytes[0] = 0x41;
    bytes[17] = 0xAF;
    HexWindow h(dir.Write("small.bin", bytes));
    HexLayout layout = h.Layout();
    ASSERT_EQ(layout.charwidth, kCell);
    ASSERT_EQ(layout.lineheight, kLine);
    ASSERT_EQ(layout.columns, 16);
    ASSERT_EQ(layout.rows, 18);
    // The cursor boxes would cover the edges of the cells looked at.
    testdriver::Picture picture = Repaint(h, [&] { h.view->markpos = 200; });

    EXPECT_TRUE(ShowsText(picture, 0, 0, "Current offset 0 [0x0]"));
    EXPECT_TRUE(ShowsText(picture, 0, layout.RowTop(0), "00000000"));
    EXPECT_TRUE(ShowsText(picture, 0, layout.RowTop(1), "00000010"));
    // Rows after the end of the file keep their addresses.
    EXPECT_TRUE(ShowsText(picture, 0, layout.RowTop(17), "00000110"));

    struct Cell {
        int64 index;
        const char* digits;
    } cells[] = {{0, "41"}, {1, "31"}, {15, "3F"}, {16, "40"}, {17, "AF"}, {19, "43"}};
    for (const Cell& c : cells) {
        int32 column = int32(c.index % 16), row = int32(c.index / 16);
        EXPECT_TRUE(ShowsText(picture, layout.HexX(column), layout.RowTop(row), c.digits));
        EXPECT_TRUE(ShowsText(picture, layout.CharX(column), layout.RowTop(row),
                              std::string(1, char(bytes[size_t(c.index)]))));
    }
    // Cells past the end of the file stay empty.
    for (int32 column : {4, 5, 15}) {
        EXPECT_TRUE(CellIsBlank(picture, layout.HexX(column), layout.RowTop(1)));
        EXPECT_TRUE(CellIsBlank(picture, layout.HexX(column) + kCell, layout.RowTop(1)));
        EXPECT_TRUE(CellIsBlank(picture, layout.CharX(column), layout.RowTop(1)));
    }
    EXPECT_TRUE(CellIsBlank(picture, layout.HexX(0), layout.RowTop(2)));
}

TEST_F(Drawing, TheHeaderAndAddressesFollowThePage)
{
    HexWindow h(dir.WritePattern("big.bin", 70000));
    HexLayout layout = h.Layout();
    testdriver::Picture picture = Repaint(h, [&] {
        h.view->showoffset = 43776;
        h.view->loadbuffer();
        h.view->showoffset = 3;
    });
    EXPECT_TRUE(ShowsText(picture, 0, 0, "Current offset 43779 [0xAB03]"));
    EXPECT_TRUE(ShowsText(picture, 0, layout.RowTop(2), "0000AB23"));
}

TEST_F(Drawing, CursorBoxesAreRedAndThePreviousOnesErased)
{
    HexWindow h(dir.WritePattern("file.bin", 1000));
    HexLayout layout = h.Layout();
    testdriver::Picture before = h.Frame();
    BRect hex0 = layout.HexBox(layout.HexX(0), layout.RowTop(0));
    BRect char0 = layout.CharBox(layout.CharX(0), layout.RowTop(0));
    EXPECT_TRUE(OutlineIs(before, hex0, kRed));
    EXPECT_TRUE(OutlineIs(before, char0, kRed));

    testdriver::KeyClick(h.window, B_DOWN_ARROW);
    testdriver::KeyClick(h.window, B_RIGHT_ARROW);
    testdriver::Picture after = h.Frame();
    EXPECT_TRUE(OutlineIs(after, layout.HexBox(layout.HexX(1), layout.RowTop(1)), kRed));
    EXPECT_TRUE(OutlineIs(after, layout.CharBox(layout.CharX(1), layout.RowTop(1)), kRed));
    EXPECT_TRUE(OutlineIs(after, hex0, kWhite));
    EXPECT_FALSE(AnyPixel(after, char0, kRed));
    EXPECT_FALSE(AnyPixel(after, layout.HexBox(layout.HexX(0), layout.RowTop(1)), kRed));
    // The previous cursor character is drawn again.
    EXPECT_TRUE(ShowsText(after, layout.CharX(0), layout.RowTop(0), "\x03"));
}

TEST_F(Drawing, SelectedBytesAreTintedAndALeftSelectedCursorIsErasedWithTheTint)
{
    HexWindow h(dir.WritePattern("file.bin", 1000));
    HexLayout layout = h.Layout();
    float baseline = HexLayout::BaselineOffsetOf(*be_fixed_font);
    testdriver::Picture picture = Repaint(h, [&] {
        h.view->selstart = 2;
        h.view->selend = 4;
        h.view->markpos = 3;
    });
    for (int32 column = 2; column <= 4; column++) {
        float y = float(layout.RowTop(0)) + baseline;
        BRect pair = layout.HexTint(float(layout.HexX(column)), y);
        BRect character = layout.CharTint(float(layout.CharX(column)), y);
        EXPECT_TRUE(SameColour(picture.At(int(pair.left) + 1, int(pair.top) + 1), kTint));
        EXPECT_TRUE(SameColour(picture.At(int(character.left) + 1, int(character.top) + 1), kTint));
    }
    EXPECT_FALSE(AnyPixel(picture, layout.HexTint(float(layout.HexX(1)), 39), kTint));
    EXPECT_FALSE(AnyPixel(picture, layout.HexTint(float(layout.HexX(5)), 39), kTint));

    // The cursor leaves the selected byte 3: its box is erased in the tint.
    int before = h.Draws();
    testdriver::KeyClick(h.window, B_RIGHT_ARROW);
    EXPECT_EQ(h.Draws(), before);
    picture = h.Frame();
    EXPECT_TRUE(OutlineIs(picture, layout.HexBox(layout.HexX(3), layout.RowTop(0)), kTint));
    EXPECT_TRUE(OutlineIs(picture, layout.HexBox(layout.HexX(4), layout.RowTop(0)), kRed));
}

TEST_F(Drawing, ABytesDigitsAndCharacterAreDrawnInItsColour)
{
    HexWindow h(dir.WritePattern("file.bin", 1000));
    HexLayout layout = h.Layout();
    constexpr rgb_color kGreen{0, 255, 0, 255};
    testdriver::Picture picture = Repaint(h, [&] {
        h.view->colors[5][1] = 255;
        h.view->markpos = 100;
    });
    BRect pair(float(layout.HexX(5)), float(layout.RowTop(0)),
               float(layout.HexX(5) + 2 * kCell - 1), float(layout.RowTop(0) + kLine - 1));
    BRect character(float(layout.CharX(5)), pair.top, float(layout.CharX(5) + kCell - 1),
                    pair.bottom);
    EXPECT_TRUE(AnyPixel(picture, pair, kGreen));
    EXPECT_FALSE(AnyPixel(picture, pair, kBlack));
    EXPECT_TRUE(AnyPixel(picture, character, kGreen));
    BRect next = pair;
    next.OffsetBy(3 * kCell, 0);
    EXPECT_TRUE(AnyPixel(picture, next, kBlack));
    EXPECT_FALSE(AnyPixel(picture, next, kGreen));
}

TEST_F(Drawing, AnEmptyFileShowsAddressesAndABoxAroundTheFirstEmptyCell)
{
    HexWindow h(dir.Write("empty.bin", {}));
    HexLayout layout = h.Layout();
    testdriver::Picture picture = h.Frame();
    EXPECT_TRUE(ShowsText(picture, 0, layout.RowTop(0), "00000000"));
    EXPECT_TRUE(ShowsText(picture, 0, layout.RowTop(17), "00000110"));
    EXPECT_TRUE(OutlineIs(picture, layout.HexBox(layout.HexX(0), layout.RowTop(0)), kRed));
    EXPECT_TRUE(OutlineIs(picture, layout.CharBox(layout.CharX(0), layout.RowTop(0)), kRed));
    EXPECT_TRUE(CellIsBlank(picture, layout.HexX(1), layout.RowTop(0)));
}

TEST_F(Drawing, AViewNarrowerThan14CellsShowsAddressesOnly)
{
    for (int width : {13 * kCell + 1, 6 * kCell + 1}) {
        hextest::Options narrow;
        narrow.frame = BRect(75, 75, 75 + width - 1, 367);
        HexWindow h(dir.WritePattern("file.bin", 1000), narrow);
        HexLayout layout = h.Layout();
        EXPECT_LE(layout.columns, 0);
        testdriver::Picture picture = h.Frame();
        EXPECT_TRUE(AnyPixel(picture, BRect(0, 28, 55, 41), kBlack));
        EXPECT_FALSE(AnyPixel(picture, BRect(0, 0, float(width - 1), 292), kRed));
        // Keys and the mouse still do nothing harmful.
        testdriver::KeyClick(h.window, B_DOWN_ARROW);
        testdriver::TypeText(h.window, "41");
        testdriver::Click(h.window, BPoint(80, 40));
        EXPECT_FALSE(AnyPixel(h.Frame(), BRect(0, 0, float(width - 1), 292), kRed));
    }
}

TEST_F(Drawing, AnyRectangleRepaintsTheWholeView)
{
    HexWindow h(dir.WritePattern("file.bin", 1000));
    HexLayout layout = h.Layout();
    h.On([&] {
        h.view->selstart = 250;
        h.view->selend = 250;
        h.view->Draw(BRect(0, 0, 0, 0));
    });
    h.Idle();
    // Byte 250 is in row 15, far from the rectangle.
    testdriver::Picture picture = h.Frame();
    EXPECT_TRUE(SameColour(picture.At(layout.CharX(10), layout.RowTop(15) + 1), kTint));
}

// After a resize the full repaint has no old cursor box to erase: with the
// mark on a byte's character, a wider window puts the old box's place on
// another byte's digits. The picture equals a clean repaint of the same
// state, at one and at two device pixels a point; a cursor move alone still
// erases the box it leaves.
TEST_F(Drawing, AResizeLeavesNoPixelOfTheOldCursorBox)
{
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        HexWindow h(dir.WritePattern("resize.bin", 4096));
        testdriver::SetDevicePixelRatio(h.window, ratio);
        ASSERT_EQ(testdriver::DevicePixelRatio(h.window), ratio);
        h.On([&] {
            h.view->markpos = 5;
            h.view->ShowMark();
        });
        testdriver::ResizeWindow(h.window, 744, 293);
        h.Idle();
        const testdriver::Picture resized = h.Frame();
        // Two full repaints in a row: the second has the box of the first at
        // the place it still has.
        const testdriver::Picture clean = Repaint(h, [] {});
        ASSERT_EQ(resized.width, clean.width);
        ASSERT_EQ(resized.height, clean.height);
        size_t differ = 0;
        for (size_t i = 0; i < clean.argb.size(); i++)
            differ += resized.argb[i] != clean.argb[i];
        EXPECT_EQ(differ, 0u) << "pixels of the old cursor box are left";

        // The cursor moves on: its old box is gone, the new one is red.
        testdriver::KeyClick(h.window, B_RIGHT_ARROW);
        const testdriver::Picture moved = h.Frame();
        const HexLayout layout = h.Layout();
        EXPECT_TRUE(AnyPixel(moved, layout.CharBox(layout.CharX(6), layout.RowTop(0)), kRed));
        EXPECT_FALSE(AnyPixel(moved, layout.CharBox(layout.CharX(5), layout.RowTop(0)), kRed));
    }
}

TEST_F(Drawing, GrowingTheWindowNeverShowsBytesBeyondTheFileWindow)
{
    HexWindow h(dir.WritePattern("big.bin", 40000));
    HexLayout layout = h.Layout();
    int32 page = layout.columns * layout.rows;
    h.On([&] {
        h.view->showoffset = 16384 - page;
        h.view->loadbuffer();
    });
    ASSERT_EQ(h.On([&] { return h.view->offset; }), 0);
    testdriver::ResizeWindow(h.window, 524, 600);
    layout = h.Layout();
    ASSERT_GT(layout.columns * layout.rows, page);
    testdriver::Picture picture = h.Frame();
    // The last loaded byte shows; the cell after it stays empty.
    int32 last = page - 1, after = page;
    EXPECT_FALSE(CellIsBlank(picture, layout.HexX(last % 16), layout.RowTop(last / 16)));
    EXPECT_TRUE(CellIsBlank(picture, layout.HexX(after % 16), layout.RowTop(after / 16)));
    EXPECT_TRUE(CellIsBlank(picture, layout.CharX(after % 16), layout.RowTop(after / 16)));
}

// A page never holds more bytes than the file window: the rows that would
// pass 16384 bytes stay blank, and every key and click stays inside it.
TEST_F(Drawing, AViewLargerThanTheFileWindowShowsAtMostItsBytes)
{
    hextest::Options huge;
    huge.frame = BRect(0, 0, 2999, 2399);
    HexWindow h(dir.WritePattern("big.bin", 100000), huge);
    HexLayout layout = h.Layout();
    ASSERT_EQ(layout.columns, 104);
    EXPECT_EQ(layout.rows, 16384 / 104);
    testdriver::Picture picture = h.Frame();
    EXPECT_TRUE(AnyPixel(picture, BRect(0, float(layout.RowTop(layout.rows - 1)), 55,
                                        float(layout.RowTop(layout.rows) - 1)), kBlack));
    EXPECT_FALSE(AnyPixel(picture, BRect(0, float(layout.RowTop(layout.rows)), 2999, 2399),
                          kBlack));

    int32 page = layout.columns * layout.rows;
    testdriver::KeyClick(h.window, B_PAGE_DOWN);
    EXPECT_EQ(h.On([&] { return h.view->markpos; }), page);
    testdriver::KeyClick(h.window, B_PAGE_DOWN, B_SHIFT_KEY);
    testdriver::TypeText(h.window, "41");
    testdriver::Click(h.window, h.HexPoint(page - 1), B_SECONDARY_MOUSE_BUTTON);
    EXPECT_EQ(h.On([&] { return int32(h.view->data[page - h.view->offset]); }), 0x41);
}

}  // namespace
