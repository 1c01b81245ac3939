// SPDX-License-Identifier: MIT
// The mouse through a real window: the hit test, the mark and the
// selection, colour marks, and the position under the pointer in the title.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "hexview_harness.h"

namespace {

using hextest::HexWindow;
using hextest::SameColour;

// Each test opens a window on a file, posts presses, moves and releases at points taken from the
// view's own layout, and reads back what the view stored. State is fetched through On, and colours
// and tints are also checked on the drawn frame. The file starts at the first cell, so at first
// cell n stands for position n, and with 16 columns position 26 is row 1, column 10. Later tests
// scroll until the start of the page no longer equals the start of the loaded window, and check
// that clicks still map to valid positions or to none.
constexpr int32 kColumns = 16;

// Googletest builds a new fixture for each test, so files never carry over. The path is
// initialised from the directory, which must therefore stay declared before it. The 100000 bytes
// exceed the 16384-byte file window, so paging far enough forces a reload.
struct Mouse : ::testing::Test {
    testsupport::TempDir dir;
    std::string path = dir.WritePattern("data.bin", 100000);

    static int32 Mark(HexWindow& h) { return h.On([&] { return h.view->markpos; }); }
    // Both ends belong to the selection, the lower one first; {-1, -1} stands for no selection.
    static std::pair<int32, int32> Selection(HexWindow& h)
    {
        return h.On([&] { return std::pair{h.view->selstart, h.view->selend}; });
    }
    static bool Selecting(HexWindow& h) { return h.On([&] { return h.view->selecting; }); }
};

TEST_F(Mouse, HitTestThroughTheWindow)
{
    HexWindow h(path);
    HexLayout L = h.Layout();
    // With 16 columns, column 3 of row 1 is 1 * 16 + 3 = 19, the position most cases below expect.
    int32 top = L.RowTop(1) + 5;  // a point inside data row 1
    struct Case {
        const char* what;
        BPoint where;
        int32 position;  // -1: outside the byte grid
    } cases[] = {
        {"high digit", BPoint(float(L.HexX(3) + 1), float(top)), 19},
        {"low digit", BPoint(float(L.HexX(3) + L.charwidth + 1), float(top)), 19},
        {"blank after the pair", BPoint(float(L.HexX(3) + 2 * L.charwidth + 1), float(top)), 19},
        {"character", BPoint(float(L.CharX(3) + 1), float(top)), 19},
        {"first character of a line", BPoint(float(L.CharX(0)), float(L.RowTop(2) + 1)), 32},
        {"last character of a line", BPoint(float(L.CharX(15) + 3), float(top)), 31},
        {"blank column right of the last character",
         BPoint(float(L.CharX(15) - 2 + L.charwidth + 1), float(top)), -1},
        {"address column", BPoint(10, float(top)), -1},
        {"blank before the pairs", BPoint(float(L.HexX(0) - 2), float(top)), -1},
        {"header line", BPoint(float(L.HexX(3)), 5), -1},
        {"empty line", BPoint(float(L.HexX(3)), float(L.LineTop(1) + 3)), -1},
        {"below the last row", BPoint(float(L.HexX(3)), float(L.RowTop(L.rows) + 2)), -1},
    };
    for (const Case& c : cases) {
        // No case expects 100, so a mark still at 100 proves that the click was ignored.
        h.On([&] { h.view->markpos = 100; });
        testdriver::Click(h.window, c.where);
        if (c.position >= 0) {
            EXPECT_EQ(Mark(h), c.position) << c.what;
            EXPECT_EQ(h.On([&] { return h.view->downpos; }), c.position) << c.what;
        } else {
            EXPECT_EQ(Mark(h), 100) << c.what;
            // A press outside the grid leaves -1 here, so a release has no byte to pair with.
            EXPECT_EQ(h.On([&] { return h.view->downpos; }), -1) << c.what;
        }
    }
}

TEST_F(Mouse, ThePressPutsTheMarkAndDropsAPendingDigit)
{
    HexWindow h(path);
    // A single digit leaves a byte half entered; the press must drop it, or the next digit typed
    // would complete a byte at the new mark.
    testdriver::TypeText(h.window, "4");
    testdriver::MouseDown(h.window, h.HexPoint(40));
    EXPECT_EQ(Mark(h), 40);
    // Checked before the release, so the press alone must have done it.
    EXPECT_FALSE(h.On([&] { return h.view->entering; }));
    EXPECT_TRUE(Selecting(h));
    testdriver::MouseUp(h.window, h.HexPoint(40));
}

TEST_F(Mouse, PressAndReleaseOnTwoBytesSelectBothAndAllBetween)
{
    HexWindow h(path);
    // The drag runs backwards and from the digits to the characters: pressed on 10, released on 3.
    // The ends come out sorted as 3 and 10, while the mark stays where the press was.
    testdriver::MouseDown(h.window, h.HexPoint(10));
    testdriver::MouseUp(h.window, h.CharPoint(3));
    EXPECT_EQ(Selection(h), (std::pair<int32, int32>{3, 10}));
    EXPECT_FALSE(Selecting(h));
    EXPECT_EQ(Mark(h), 10);

    // A click on one byte moves the mark and keeps the selection.
    testdriver::Click(h.window, h.HexPoint(20));
    EXPECT_EQ(Mark(h), 20);
    EXPECT_EQ(Selection(h), (std::pair<int32, int32>{3, 10}));
    EXPECT_TRUE(Selecting(h));
    // And the shown selection is tinted.
    HexLayout L = h.Layout();
    // Byte 5 lies inside 3 to 10. The sample sits near the corner of its character cell, where the
    // background shows rather than the glyph.
    EXPECT_TRUE(SameColour(h.Frame().At(L.CharX(5) + 1, L.RowTop(0) + 1), hextest::kTint));
}

TEST_F(Mouse, ADragReleasedOutsideTheWindowEndsOnTheLastByteUnderThePointer)
{
    HexWindow h(path);
    testdriver::MouseDown(h.window, h.HexPoint(10));
    testdriver::MouseMove(h.window, h.HexPoint(12), B_PRIMARY_MOUSE_BUTTON);
    // The selection shows while the button is held.
    EXPECT_EQ(Selection(h), (std::pair<int32, int32>{10, 12}));
    testdriver::MouseLeave(h.window);
    testdriver::MouseMove(h.window, BPoint(-20, 40), B_PRIMARY_MOUSE_BUTTON);
    // The release point names no byte, so the selection must keep 12, the last byte the held
    // pointer crossed.
    testdriver::MouseUp(h.window, BPoint(-20, 40));
    EXPECT_EQ(Mark(h), 10);
    EXPECT_EQ(Selection(h), (std::pair<int32, int32>{10, 12}));
    EXPECT_FALSE(Selecting(h));
    HexLayout L = h.Layout();
    EXPECT_TRUE(SameColour(h.Frame().At(L.CharX(12) + 1, L.RowTop(0) + 1), hextest::kTint));
}

TEST_F(Mouse, SecondaryClicksStepTheColourThroughEightColours)
{
    HexWindow h(path);
    HexLayout L = h.Layout();
    // Keeps the mark away from byte 5, whose pixels are examined below, and gives the final check
    // a known value.
    h.On([&] { h.view->markpos = 200; });
    // The order is part of the check: the first click gives red, and the eighth arrives at black.
    const rgb_color cycle[] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {255, 255, 0, 255},
                               {0, 0, 255, 255},   {255, 0, 255, 255}, {0, 255, 255, 255},
                               {255, 255, 255, 255}, {0, 0, 0, 255}};
    // Covers the two digits without the blank after them. BRect edges are inclusive, hence the -
    // 1: with a 7-pixel cell, x runs from 175 to 188, which is 14 pixels.
    BRect pair(float(L.HexX(5)), float(L.RowTop(0)), float(L.HexX(5) + 2 * L.charwidth - 1),
               float(L.RowTop(0) + L.lineheight - 1));
    for (const rgb_color& colour : cycle) {
        testdriver::Click(h.window, h.HexPoint(5), B_SECONDARY_MOUSE_BUTTON);
        auto entry = h.On([&] {
            // The view keeps three channels per byte; the alpha of 255 is added only so that the
            // entry compares equal to an rgb_color.
            return rgb_color{h.view->colors[5][0], h.view->colors[5][1], h.view->colors[5][2], 255};
        });
        EXPECT_EQ(entry, colour);
        testdriver::Picture picture = h.Frame();
        if (SameColour(colour, hextest::kWhite)) {
            // White digits on white: nothing shows.
            for (int32 y = int32(pair.top); y <= int32(pair.bottom); y++)
                for (int32 x = int32(pair.left); x <= int32(pair.right); x++)
                    ASSERT_TRUE(SameColour(picture.At(x, y), hextest::kWhite));
        } else {
            EXPECT_TRUE(hextest::AnyPixel(picture, pair, colour));
        }
    }
    EXPECT_EQ(Mark(h), 200) << "other buttons do not move the mark";
}

TEST_F(Mouse, APressAndAReleaseOnDifferentBytesChangeNoColour)
{
    HexWindow h(path);
    testdriver::MouseDown(h.window, h.HexPoint(5), B_SECONDARY_MOUSE_BUTTON);
    testdriver::MouseUp(h.window, h.HexPoint(6), B_SECONDARY_MOUSE_BUTTON);
    // The first colour step is red, so a step on either byte would make this sum 255.
    EXPECT_EQ(h.On([&] { return h.view->colors[5][0] + h.view->colors[6][0]; }), 0);
    EXPECT_EQ(Selection(h), (std::pair<int32, int32>{-1, -1}));
}

TEST_F(Mouse, AReloadClearsTheColours)
{
    HexWindow h(path);
    HexLayout L = h.Layout();
    testdriver::Click(h.window, h.HexPoint(5), B_SECONDARY_MOUSE_BUTTON);
    ASSERT_EQ(h.On([&] { return h.view->colors[5][0]; }), 255);
    // Scroll the page out of the file window and back.
    for (int i = 0; i < 60; i++)
        testdriver::KeyClick(h.window, B_PAGE_DOWN, B_SHIFT_KEY);
    h.On([&] {
        // The page starts at offset + showoffset, so the negated offset asks for position 0, and
        // loadbuffer then moves the file window back there.
        h.view->showoffset = -h.view->offset;
        h.view->loadbuffer();
        h.view->Draw(h.view->Bounds());
    });
    EXPECT_EQ(h.On([&] { return h.view->offset; }), 0);
    EXPECT_EQ(h.On([&] { return h.view->colors[5][0]; }), 0);
    BRect pair(float(L.HexX(5)), float(L.RowTop(0)), float(L.HexX(5) + 13), float(L.RowTop(0) + 13));
    // The cleared entry must also reach the screen: no red may remain in the digits.
    EXPECT_FALSE(hextest::AnyPixel(h.Frame(), pair, hextest::kRed));
}

TEST_F(Mouse, TheTitleShowsThePositionUnderThePointer)
{
    HexWindow h(path);
    auto title = [&] { return h.On([&] { return std::string(h.window->Title()); }); };
    testdriver::MouseMove(h.window, h.HexPoint(26));
    EXPECT_EQ(title(), path + " (Mouse At 26 [0x1A])");
    testdriver::MouseMove(h.window, BPoint(10, 10));  // over the header line
    EXPECT_EQ(title(), path);
    // Cell 3 * 16 + 1 = 49, or 0x31, this time over the character column.
    testdriver::MouseMove(h.window, h.CharPoint(kColumns * 3 + 1));
    EXPECT_EQ(title(), path + " (Mouse At 49 [0x31])");
    testdriver::MouseLeave(h.window);
    EXPECT_EQ(title(), path);
}

TEST_F(Mouse, TheTitleHoldsAPathOfAnyLength)
{
    // Common file systems limit one name to 255 bytes, so three names of 200 build a path of over
    // 600 characters.
    std::string folder = dir.Path() + "/" + std::string(200, 'q');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    folder += "/" + std::string(200, 'r');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string file = folder + "/" + std::string(200, 's');
    {
        testsupport::TempDir scratch;
        std::string made = scratch.WritePattern("f", 100);
        // Moved out before the scratch directory goes away at the end of this block.
        ASSERT_EQ(rename(made.c_str(), file.c_str()), 0);
    }
    HexWindow h(file);
    testdriver::MouseMove(h.window, h.HexPoint(26));
    EXPECT_EQ(h.On([&] { return std::string(h.window->Title()); }),
              file + " (Mouse At 26 [0x1A])");
}

// Faults mended.

TEST_F(Mouse, APressWithoutButtonsCountsAsPrimary)
{
    HexWindow h(path);
    // The message carries only the point and no buttons field.
    BMessage press(B_MOUSE_DOWN);
    press.AddPoint("where", h.HexPoint(33));
    ASSERT_WAIT(testdriver::PostAndWait(h.window, &press));
    EXPECT_EQ(Mark(h), 33);
    EXPECT_TRUE(Selecting(h));
}

TEST_F(Mouse, AfterAFailedReloadClicksStayInsideTheFileWindow)
{
    std::string file = dir.WritePattern("vanishing.bin", 100000);
    HexWindow h(file);
    // Removed once the window has its first bytes, so only the later reloads fail.
    ASSERT_EQ(unlink(file.c_str()), 0);
    hextest::StdoutCapture capture;
    // The page moves past the 16384 bytes of the window; every reload fails.
    std::vector<std::string> told;
    for (int i = 0; i < 60; i++) {
        testdriver::KeyClick(h.window, B_PAGE_DOWN, B_SHIFT_KEY);
        for (const std::string& text : h.Settle())
            told.push_back(text);
    }
    testsupport::ExpectToldNotRead(told, file);
    // Makes sure the first cell now lies beyond the loaded bytes; otherwise the click below would
    // test nothing.
    ASSERT_GT(h.On([&] { return h.view->showoffset; }), 16384);
    testdriver::Click(h.window, h.HexPoint(0), B_SECONDARY_MOUSE_BUTTON);
    int sum = h.On([&] {
        int total = 0;
        for (const auto& entry : h.view->colors)
            total += entry[0] + entry[1] + entry[2];
        return total;
    });
    // A single colour step anywhere would add at least 255.
    EXPECT_EQ(sum, 0);

    // A page before the start of the file: its cells name no position.
    h.On([&] {
        // Four rows of 16 lie before the file: cell 2 would be position -62 and must leave the
        // mark at 7, while cell 70 is 70 - 64 = 6.
        h.view->showoffset = -64;
        h.view->markpos = 7;
    });
    testdriver::Click(h.window, h.HexPoint(2));
    EXPECT_EQ(Mark(h), 7);
    testdriver::Click(h.window, h.HexPoint(70));
    EXPECT_EQ(Mark(h), 6);
    capture.Take();
}

}  // namespace
