// SPDX-License-Identifier: MIT
// The overview bar in real editor windows: shown in every new window at the
// right edge with the hex view narrower by its width, and the old layout back
// when Show Overview is unmarked; the map's bands in its pixels; the thumb
// dragged and the track clicked as the desktop delivers the pointer; the map
// done again after a write-back; closing a window while its map is worked
// out.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SaveAnswers.h"

#include "DialogCodes.h"
#include "MessageCodes.h"
#include "OverviewBar.h"
#include "TempFile.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using testsupport::PatternByte;

struct OverviewTest : ::testing::Test {
    void TearDown() override
    {
        for (NibbletWindow* window : testsupport::WindowsOfType<NibbletWindow>())
            shelltest::CloseAndWait(window);
    }

    testsupport::TempDir dir;
    shelltest::OtherWindowOpen keepTheApplication;
};

OverviewBar* BarOf(Editor& editor)
{
    return editor.On([&] {
        return dynamic_cast<OverviewBar*>(editor.window->FindView("OverviewBar"));
    });
}

// A file of three thirds: zeros, text, random bytes.
std::string WriteThirds(const testsupport::TempDir& dir, size_t third)
{
    std::vector<uint8> bytes(3 * third, 0);
    const char* words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n";
    for (size_t i = 0; i < third; i++)
        bytes[third + i] = uint8(words[i % 57]);
    std::mt19937 engine(42);
    for (size_t i = 0; i < third; i++)
        bytes[2 * third + i] = uint8(engine());
    return dir.Write("thirds.bin", bytes);
}

bool WaitForMap(Editor& editor, OverviewBar* bar)
{
    return testsupport::WaitFor([&] { return editor.On([&] { return bar->MapComplete(); }); },
                                "the map to be complete");
}

TEST_F(OverviewTest, ShownInEveryNewWindowAndUnmarkedGivesTheOldLayoutBack)
{
    const std::string path = dir.WritePattern("data.bin", 4000);
    Editor editor(path);
    EXPECT_TRUE(editor.Marked("Show Overview"));
    OverviewBar* bar = BarOf(editor);
    ASSERT_NE(bar, nullptr);

    struct Layout {
        BRect window, menu, view, bar;
        int32 columns;
    };
    auto layout = [&] {
        return editor.On([&] {
            BView* shown = editor.window->FindView("OverviewBar");
            return Layout{editor.window->Bounds(), editor.window->KeyMenuBar()->Bounds(),
                          editor.View()->Frame(), shown ? shown->Frame() : BRect(),
                          editor.View()->columns};
        });
    };
    const Layout with = layout();
    // The bar: the window's right edge, 16 pixels wide, from the menu bar's
    // bottom to the window's; the view beside it, narrower by that width.
    EXPECT_EQ(with.bar, BRect(with.window.right - 15, with.menu.bottom, with.window.right,
                              with.window.bottom));
    EXPECT_EQ(with.view, BRect(0, with.menu.bottom, with.window.right - 16, with.window.bottom));
    // The grid follows the view's width: 7-pixel cells, 10 + 4 a column.
    EXPECT_EQ(with.columns, (int32(with.view.Width() / 7) - 10) / 4);

    // Unmarked: exactly the layout without the bar.
    testdriver::Shortcut(editor.window, 'B');
    EXPECT_FALSE(editor.Marked("Show Overview"));
    const Layout without = layout();
    EXPECT_FALSE(without.bar.IsValid());
    EXPECT_EQ(without.view, BRect(0, with.menu.bottom, with.window.right, with.window.bottom));
    EXPECT_EQ(without.columns, (int32(with.window.Width() / 7) - 10) / 4);
    EXPECT_EQ(editor.On([&] { return editor.window->FindView("OverviewBar"); }), nullptr);
    // And back.
    ASSERT_TRUE(editor.Choose("Show Overview"));
    EXPECT_TRUE(editor.Marked("Show Overview"));
    const Layout again = layout();
    EXPECT_EQ(again.bar, with.bar);
    EXPECT_EQ(again.view, with.view);
    EXPECT_EQ(again.columns, with.columns);

    // A resized window keeps the bar at its right edge.
    testdriver::ResizeWindow(editor.window, 700, 400);
    const Layout resized = layout();
    EXPECT_EQ(resized.bar, BRect(resized.window.right - 15, resized.menu.bottom,
                                 resized.window.right, resized.window.bottom));
    EXPECT_EQ(resized.view.right, resized.window.right - 16);
    // Narrower than the bar itself: the bar keeps the edge, the view shows
    // no byte, and nothing breaks.
    testdriver::ResizeWindow(editor.window, 12, 200);
    const Layout narrow = layout();
    EXPECT_EQ(narrow.bar.right, narrow.window.right);
    EXPECT_LE(narrow.columns, 0);
    testdriver::ResizeWindow(editor.window, 700, 400);
    EXPECT_EQ(layout().columns, resized.columns);

    // Each window has its own mark.
    Editor other(path, BRect(100, 100, 623, 392));
    EXPECT_TRUE(other.Marked("Show Overview"));
    testdriver::Shortcut(other.window, 'B');
    EXPECT_FALSE(other.Marked("Show Overview"));
    EXPECT_TRUE(editor.Marked("Show Overview"));
}

TEST_F(OverviewTest, TheTrackShowsTheFilesThirdsInThreeColoursInOrder)
{
    const std::string path = WriteThirds(dir, 1 << 20);
    Editor editor(path);
    OverviewBar* bar = BarOf(editor);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitForMap(editor, bar));
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    const BRect frame = editor.On([&] { return bar->Frame(); });
    const int track = frame.IntegerHeight() + 1;
    const testdriver::Picture picture = testdriver::PublishedFrame(editor.window);
    const int x = int(frame.left) + 8;
    auto at = [&](int row) { return picture.At(x, int(frame.top) + row); };
    // Below the thumb, which shows the first page at the top.
    const int thumb = editor.On([&] { return bar->Geometry().ThumbLength(); });
    EXPECT_EQ(at(track / 6 + thumb), OverviewBar::kZeroColour);
    EXPECT_EQ(at(track / 2), OverviewBar::kTextColour);
    EXPECT_EQ(at(5 * track / 6), OverviewBar::kRandomColour);
    // Band by band down the track. Only a row that holds the end of one
    // third and the start of the next may be of neither: mixed bytes.
    int band = 0;
    int between = 0;
    const rgb_color bands[] = {OverviewBar::kZeroColour, OverviewBar::kTextColour,
                               OverviewBar::kRandomColour};
    for (int row = thumb; row < track; row++) {
        const rgb_color c = at(row);
        if (band < 2 && c == bands[band + 1])
            band++;
        if (c == OverviewBar::kBinaryColour && band < 2 && at(row + 1) == bands[band + 1]) {
            between++;
            continue;
        }
        EXPECT_EQ(c, bands[band]) << "row " << row;
    }
    EXPECT_EQ(band, 2);
    EXPECT_LE(between, 2);
    // The thumb is drawn over the map at the top.
    EXPECT_NE(at(thumb / 2), OverviewBar::kZeroColour);
    EXPECT_LE(editor.On([&] { return bar->MapMemory(); }), 64u * 1024);
}

TEST_F(OverviewTest, DraggingTheThumbMovesThePageAndAClickInTheTrackPages)
{
    const std::string path = dir.WritePattern("big.bin", 10 << 20);
    Editor editor(path);
    OverviewBar* bar = BarOf(editor);
    ASSERT_NE(bar, nullptr);
    const BRect frame = editor.On([&] { return bar->Frame(); });
    const OverviewGeometry geometry = editor.On([&] { return bar->Geometry(); });
    auto top = [&] { return editor.On([&] { return editor.View()->offset + editor.View()->showoffset; }); };
    auto mark = [&] { return editor.On([&] { return editor.View()->markpos; }); };
    const float x = frame.left + 8;
    const int32 grab = geometry.ThumbLength() / 2;
    ASSERT_EQ(top(), 0);

    // Pressed on the thumb and dragged: the page follows every move, and
    // the pointer may wander off the bar sideways.
    testdriver::MouseDown(editor.window, BPoint(x, frame.top + float(grab)));
    for (int32 y : {10, 40, geometry.Span() / 2}) {
        const float wander = y == 40 ? -200 : 0;
        testdriver::MouseMove(editor.window, BPoint(x + wander, frame.top + float(y + grab)),
                              B_PRIMARY_MOUSE_BUTTON);
        EXPECT_EQ(top(), geometry.TopAt(y)) << y;
        // The mark goes with the page, as Goto takes it.
        EXPECT_EQ(mark(), geometry.TopAt(y));
        EXPECT_EQ(editor.On([&] {
                      return bar->Geometry().ThumbTop(editor.View()->offset
                                                      + editor.View()->showoffset);
                  }),
                  y);
    }
    // Past the bottom: the last page.
    testdriver::MouseMove(editor.window, BPoint(x, frame.bottom + 50), B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(top(), geometry.LastTop());
    testdriver::MouseUp(editor.window, BPoint(x, frame.bottom + 50));
    // Released: moves no longer drag.
    testdriver::MouseMove(editor.window, BPoint(x, frame.top + 20));
    EXPECT_EQ(top(), geometry.LastTop());

    // A click above the thumb pages up; below it, down again.
    const int64 page = editor.On([&] { return int64(editor.View()->columns) * editor.View()->rows; });
    testdriver::Click(editor.window, BPoint(x, frame.top + 5));
    EXPECT_EQ(top(), geometry.LastTop() - page);
    editor.On([&] { editor.View()->GotoPosition(0); });
    testdriver::Click(editor.window, BPoint(x, frame.bottom - 1));
    EXPECT_EQ(top(), page);
    // The mark goes along, as with Page Down: a typed byte lands on the page.
    EXPECT_EQ(mark(), page);
}

TEST_F(OverviewTest, ADragFromAChangedFileWindowAsksAsGotoDoes)
{
    const std::string path = dir.WritePattern("asked.bin", 1 << 20);
    Editor editor(path);
    OverviewBar* bar = BarOf(editor);
    const BRect frame = editor.On([&] { return bar->Frame(); });
    const OverviewGeometry geometry = editor.On([&] { return bar->Geometry(); });
    testdriver::TypeText(editor.window, "41");
    ASSERT_TRUE(editor.On([&] { return editor.View()->changed; }));

    // The drag's first move leaves the file window: the question comes.
    const float x = frame.left + 8;
    testdriver::MouseDown(editor.window, BPoint(x, frame.top + 2));
    testdriver::MouseMove(editor.window, BPoint(x, frame.top + 2 + float(geometry.Span() / 2)),
                          B_PRIMARY_MOUSE_BUTTON);
    const std::string question = testdriver::WaitForAlert();
    EXPECT_NE(question.find("Save changes"), std::string::npos) << question;
    // Yes writes the byte, and the page moves on.
    ASSERT_TRUE(testdriver::AnswerAlert(testsupport::kSaveYes));
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    testdriver::MouseUp(editor.window, BPoint(x, frame.top + 2 + float(geometry.Span() / 2)));
    EXPECT_EQ(testsupport::ReadFile(path)[0], 0x41);
    EXPECT_FALSE(editor.On([&] { return editor.View()->changed; }));
    EXPECT_EQ(editor.On([&] { return editor.View()->offset + editor.View()->showoffset; }),
              geometry.TopAt(geometry.Span() / 2));
}

// Cancel at the question keeps the page and the changed byte, and ends the
// drag: the next move asks nothing.
TEST_F(OverviewTest, CancelAtTheQuestionKeepsThePageAndEndsTheDrag)
{
    const std::string path = dir.WritePattern("cancelled.bin", 1 << 20);
    Editor editor(path);
    OverviewBar* bar = BarOf(editor);
    const BRect frame = editor.On([&] { return bar->Frame(); });
    const OverviewGeometry geometry = editor.On([&] { return bar->Geometry(); });
    testdriver::TypeText(editor.window, "41");
    const float x = frame.left + 8;
    const float middle = frame.top + 2 + float(geometry.Span() / 2);
    testdriver::MouseDown(editor.window, BPoint(x, frame.top + 2));
    testdriver::MouseMove(editor.window, BPoint(x, middle), B_PRIMARY_MOUSE_BUTTON);
    const std::string question = testdriver::WaitForAlert();
    EXPECT_NE(question.find("Save changes"), std::string::npos) << question;
    ASSERT_TRUE(testdriver::AnswerAlert(testsupport::kSaveCancel));
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    testdriver::MouseMove(editor.window, BPoint(x, middle + 10), B_PRIMARY_MOUSE_BUTTON);
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    EXPECT_EQ(testdriver::CountAlerts(), 0) << "the ended drag asked again";
    testdriver::MouseUp(editor.window, BPoint(x, middle + 10));
    EXPECT_EQ(editor.On([&] { return editor.View()->offset + editor.View()->showoffset; }), 0);
    EXPECT_TRUE(editor.On([&] { return editor.View()->changed; }));
    EXPECT_EQ(testsupport::ReadFile(path)[0], testsupport::PatternByte(0));
    editor.On([&] { editor.View()->autosaveitem->SetMarked(true); });
}

TEST_F(OverviewTest, AWriteBackMapsItsRowsAgain)
{
    // A file of zeros, one row of the map for each 4 KiB or so.
    const std::string path = dir.Write("zeros.bin", std::vector<uint8>(1 << 20, 0));
    Editor editor(path);
    OverviewBar* bar = BarOf(editor);
    ASSERT_TRUE(WaitForMap(editor, bar));
    auto rows = [&] { return editor.On([&] { return bar->MapRows(); }); };
    for (ByteClass c : rows())
        ASSERT_EQ(c, ByteClass::Zero);

    // A typed byte is not in the map until it is written.
    ASSERT_TRUE(editor.Choose("AutoSave"));
    testdriver::TypeText(editor.window, "41");
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    EXPECT_EQ(rows()[0], ByteClass::Zero);
    // Goto far away writes it back (AutoSave), and its row is mapped again.
    editor.On([&] { editor.View()->GotoPosition(512 * 1024); });
    ASSERT_EQ(testsupport::ReadFile(path)[0], 0x41);
    testsupport::WaitFor([&] { return rows()[0] == ByteClass::Binary; },
                         "the written row to be mapped again");
    const std::vector<ByteClass> after = rows();
    for (size_t y = 1; y < after.size(); y++)
        EXPECT_EQ(after[y], ByteClass::Zero) << y;
}

TEST_F(OverviewTest, TheSelectionAndColourMarksShowAsTicksAcrossTheBar)
{
    const std::string path = dir.WritePattern("ticks.bin", 16384);
    Editor editor(path);
    OverviewBar* bar = BarOf(editor);
    ASSERT_TRUE(WaitForMap(editor, bar));
    editor.On([&] {
        editor.View()->colors[10000][1] = 255;  // green, as the secondary button makes it
        editor.View()->SetSelection(6000, 6100);
    });
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    const BRect frame = editor.On([&] { return bar->Frame(); });
    const OverviewGeometry geometry = editor.On([&] { return bar->Geometry(); });
    const testdriver::Picture picture = testdriver::PublishedFrame(editor.window);
    // At the bar's edge, where the map leaves the track alone.
    const int x = int(frame.left) + 1;
    EXPECT_EQ(picture.At(x, int(frame.top) + geometry.RowOf(6000)), OverviewBar::kSelectionColour);
    EXPECT_EQ(picture.At(x, int(frame.top) + geometry.RowOf(10000)), make_color(0, 255, 0));
    EXPECT_NE(picture.At(x, int(frame.top) + geometry.RowOf(13000)), make_color(0, 255, 0));

    // Unselected: the tick goes.
    editor.On([&] { editor.View()->SetSelection(-1, -1); });
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    EXPECT_NE(testdriver::PublishedFrame(editor.window).At(x, int(frame.top) + geometry.RowOf(6000)),
              OverviewBar::kSelectionColour);
}

TEST_F(OverviewTest, ANewFileSizeIsMappedAnew)
{
    std::vector<uint8> text(1 << 20);
    for (size_t i = 0; i < text.size(); i++)
        text[i] = uint8('a' + i % 26);
    const std::string path = dir.Write("grown.bin", text);
    Editor editor(path);
    OverviewBar* bar = BarOf(editor);
    ASSERT_TRUE(WaitForMap(editor, bar));
    for (ByteClass c : editor.On([&] { return bar->MapRows(); }))
        ASSERT_EQ(c, ByteClass::Text);

    // The size dialog grew the file to twice its size, as a hole where the
    // file system keeps one; the window restores its view afterwards.
    ASSERT_EQ(truncate(path.c_str(), 2 << 20), 0);
    ASSERT_TRUE(editor.Command(kMsgFileSizeDone));
    ASSERT_TRUE(WaitForMap(editor, bar));
    const std::vector<ByteClass> rows = editor.On([&] { return bar->MapRows(); });
    const size_t half = rows.size() / 2;
    for (size_t y = 0; y < rows.size(); y++) {
        if (y + 1 < half) {
            EXPECT_EQ(rows[y], ByteClass::Text) << y;
        } else if (y > half) {
            EXPECT_TRUE(rows[y] == ByteClass::Hole || rows[y] == ByteClass::Zero) << y;
        }
    }
}

TEST_F(OverviewTest, WindowsCloseWhileTheirMapIsWorkedOut)
{
    // Large enough that closing comes long before the map is complete.
    const std::string path = dir.WritePattern("slow.bin", 32 << 20);
    for (int i = 0; i < 4; i++) {
        auto* window = new NibbletWindow(BRect(75, 75, 598, 1067), path.c_str());
        window->Show();
        shelltest::CloseAndWait(window);
        EXPECT_FALSE(testdriver::IsAlive(window));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    BApplication app("application/x-vnd.QZ.Nibblet-test");
    return RUN_ALL_TESTS();
}
