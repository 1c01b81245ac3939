// SPDX-License-Identifier: MIT
// The values panel in a real editor window: off in every new window, shown
// and hidden by Data Bytes > Show Values, the hex view's drawing and hit
// test in one layout either way, and what the panel says as the mark, the
// selection and typed bytes change.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BHexView.h"
#include "HexLayout.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "MessageCodes.h"
#include "TextView.h"
#include "ValuesPanel.h"
#include "hexview_harness.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using testsupport::PatternByte;

constexpr int64 kFileSize = 40000;

struct Values : ::testing::Test {
    testsupport::TempDir dir;
    std::string path = dir.WritePattern("data.bin", size_t(kFileSize));

    static BTextView* Panel(Editor& e)
    {
        return e.On([&] { return dynamic_cast<BTextView*>(e.window->FindView("ValuesPanel")); });
    }
    static std::string PanelText(Editor& e)
    {
        BTextView* panel = Panel(e);
        return panel != nullptr ? std::string(panel->Text()) : std::string();
    }
    static HexLayout Layout(Editor& e)
    {
        return e.On([&] {
            BHexView* v = e.View();
            return HexLayout{v->charwidth, v->lineheight, v->columns, v->rows, v->addressextra};
        });
    }
    // The middle of the high digit of a display index, in window coordinates.
    static BPoint HexPoint(Editor& e, int64 index)
    {
        const HexLayout L = Layout(e);
        const BRect frame = e.On([&] { return e.View()->Frame(); });
        const int32 column = int32(index % L.columns), row = int32(index / L.columns);
        return BPoint(frame.left + float(L.HexX(column) + L.charwidth / 2),
                      frame.top + float(L.RowTop(row) + L.lineheight / 2));
    }
    // Chooses Data Bytes > Show Values once the desktop's menu is there (it
    // is made on the main thread, maybe after the window was built).
    static bool ChooseShowValues(Editor& e)
    {
        return testdriver::WaitUntil([&] { return e.Choose("Show Values"); });
    }
    static void Goto(Editor& e, int64 position)
    {
        e.On([&] { e.View()->GotoPosition(position); });
    }
    // The file's bytes from first as the panel reads them, little-endian.
    static uint64 Little(int64 first, int width)
    {
        uint64 value = 0;
        for (int i = width - 1; i >= 0; i--)
            value = (value << 8) | PatternByte(size_t(first + i));
        return value;
    }
};

TEST_F(Values, OffInANewWindowAndTheLayoutKeepsDrawingAndHitTestTogether)
{
    Editor e(path);
    EXPECT_FALSE(e.Marked("Show Values"));
    EXPECT_EQ(Panel(e), nullptr);
    const BRect before = e.On([&] { return e.View()->Frame(); });
    const int32 rowsBefore = Layout(e).rows;

    for (bool shown : {true, false, true}) {
        ASSERT_TRUE(ChooseShowValues(e));
        EXPECT_EQ(e.Marked("Show Values"), shown);
        const BRect bounds = e.On([&] { return e.window->Bounds(); });
        const BRect view = e.On([&] { return e.View()->Frame(); });
        if (shown) {
            BTextView* panelView = Panel(e);
            ASSERT_NE(panelView, nullptr);
            const BRect panel = e.On([&] { return panelView->Frame(); });
            EXPECT_EQ(panel.bottom, bounds.bottom);
            EXPECT_EQ(panel.Height(), ValuesPanel::Height());
            EXPECT_EQ(panel.left, bounds.left);
            EXPECT_EQ(panel.right, bounds.right);
            EXPECT_EQ(view.bottom, panel.top - 1) << "the hex view gives up the panel's height";
            EXPECT_LT(Layout(e).rows, rowsBefore) << "the grid follows as on a resize";
        } else {
            EXPECT_EQ(Panel(e), nullptr);
            EXPECT_EQ(view, before) << "the window looks exactly as before";
            EXPECT_EQ(Layout(e).rows, rowsBefore);
        }
        // A click lands on the byte under it, and the box is drawn there.
        const HexLayout L = Layout(e);
        const int64 index = int64(L.rows - 1) * L.columns + 3;  // on the last row
        testdriver::Click(e.window, HexPoint(e, index));
        EXPECT_EQ(e.On([&] { return e.View()->markpos; }), index) << shown;
        const testdriver::Picture picture = testdriver::PublishedFrame(e.window);
        BRect box = L.HexBox(L.HexX(3), L.RowTop(L.rows - 1));
        box.OffsetBy(view.left, view.top);
        EXPECT_TRUE(hextest::OutlineIs(picture, box, hextest::kRed)) << shown;
    }
    // Ctrl+I toggles it too.
    testdriver::Shortcut(e.window, 'I');
    EXPECT_FALSE(e.Marked("Show Values"));
    EXPECT_EQ(Panel(e), nullptr);
}

TEST_F(Values, ThePanelReadsWhatTheUserSeesAndChangesWithTheMark)
{
    Editor e(path);
    // The command as the item sends it.
    ASSERT_TRUE(e.Command(kMsgShowValues));
    struct Case {
        const char* what;
        int64 mark;
        std::string want;
    } cases[] = {
        {"at the start", 0, "Mark 0 [0x0]   File size 40000 [0x9C40]   Unwritten bytes 0"},
        {"across the end of the file window", kFileWindowSize - 3,
         "64-bit    " + std::to_string(Little(kFileWindowSize - 3, 8)) + " "},
        {"past the file window, from the file", 30000,
         "32-bit    " + std::to_string(Little(30000, 4)) + " / "},
        {"a 32-bit value the file ends inside is blank", kFileSize - 3, "\n32-bit\n"},
        {"16-bit still there", kFileSize - 2,
         "16-bit    " + std::to_string(Little(kFileSize - 2, 2)) + " / "},
    };
    for (const Case& c : cases) {
        Goto(e, c.mark);
        // Told in the same message as the drawing: nothing to wait for.
        const std::string text = PanelText(e);
        EXPECT_NE(text.find(c.want), std::string::npos) << c.what << "\n" << text;
    }

    // Typed bytes count at once, before they are written.
    Goto(e, 100);
    testdriver::TypeText(e.window, "AABB");
    testdriver::KeyClick(e.window, B_LEFT_ARROW);
    testdriver::KeyClick(e.window, B_LEFT_ARROW);
    std::string text = PanelText(e);
    EXPECT_NE(text.find("Mark 100 [0x64]"), std::string::npos) << text;
    EXPECT_NE(text.find("Unwritten bytes 2"), std::string::npos) << text;
    EXPECT_NE(text.find("16-bit    48042 / -17494             "), std::string::npos) << text;
    EXPECT_NE(text.find("Byte 0xAA = 170, signed -86"), std::string::npos) << text;

    // The selection.
    e.On([&] { e.View()->SetSelection(10, 20); });
    text = PanelText(e);
    EXPECT_NE(text.find("Selection 10 [0xA] to 20 [0x14], length 11 [0xB]"), std::string::npos)
        << text;
    e.Command(kMsgUnselect);
    EXPECT_NE(PanelText(e).find("Selection none"), std::string::npos);
    // Close without writing.
    e.On([&] { e.View()->autosaveitem->SetMarked(true); });
}

TEST_F(Values, ThePanelsTextIsReadOnlyAndSelectable)
{
    Editor e(path);
    // The command as the item sends it.
    ASSERT_TRUE(e.Command(kMsgShowValues));
    BTextView* panel = Panel(e);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->IsEditable());
    EXPECT_TRUE(panel->IsSelectable());
    panel->SelectAll();
    EXPECT_TRUE(testdriver::WaitUntil([&] {
        int32 start = -1, end = -1;
        panel->GetSelection(&start, &end);
        return start == 0 && end == panel->TextLength();
    }));
    // A click into the text, then Ctrl+A there: the field's own, not the
    // menu's entry mode.
    panel->SelectAll();
    const BRect frame = e.On([&] { return panel->Frame(); });
    testdriver::Click(e.window, BPoint(frame.left + 30, frame.top + 20));
    EXPECT_TRUE(testdriver::WaitUntil([&] {
        int32 start = -1, end = -1;
        panel->GetSelection(&start, &end);
        return start == end;
    })) << "the click put the cursor into the text";
    testdriver::Shortcut(e.window, 'A');
    EXPECT_TRUE(testdriver::WaitUntil([&] {
        int32 start = -1, end = -1;
        panel->GetSelection(&start, &end);
        return start == 0 && end == panel->TextLength();
    }));
    EXPECT_TRUE(e.Marked("Enter Hexadecimals"));
    // Keys still reach the hex view.
    testdriver::KeyClick(e.window, B_RIGHT_ARROW);
    EXPECT_EQ(e.On([&] { return e.View()->markpos; }), 1);
}

// The panel's text on screen follows the mark, in a window it fits (drawn
// with the window's picture, the field over it holding only a selection) and
// in one too narrow for it (the field shows the text and scrolls); either
// way a selection in the field covers the text shown, and a change of the
// text ends it.
TEST_F(Values, TheTextOnScreenFollowsTheMarkWideAndNarrow)
{
    Editor e(path);
    ASSERT_TRUE(e.Command(kMsgShowValues));
    BTextView* panel = Panel(e);
    ASSERT_NE(panel, nullptr);
    for (const int width : {523, 300}) {
        SCOPED_TRACE(width);
        testdriver::ResizeWindow(e.window, width, 292);
        auto panelPixels = [&] {
            const BRect frame = e.On([&] { return panel->Frame(); });
            const testdriver::Picture screen = testdriver::GrabWindow(e.window);
            std::vector<uint32> pixels;
            int dark = 0;
            for (int y = int(frame.top) + 1; y < int(frame.bottom); y++)
                for (int x = int(frame.left) + 1; x < std::min(int(frame.right), screen.width); x++) {
                    const rgb_color c = screen.At(x, y);
                    pixels.push_back(uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue);
                    dark += c.red < 0x60 && c.green < 0x60 && c.blue < 0x60;
                }
            return std::make_pair(pixels, dark);
        };
        std::pair<std::vector<uint32>, int> before;
        ASSERT_TRUE(testdriver::WaitUntil([&] {
            before = panelPixels();
            return before.second > 300;
        })) << "no text in the panel: " << before.second << " dark pixels";
        panel->SelectAll();
        EXPECT_TRUE(testdriver::WaitUntil([&] {
            int32 start = -1, end = -1;
            panel->GetSelection(&start, &end);
            return start == 0 && end == panel->TextLength();
        }));
        testdriver::KeyClick(e.window, B_RIGHT_ARROW);
        EXPECT_TRUE(testdriver::WaitUntil([&] {
            const auto now = panelPixels();
            return now.second > 300 && now.first != before.first;
        })) << "the panel's text did not follow the mark";
        EXPECT_NE(PanelText(e).find("Mark " + std::to_string(width == 523 ? 1 : 2)),
                  std::string::npos);
    }
}

}  // namespace
