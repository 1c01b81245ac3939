// SPDX-License-Identifier: MIT
// The keyboard through a real window: the navigation keys with and without
// Shift, the page following the mark, byte entry in both modes, and what a
// cursor move repaints.
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PositionMath.h"
#include "hexview_harness.h"

namespace {

using hextest::HexWindow;
using hextest::Options;
using testsupport::PatternByte;
using testsupport::ReadFile;

// The default window gives 16 columns and 18 rows: a page of 288 bytes.
constexpr int32 kColumns = 16, kPage = 288;

// GoogleTest builds a new fixture for each test, so the pattern file is written afresh and a test
// that stores bytes cannot disturb another. The directory must stay declared before the path,
// because members are initialised in that order and the path comes from it.
struct Keys : ::testing::Test {
    testsupport::TempDir dir;
    std::string path = dir.WritePattern("data.bin", 100000);

    // Puts the page top at top (reloading there when needed) and the mark at
    // mark, and repaints.
    static void Place(HexWindow& h, int32 top, int32 mark)
    {
        // The page top is the sum of offset and showoffset, so showoffset is worked out against
        // the present offset before the load, which may move the offset. With offset 20000 and a
        // wanted top of 0 it is -20000 until the load. The direct Draw also counts as a repaint,
        // so a test that compares counts must read Draws after this call.
        h.On([&] {
            h.view->showoffset = top - h.view->offset;
            h.view->loadbuffer();
            h.view->markpos = mark;
            h.view->Draw(h.view->Bounds());
        });
    }
    // The absolute file position of the page's first byte. Both parts are read in one task on the
    // window's thread, so the sum cannot mix values from before and after a reload.
    static int64 Top(HexWindow& h)
    {
        return h.On([&] { return h.view->offset + h.view->showoffset; });
    }
    // The mark is an absolute file position too, whereas the view's data array is indexed from
    // offset. The two agree only while offset is 0.
    static int64 Mark(HexWindow& h)
    {
        return h.On([&] { return h.view->markpos; });
    }
};

TEST_F(Keys, NavigationTable)
{
    constexpr int32 T = 32000;  // far from the start, inside the file
    struct Case {
        const char* what;
        int32 top, mark;
        uint32 key;
        bool shift;
        int32 wantTop, wantMark;
    } cases[] = {
        {"left at 0", 0, 0, B_LEFT_ARROW, false, 0, 0},
        {"up at 0", 0, 0, B_UP_ARROW, false, 0, 0},
        {"page up at 0", 0, 0, B_PAGE_UP, false, 0, 0},
        {"page up at 5 goes to 0", 0, 5, B_PAGE_UP, false, 0, 0},
        {"right", 0, 0, B_RIGHT_ARROW, false, 0, 1},
        {"right at the end of a line", 0, 15, B_RIGHT_ARROW, false, 0, 16},
        {"down", 0, 0, B_DOWN_ARROW, false, 0, 16},
        {"down on the last line", 0, 17 * kColumns + 3, B_DOWN_ARROW, false, 16, 18 * kColumns + 3},
        {"page down from line 2", 0, 2 * kColumns + 5, B_PAGE_DOWN, false, 3 * kColumns,
         2 * kColumns + 5 + kPage},
        {"shift right", 0, 0, B_RIGHT_ARROW, true, 1, 0},
        {"shift page down", 0, 0, B_PAGE_DOWN, true, kPage, 0},
        {"shift left at 0", 0, 0, B_LEFT_ARROW, true, 0, 0},
        {"shift up at 0", 0, 0, B_UP_ARROW, true, 0, 0},
        {"up on the first line", T, T, B_UP_ARROW, false, T - kColumns, T - kColumns},
        {"page up", T, T + 5, B_PAGE_UP, false, T - kPage, T + 5 - kPage},
        {"left inside the page", T, T + 100, B_LEFT_ARROW, false, T, T + 99},
        {"page down keeps an odd alignment", T + 1, T + 1, B_PAGE_DOWN, false, T + 1 + kColumns,
         T + 1 + kPage},
        {"shift down", T, T + 100, B_DOWN_ARROW, true, T + kColumns, T + 100},
        {"shift page up", T, T + 100, B_PAGE_UP, true, T - kPage, T + 100},
        {"shift left", T, T + 100, B_LEFT_ARROW, true, T - 1, T + 100},
    };
    HexWindow h(path);
    for (const Case& c : cases) {
        Place(h, c.top, c.mark);
        // Stops when the start position was not reached, so that a failed setup is not reported as
        // a wrong key.
        ASSERT_EQ(Top(h), c.top) << c.what;
        // Taken after Place, whose own Draw would otherwise be counted as the key's repaint.
        int draws = h.Draws();
        testdriver::KeyClick(h.window, c.key, c.shift ? B_SHIFT_KEY : 0);
        EXPECT_EQ(Top(h), c.wantTop) << c.what;
        EXPECT_EQ(Mark(h), c.wantMark) << c.what;
        // Only a page that moved, or a scroll, repaints the whole view.
        bool repainted = h.Draws() != draws;
        // A Shift key repaints even when the page is already at 0 and cannot move, as in the two
        // Shift cases at 0. A plain key repaints only when the top changes.
        EXPECT_EQ(repainted, c.shift || c.wantTop != c.top) << c.what;
    }
}

TEST_F(Keys, ACursorMoveWithinThePageRedrawsOnlyTheCursor)
{
    HexWindow h(path);
    HexLayout layout = h.Layout();
    int draws = h.Draws();
    // Right and Down take the mark from 0 to 1 and then to 17, which is column 1 of row 1. That is
    // the hex box whose red outline is looked for below.
    testdriver::KeyClick(h.window, B_RIGHT_ARROW);
    testdriver::KeyClick(h.window, B_DOWN_ARROW);
    EXPECT_EQ(h.Draws(), draws);
    testdriver::Picture picture = h.Frame();
    EXPECT_TRUE(hextest::OutlineIs(picture, layout.HexBox(layout.HexX(1), layout.RowTop(1)),
                                   hextest::kRed));
}

TEST_F(Keys, ShiftScrollingLeavesTheMarkAndAPendingDigit)
{
    // The pending digit belongs to the mark, and scrolling leaves the mark alone, so the digit
    // must outlast both scrolls. The page goes to 288 and then one byte further, to 289.
    HexWindow h(path);
    testdriver::TypeText(h.window, "4");
    testdriver::KeyClick(h.window, B_PAGE_DOWN, B_SHIFT_KEY);
    EXPECT_EQ(Mark(h), 0);
    EXPECT_TRUE(h.On([&] { return h.view->entering; }));
    testdriver::KeyClick(h.window, B_RIGHT_ARROW, B_SHIFT_KEY);
    EXPECT_EQ(Top(h), kPage + 1);
}

// One typing scenario, started in a new window with the mark at 0. The steps run in order on the
// test's thread, and the wanted values describe the state after the last of them.
struct Entry {
    const char* what;
    bool hex;
    std::vector<std::function<void(HexWindow&)>> steps;
    uint8 wantFirst;  // the byte at position 0
    int32 wantMark;
    bool wantPending;
};

// The lambda keeps the pointer and not a copy of the text, so the argument must outlive the step.
// The string literals in the table do.
std::function<void(HexWindow&)> Type(const char* text)
{
    return [text](HexWindow& h) { testdriver::TypeText(h.window, text); };
}
std::function<void(HexWindow&)> Key(uint32 key)
{
    return [key](HexWindow& h) { testdriver::KeyClick(h.window, key); };
}
// Changes the menu item alone and sends the view nothing, so a pending digit meets the new mode
// only at the next key.
std::function<void(HexWindow&)> Mode(bool hex)
{
    return [hex](HexWindow& h) { h.hexitem->SetMarked(hex); };
}

// In hex mode two digits make a byte, and a character that is no digit is skipped without losing
// the first one. An arrow key drops the first digit, even Left at 0 where the mark cannot move;
// the 1 typed after "4 Right" is therefore a new first digit at position 1, still pending.
TEST_F(Keys, ByteEntry)
{
    const uint8 original = PatternByte(0);
    Entry cases[] = {
        {"4 1", true, {Type("41")}, 0x41, 1, false},
        {"F f", true, {Type("Ff")}, 0xFF, 1, false},
        {"4 x 1", true, {Type("4x1")}, 0x41, 1, false},
        {"4 alone", true, {Type("4")}, original, 0, true},
        {"4 Right 1", true, {Type("4"), Key(B_RIGHT_ARROW), Type("1")}, original, 1, true},
        {"4 Left at 0", true, {Type("4"), Key(B_LEFT_ARROW)}, original, 0, false},
        {"a two-byte character", true, {Type("\xC3\xA9")}, original, 0, false},
        {"character A", false, {Type("A")}, 0x41, 1, false},
        {"backspace", false, {Key(B_BACKSPACE)}, 0x08, 1, false},
        {"tab", false, {Key(B_TAB)}, 0x09, 1, false},
        {"a two-byte character stores its lead byte", false, {Type("\xC3\xA9")}, 0xC3, 1, false},
        {"a navigation key is not entered", false, {Key(B_RIGHT_ARROW)}, original, 1, false},
        {"a pending digit is replaced by a character", true, {Type("4"), Mode(false), Type("B")},
         0x42, 1, false},
        {"a pending digit survives a change of mode", true, {Type("4"), Mode(false), Mode(true),
         Type("2")}, 0x42, 1, false},
    };
    for (const Entry& c : cases) {
        // A new window for each case resets the mark, the pending digit and the changed flag. The
        // file is shared, so the cases depend on none of them writing to it.
        HexWindow h(path, Options{.hex = c.hex});
        testdriver::Picture before = h.Frame();
        for (const auto& step : c.steps)
            step(h);
        EXPECT_EQ(h.On([&] { return h.view->data[0]; }), c.wantFirst) << c.what;
        EXPECT_EQ(Mark(h), c.wantMark) << c.what;
        EXPECT_EQ(h.On([&] { return h.view->entering; }), c.wantPending) << c.what;
        // Whether a byte was stored is derived from the wanted value. A new case that stores the
        // very value the pattern has at 0 would break this rule and need a flag of its own.
        EXPECT_EQ(h.On([&] { return h.view->changed; }), c.wantFirst != original) << c.what;
        // The case is picked by its label, so this text and the one in the table must change
        // together. Its picture must equal the one from before the typing, pixel for pixel.
        if (std::string(c.what) == "4 alone") {
            EXPECT_EQ(h.Frame().argb, before.argb) << "the first digit shows nothing";
        }
    }
    EXPECT_EQ(ReadFile(path)[0], original) << "nothing is written without a write-back";
}

TEST_F(Keys, TheStoredByteShowsAtOnce)
{
    HexWindow h(path);
    int draws = h.Draws();
    testdriver::TypeText(h.window, "41");
    EXPECT_GT(h.Draws(), draws);
    HexLayout layout = h.Layout();
    // The character cell of byte 0 now shows 'A': compare with byte 1 typed 'A' too.
    testdriver::TypeText(h.window, "41");
    // After two stored bytes the mark is at 2; Down takes it to 18, so the cursor is off the first
    // line when its cells are compared.
    testdriver::KeyClick(h.window, B_DOWN_ARROW);
    testdriver::Picture picture = h.Frame();
    // Leaves out the first and the last pixel row of the line and compares the character cells of
    // bytes 0 and 1 across their full width.
    for (int32 y = layout.RowTop(0) + 1; y < layout.RowTop(1) - 1; y++)
        for (int32 dx = 0; dx < layout.charwidth; dx++)
            ASSERT_TRUE(hextest::SameColour(picture.At(layout.CharX(0) + dx, y),
                                            picture.At(layout.CharX(1) + dx, y)));
}

TEST_F(Keys, StoringOnTheLastByteOfThePageMovesThePageOneLine)
{
    HexWindow h(path);
    Place(h, 0, kPage - 1);
    testdriver::TypeText(h.window, "41");
    EXPECT_EQ(h.On([&] { return h.view->data[kPage - 1]; }), 0x41);
    EXPECT_EQ(Mark(h), kPage);
    EXPECT_EQ(Top(h), kColumns);
}

TEST_F(Keys, TheMarkGoesPastTheEndAndThePageFollows)
{
    std::string small = dir.WritePattern("small.bin", 10);
    std::vector<uint8> original = ReadFile(small);
    HexWindow h(small, Options{.autosave = true});
    Place(h, 0, 9);
    testdriver::KeyClick(h.window, B_RIGHT_ARROW);
    EXPECT_EQ(Mark(h), 10);
    for (int i = 0; i < 25; i++)
        testdriver::KeyClick(h.window, B_DOWN_ARROW);
    EXPECT_EQ(Mark(h), 10 + 25 * kColumns);
    // The page moves by whole lines: the first line top with the mark on the page.
    EXPECT_EQ(Top(h), 128);
    EXPECT_EQ(h.On([&] { return h.view->len; }), 0);

    // A byte typed where the file has none is not stored: the mark stays,
    // nothing is marked changed, and the file keeps its length and bytes.
    // The user is told once.
    testdriver::TypeText(h.window, "414243");
    // Six digits make three attempts to store a byte, yet a single box is expected. Settle answers
    // the boxes and returns their texts.
    const std::vector<std::string> told = h.Settle();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("A byte typed past the end of", 0), 0u) << told[0];
    EXPECT_EQ(Mark(h), 10 + 25 * kColumns);
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));
    EXPECT_EQ(ReadFile(small), original);
}

// Faults mended: a byte typed while the mark lies outside the file window is
// not stored outside it.

TEST_F(Keys, AByteTypedAfterShiftScrollingLandsAtTheMark)
{
    // Seventy pages of 288 bytes bring the top to 20160, far enough for the file window to be
    // loaded at a later offset while the mark stays at 0.
    HexWindow h(path, Options{.autosave = true});
    for (int i = 0; i < 70; i++)
        testdriver::KeyClick(h.window, B_PAGE_DOWN, B_SHIFT_KEY);
    ASSERT_GT(h.On([&] { return h.view->offset; }), 0);  // the mark is before the window
    testdriver::TypeText(h.window, "41");
    EXPECT_EQ(h.On([&] { return h.view->offset; }), 0);
    EXPECT_EQ(h.On([&] { return h.view->data[0]; }), 0x41);
    EXPECT_EQ(Mark(h), 1);
    // The typed byte has so far been checked only in memory; after the write-back the whole file
    // is compared, which would show a byte stored relative to the wrong offset.
    h.On([&] { h.view->savebuffer(true); });
    std::vector<uint8> bytes = ReadFile(path);
    EXPECT_EQ(bytes[0], 0x41);
    for (size_t i = 1; i < bytes.size(); i++)
        ASSERT_EQ(bytes[i], PatternByte(i)) << "at " << i;
}

TEST_F(Keys, AByteTypedWhenTheWindowCannotReachTheMarkIsDropped)
{
    // This test deletes its file, so it uses one of its own. The deletion comes after Place,
    // because that load must succeed and only the one needed to get back to the mark must fail.
    std::string file = dir.WritePattern("vanishing.bin", 100000);
    HexWindow h(file);
    Place(h, 20000, 0);  // the mark is now before the file window
    ASSERT_EQ(unlink(file.c_str()), 0);
    hextest::StdoutCapture capture;
    testdriver::TypeText(h.window, "41");
    testsupport::ExpectToldNotRead(h.Settle(), file);
    capture.Take();
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));
    EXPECT_FALSE(h.On([&] { return h.view->entering; }));
    EXPECT_EQ(Mark(h), 0);
    // The failed load leaves the old buffer in place: its first byte is still the one from file
    // position 20000, and the typed value has not landed there.
    EXPECT_EQ(h.On([&] { return h.view->data[0]; }), PatternByte(20000));
}

TEST_F(Keys, ANarrowViewLeavesThePageWhereItIs)
{
    Options narrow;
    narrow.frame = BRect(75, 75, 75 + 90, 367);  // 12 cells: no byte column
    HexWindow h(path, narrow);
    // With no byte column a line has no length, so Down and Page Down leave the mark where it is
    // and Right alone takes it to 1. HexPoint and CharPoint divide by the column count and must
    // not be used in such a window.
    ASSERT_LE(h.Layout().columns, 0);
    for (uint32 key : {B_RIGHT_ARROW, B_DOWN_ARROW, B_PAGE_DOWN})
        testdriver::KeyClick(h.window, key);
    EXPECT_EQ(Top(h), 0);
    EXPECT_EQ(Mark(h), 1);
}

TEST_F(Keys, MarksAndPagesNearTheLastPositionDoNotOverflow)
{
    HexWindow h(path, Options{.autosave = true});
    // The same steps as Place; the offset need not be subtracted because a newly opened window
    // starts at 0.
    h.On([&] {
        h.view->showoffset = kLastPosition - 100;
        h.view->loadbuffer();
        h.view->markpos = kLastPosition - 3;
        h.view->Draw(h.view->Bounds());
    });
    EXPECT_EQ(h.On([&] { return h.view->offset; }), kLastPosition - 100);
    // Page Down from three bytes before the last position would overshoot it, so the mark stops
    // there, and the two keys after it have nowhere to go.
    for (uint32 key : {B_PAGE_DOWN, B_RIGHT_ARROW, B_DOWN_ARROW})
        testdriver::KeyClick(h.window, key);
    EXPECT_EQ(Mark(h), kLastPosition);
    testdriver::TypeText(h.window, "41");
    // Past the file's end: not stored, and told.
    EXPECT_EQ(h.Settle().size(), 1u);
    EXPECT_EQ(Mark(h), kLastPosition);
    for (int i = 0; i < 3; i++)
        testdriver::KeyClick(h.window, B_PAGE_DOWN, B_SHIFT_KEY);
    // An overflowing sum would show as a negative position, which is what this check and the one
    // on the mark below look for.
    EXPECT_GE(Top(h), 0);
    testdriver::Click(h.window, h.HexPoint(5));
    testdriver::KeyClick(h.window, B_PAGE_UP);
    EXPECT_GE(Mark(h), 0);
    std::vector<uint8> bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 100000u);
    for (size_t i = 0; i < bytes.size(); i++)
        ASSERT_EQ(bytes[i], PatternByte(i)) << "at " << i;
}

}  // namespace

namespace {

struct LineKeyCase {
    const char* what;
    int32 top, mark;
    uint32 key;
    uint32 modifiers;
    int32 wantTop, wantMark;
};

// Home and End within the mark's line, Ctrl+Home and Ctrl+End to the file's
// ends (the file has 100000 bytes; its last line on a page at 0 starts at
// 99984).
constexpr LineKeyCase kLineKeys[] = {
    {"home inside a line", 0, 37, B_HOME, 0, 0, 32},
    {"end inside a line", 0, 37, B_END, 0, 0, 47},
    {"home on a line's first byte", 0, 32, B_HOME, 0, 0, 32},
    {"end on a line's last byte", 0, 47, B_END, 0, 0, 47},
    {"home keeps an odd alignment", 3, 40, B_HOME, 0, 3, 35},
    {"end keeps an odd alignment", 3, 40, B_END, 0, 3, 50},
    {"ctrl+home", 32000, 32100, B_HOME, B_COMMAND_KEY, 0, 0},
    {"ctrl+end", 0, 5, B_END, B_COMMAND_KEY, 99999, 99999},
    {"end on the file's last line stops at its last byte", 99984, 99990, B_END, 0, 99984, 99999},
};

}  // namespace

TEST_F(Keys, HomeAndEndMoveTheMarkAndStoreNothingInBothModes)
{
    for (bool hex : {true, false}) {
        Options options;
        options.hex = hex;
        HexWindow h(path, options);
        // The cases share one window per mode, so each starts with whatever the previous one left
        // apart from the top and mark that Place sets.
        for (const LineKeyCase& c : kLineKeys) {
            const std::string what = std::string(c.what) + (hex ? " (hex)" : " (characters)");
            Place(h, c.top, c.mark);
            // A pending first digit is dropped as any move drops it.
            if (hex)
                testdriver::TypeText(h.window, "4");
            testdriver::KeyClick(h.window, c.key, c.modifiers);
            EXPECT_EQ(Top(h), c.wantTop) << what;
            EXPECT_EQ(Mark(h), c.wantMark) << what;
            // One check serves both modes: in hex the pending digit must be gone, and in character
            // entry Home and End must not be stored as bytes, as Backspace is.
            EXPECT_FALSE(h.On([&] { return h.view->entering || h.view->changed; })) << what;
        }
        if (hex) {
            // The digit typed after a move is a new first digit.
            Place(h, 0, 37);
            testdriver::TypeText(h.window, "4");
            testdriver::KeyClick(h.window, B_HOME);
            testdriver::TypeText(h.window, "1");
            // Had the 4 outlived Home, the 1 would have completed a byte, leaving the view changed
            // and nothing pending.
            EXPECT_TRUE(h.On([&] { return h.view->entering && !h.view->changed; }));
        }
    }
    EXPECT_EQ(ReadFile(path), testsupport::Pattern(100000)) << "nothing was written";
}

TEST_F(Keys, BackspaceInCharacterEntryStillStoresItsByte)
{
    Options options;
    options.hex = false;
    HexWindow h(path, options);
    Place(h, 0, 5);
    testdriver::KeyClick(h.window, B_BACKSPACE);
    EXPECT_EQ(h.On([&] { return int(h.view->data[5]); }), 0x08);
    EXPECT_EQ(Mark(h), 6);
}

TEST_F(Keys, HomeAndEndOnATebibyteSparseFile)
{
    // Positions near 2 to the power 40 do not fit in 32 bits, so a position cut short anywhere on
    // the way would give a wrong mark or top.
    constexpr int64 kSize = int64(1) << 40;
    const std::string big = dir.WriteSparse("sparse.bin", kSize);
    if (big.empty())
        GTEST_SKIP() << "the file system refuses a sparse file of 1 TiB";
    HexWindow h(big);
    const int32 columns = h.Layout().columns;
    testdriver::KeyClick(h.window, B_END, B_COMMAND_KEY);
    EXPECT_EQ(Mark(h), kSize - 1);
    EXPECT_EQ(Top(h), kSize - 1) << "the page starts at the mark, as after Goto";
    testdriver::KeyClick(h.window, B_HOME);
    EXPECT_EQ(Mark(h), kSize - 1) << "the page's only line starts at the mark";
    // Back one line: Home and End within a full line near the end.
    Place(h, int32(0), 0);
    // Place takes 32-bit positions and cannot reach this far, so the page is moved with
    // GotoPosition and the mark set by hand. With 16 columns the line starts at kSize - 48, and
    // End must reach kSize - 48 + 15 = kSize - 33.
    h.On([&] {
        h.view->GotoPosition(kSize - 3 * columns);
        h.view->markpos = kSize - 3 * columns + 5;
        h.view->Draw(h.view->Bounds());
    });
    testdriver::KeyClick(h.window, B_END);
    EXPECT_EQ(Mark(h), kSize - 2 * columns - 1);
    testdriver::KeyClick(h.window, B_HOME);
    EXPECT_EQ(Mark(h), kSize - 3 * columns);
    testdriver::KeyClick(h.window, B_HOME, B_COMMAND_KEY);
    EXPECT_EQ(Mark(h), 0);
    EXPECT_EQ(Top(h), 0);
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));
}
