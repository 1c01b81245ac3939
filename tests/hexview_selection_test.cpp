// SPDX-License-Identifier: MIT
// Selections of any size through a real window: shown while the button is
// held, autoscroll past the grid's edges across file windows (asking before
// a changed one is left), Shift+click, copy and paste beyond the file
// window, and the title that follows a page moving under a still pointer.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SaveAnswers.h"

#include "AppDefs.h"
#include "hexview_harness.h"

namespace {

using hextest::HexWindow;
using hextest::Options;
using testsupport::Pattern;

// Drives a real hex window with synthetic mouse and key events, then checks the selection's ends,
// the page's position and the copied bytes. Points on screen come from display indices, which
// count from the page's first byte, so expected file positions are the page's top plus an index.
// The file holds a computable pattern, so copied bytes can be checked at any position. How far an
// autoscroll gets depends on timing: the tests poll for a bound, then read the top and compare
// against that.
constexpr int64 kFileSize = 100000;

// gtest builds a new fixture for each test, so a byte written into data.bin by one does not reach
// the next. The path's initializer uses dir, so dir has to be declared first.
struct Selection : ::testing::Test {
    testsupport::TempDir dir;
    std::string path = dir.WritePattern("data.bin", kFileSize);

    static std::pair<int64, int64> Selected(HexWindow& h)
    {
        // Both ends are file positions and both are included; -1, -1 means that nothing is
        // selected.
        return h.On([&] { return std::pair<int64, int64>{h.view->selstart, h.view->selend}; });
    }
    static int64 Top(HexWindow& h)
    {
        // The loaded file window starts at offset and the page starts showoffset bytes into it, so
        // the sum is the file position of display index 0.
        return h.On([&] { return h.view->offset + h.view->showoffset; });
    }
    // A point below the grid, rows past its bottom edge.
    static BPoint Below(HexWindow& h, int rows)
    {
        // Rows count from 0, so RowTop(L.rows) is the grid's bottom edge. The extra pixels keep
        // the point inside a column and clear of that edge.
        HexLayout L = h.Layout();
        return BPoint(float(L.HexX(4) + 1), float(L.RowTop(L.rows) + rows * L.lineheight + 2));
    }
    static BPoint Above(HexWindow& h)
    {
        HexLayout L = h.Layout();
        return BPoint(float(L.HexX(4) + 1), float(L.RowTop(0) - 3 * L.lineheight));
    }
    // The internal buffer after a copy, as bytes.
    static std::vector<uint8> Copied(HexWindow& h)
    {
        return h.On([&] {
            // Copying and reading happen in one call on the window, and the bytes leave as a
            // vector of their own. The view's internal buffer is replaced by this.
            h.view->CopySel();
            const BBuffer* b = h.view->intbuffer;
            return std::vector<uint8>(b->data, b->data + b->len);
        });
    }
    static std::vector<uint8> FileBytes(int64 first, int64 last)
    {
        const std::vector<uint8> all = Pattern(size_t(kFileSize));
        // The last position is included, hence the 1 added: 60000 to 60009 gives ten bytes.
        return std::vector<uint8>(all.begin() + first, all.begin() + last + 1);
    }
};

TEST_F(Selection, ADragPastTheBottomScrollsAcrossThreeFileWindowsAndCopiesByteForByte)
{
    HexWindow h(path);
    testdriver::MouseDown(h.window, h.HexPoint(5));
    testdriver::MouseMove(h.window, h.HexPoint(40), B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(Selected(h), (std::pair<int64, int64>{5, 40})) << "shown while held";
    // Far out: a page a step.
    testdriver::MouseMove(h.window, Below(h, 30), B_PRIMARY_MOUSE_BUTTON);
    EXPECT_TRUE(testdriver::WaitUntil(
        [&] { return Selected(h).second > 3 * kFileWindowSize + 100; }, 20000))
        << "the page scrolls while the pointer stays below";
    // Back over the bytes: the scrolling stops, the selection follows.
    testdriver::MouseMove(h.window, h.HexPoint(20), B_PRIMARY_MOUSE_BUTTON);
    // The top is read only after the pointer is back over the grid; from then on it must not
    // change, and index 20 stands for top + 20.
    const int64 top = Top(h);
    EXPECT_EQ(Selected(h).second, top + 20);
    testdriver::ProcessEvents(200);
    EXPECT_EQ(Top(h), top) << "no more scrolling once back over the bytes";
    testdriver::MouseUp(h.window, h.HexPoint(20));
    EXPECT_EQ(Selected(h), (std::pair<int64, int64>{5, top + 20}));
    EXPECT_GT(top, 3 * kFileWindowSize);
    const std::vector<uint8> copied = Copied(h);
    EXPECT_EQ(testsupport::FirstDifference(copied, FileBytes(5, top + 20)), "");
    // Both ends count: from 5 to top + 20 is top + 16 bytes.
    EXPECT_EQ(copied.size(), size_t(top + 20 - 5 + 1));
}

TEST_F(Selection, AutoscrollStopsAtTheFileEndAndAtItsStart)
{
    const std::string small = dir.WritePattern("small.bin", 5000);
    HexWindow h(small);
    testdriver::MouseDown(h.window, h.HexPoint(3));
    testdriver::MouseMove(h.window, Below(h, 30), B_PRIMARY_MOUSE_BUTTON);
    EXPECT_TRUE(testdriver::WaitUntil([&] { return Selected(h).second == 4999; }, 20000));
    const int64 top = Top(h);
    // The page's last line must start at or before the last byte, and the check after it wants the
    // page to reach that byte. With 16 columns and a page of 256 bytes, say, only 4752 fits as a
    // top that starts a line.
    EXPECT_LE(top + h.Layout().PageSize() - h.Layout().columns, 4999);
    EXPECT_GE(top + h.Layout().PageSize(), 5000) << "the last byte is on the page";
    // Up again past the top edge, back to the start.
    testdriver::MouseMove(h.window, Above(h), B_PRIMARY_MOUSE_BUTTON);
    // The anchor stays at 3 while the moving end passes it, so the pair turns round and is still
    // stored with the lower position first.
    EXPECT_TRUE(testdriver::WaitUntil(
        [&] { return Selected(h) == std::pair<int64, int64>{0, 3}; }, 20000))
        << "reaches the file's start";
    EXPECT_EQ(Top(h), 0);
    testdriver::MouseUp(h.window, Above(h));
    EXPECT_EQ(Selected(h), (std::pair<int64, int64>{0, 3}));
}

TEST_F(Selection, AutoscrollAsksBeforeItLeavesAChangedFileWindow)
{
    HexWindow h(path);
    // Two hex digits make one byte: byte 0 becomes 0x41 and the file window counts as changed,
    // which is what brings up the question.
    testdriver::TypeText(h.window, "41");
    testdriver::MouseDown(h.window, h.HexPoint(5));
    testdriver::MouseMove(h.window, Below(h, 30), B_PRIMARY_MOUSE_BUTTON);
    const std::string question = testdriver::WaitForAlert(20000);
    EXPECT_NE(question.find("Save changes"), std::string::npos) << question;
    ASSERT_TRUE(testdriver::AnswerAlert(testsupport::kSaveYes));
    // The button is still held after the answer, so the same drag has to go on into the next file
    // window.
    EXPECT_TRUE(testdriver::WaitUntil(
        [&] { return Selected(h).second > kFileWindowSize + 100; }, 20000));
    testdriver::MouseUp(h.window, h.HexPoint(0));
    EXPECT_EQ(testsupport::ReadFile(path)[0], 0x41) << "written as Shift+Page writes";
    EXPECT_EQ(Selected(h).first, 5);
    EXPECT_GT(Selected(h).second, kFileWindowSize) << "the release ends the selection";
}

// Cancel at that question keeps the page and the changed byte; the
// autoscroll stops rather than asking again.
TEST_F(Selection, AutoscrollStopsWhenTheQuestionIsCancelled)
{
    HexWindow h(path);
    testdriver::TypeText(h.window, "41");
    testdriver::MouseDown(h.window, h.HexPoint(5));
    testdriver::MouseMove(h.window, Below(h, 30), B_PRIMARY_MOUSE_BUTTON);
    const std::string question = testdriver::WaitForAlert(20000);
    EXPECT_NE(question.find("Save changes"), std::string::npos) << question;
    ASSERT_TRUE(testdriver::AnswerAlert(testsupport::kSaveCancel));
    h.Idle();
    // Ticks of the autoscroll would come every few tens of milliseconds.
    testdriver::ProcessEvents(500);
    h.Idle();
    EXPECT_EQ(testdriver::CountAlerts(), 0) << "the autoscroll asked again";
    testdriver::MouseUp(h.window, h.HexPoint(0));
    // Still the first file window, with the typed byte in memory only: the file keeps its pattern
    // byte.
    EXPECT_EQ(h.On([&] { return h.view->offset; }), 0);
    EXPECT_TRUE(h.On([&] { return h.view->changed; }));
    EXPECT_EQ(Selected(h).first, 5);
    EXPECT_LT(Selected(h).second, kFileWindowSize);
    EXPECT_EQ(testsupport::ReadFile(path)[0], testsupport::PatternByte(0));
}

TEST_F(Selection, ShiftClickExtendsFromTheMarkOrTheAnchor)
{
    HexWindow h(path);
    // The steps run in order on one window, and each starts from the mark, anchor and selection
    // the one before it left.
    struct Step {
        const char* what;
        int64 index;  // display index clicked
        bool shift;
        std::pair<int64, int64> want;
    } steps[] = {
        {"a click puts the mark", 10, false, {-1, -1}},
        {"shift+click selects from the mark", 40, true, {10, 40}},
        {"again from the same anchor", 3, true, {3, 10}},
        {"a plain click keeps the selection", 60, false, {3, 10}},
        {"the anchor still holds", 70, true, {10, 70}},
    };
    for (const Step& s : steps) {
        if (s.shift)
            testdriver::ClickWithModifiers(h.window, h.HexPoint(s.index), B_SHIFT_KEY);
        else
            testdriver::Click(h.window, h.HexPoint(s.index));
        EXPECT_EQ(Selected(h), s.want) << s.what;
        // The mark moves with every click, the anchor does not: the plain click at 60 moves the
        // mark there, yet shift+click at 70 still selects from 10.
        EXPECT_EQ(h.On([&] { return h.view->markpos; }), s.index) << s.what;
    }
    // Across file windows: scroll far with the keys, the mark stays at 70.
    h.On([&] { h.view->SetSelection(-1, -1); });
    // With no selection left, this click sets the mark at 7 from which the later shift+click
    // extends.
    testdriver::Click(h.window, h.HexPoint(7));
    for (int i = 0; i < 150; i++)
        testdriver::KeyClick(h.window, B_PAGE_DOWN, B_SHIFT_KEY);
    const int64 top = Top(h);
    // Without this distance the click below could land in the first file window and prove nothing
    // about crossing.
    ASSERT_GT(top, 2 * kFileWindowSize);
    testdriver::ClickWithModifiers(h.window, h.HexPoint(33), B_SHIFT_KEY);
    EXPECT_EQ(Selected(h), (std::pair<int64, int64>{7, top + 33}));
    EXPECT_EQ(testsupport::FirstDifference(Copied(h), FileBytes(7, top + 33)), "");
}

TEST_F(Selection, PasteAndUnselectWorkOnASelectionBeyondTheFileWindow)
{
    HexWindow h(path, Options{.autosave = true});
    h.On([&] {
        h.view->SetSelection(60000, 60009);
        h.view->markpos = 100;
        h.view->PasteSelToMark();
    });
    // The data array begins at the loaded file window, so file position 100 is found at 100 less
    // the offset, whichever window is loaded.
    EXPECT_EQ(h.On([&] { return std::vector<uint8>(h.view->data + 100 - h.view->offset,
                                                   h.view->data + 110 - h.view->offset); }),
              FileBytes(60000, 60009));
    h.On([&] { h.view->SetSelection(-1, -1); });
    EXPECT_EQ(Selected(h), (std::pair<int64, int64>{-1, -1}));
}

TEST_F(Selection, ASelectionTooLargeToCopyIsToldAndTheBufferKept)
{
    constexpr int64 kSize = int64(1) << 40;
    const std::string big = dir.WriteSparse("sparse.bin", kSize);
    if (big.empty())
        GTEST_SKIP() << "the file system refuses a sparse file of 1 TiB";
    HexWindow h(big);
    h.On([&] {
        // Four bytes are copied first, so the refused copy has something to leave in place.
        h.view->SetSelection(0, 3);
        h.view->CopySel();
        h.view->SetSelection(0, kSize - 1);
    });
    // Started without waiting, because the call stays in its alert until the test answers it
    // further down.
    h.Start([&] { h.view->CopySel(); });
    const std::string told = testdriver::WaitForAlert();
    EXPECT_NE(told.find("too large to copy"), std::string::npos) << told;
    ASSERT_TRUE(testdriver::AnswerAlert(0));
    h.Idle();
    EXPECT_EQ(h.On([&] { return h.view->intbuffer->len; }), 4) << "the buffer keeps its bytes";
}

TEST_F(Selection, TheTitleFollowsWhenThePageScrollsUnderAStillPointer)
{
    HexWindow h(path);
    testdriver::MouseMove(h.window, h.HexPoint(3));
    EXPECT_NE(testdriver::WindowTitle(h.window).value_or("").find("(Mouse At 3 [0x3])"),
              std::string::npos);
    // The page moves down one line of 16 bytes and the pointer stays, so the byte under it goes
    // from 3 to 19.
    testdriver::KeyClick(h.window, B_DOWN_ARROW, B_SHIFT_KEY);
    EXPECT_TRUE(testdriver::WaitUntil([&] {
        return testdriver::WindowTitle(h.window).value_or("").find("(Mouse At 19 [0x13])")
            != std::string::npos;
    }));
}

}  // namespace
