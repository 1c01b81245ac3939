// SPDX-License-Identifier: MIT
// Editing near the end of a file, the pixels after a resize and the wheel,
// with real keys, a real pointer and real wheel clicks on a real X server:
// no question while the page only runs past the end of the file, nothing
// asked where nothing would be written, no stale cursor pixels after a
// resize, and three lines a notch of the wheel.
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EditorGrid.h"
#include "EditorSession.h"
#include "Pointer.h"
#include "ScreenPixels.h"
#include "TempFile.h"

using namespace e2e;
using testsupport::FirstDifference;
using testsupport::Pattern;

namespace {

// The save question has no title of its own: the desktop shows the
// program's name.
constexpr const char* kQuestionTitle = "Nibblet";
constexpr const char* kPosTitle = "Set File Pos";
// The middle of the position dialog's OK button, in the dialog.
constexpr ScreenPoint kOkMiddle = {150, 60};

class ScrollingE2E : public EditorSession {
protected:

    void ExpectNoBox(const std::string& after, int ms = 1500)
    {
        const bool came = WaitUntil([&] { return !Boxes().empty(); }, ms);
        EXPECT_FALSE(came) << "a box came after " << after << ": \""
                           << (came ? Boxes()[0].name : "") << "\"" << State();
    }

    void Measure(const WindowInfo& editor)
    {
        std::string why;
        fGrid = EditorGrid::Measure(editor.id, FilePath(), kReactMs, &why);
        ASSERT_TRUE(fGrid) << why << State();
    }


    // "Goto File Pos" with the keys and a click on OK.
    void GotoPosition(const WindowInfo& editor, long position)
    {
        KeysTo(editor, {"ctrl+g"});
        const std::optional<WindowInfo> dialog = WaitForDialog(kPosTitle);
        ASSERT_TRUE(dialog);
        const std::optional<Geometry> area = WindowGeometry(dialog->id);
        ASSERT_TRUE(area) << State();
        ASSERT_TRUE(PressKeys({"ctrl+a"}));
        ASSERT_TRUE(TypeText(std::to_string(position)));
        ASSERT_TRUE(ClickAt({area->x + kOkMiddle.x, area->y + kOkMiddle.y}));
        ASSERT_TRUE(WaitUntilGone(Pid(), dialog->id, kReactMs)) << State();
        ASSERT_TRUE(FocusWindow(editor.id));
    }

    // Eight bytes typed at the position (the start when negative) on a page
    // that runs past the end of the file: nothing is asked while typing;
    // closing asks once, and "Yes" writes the eight bytes.
    void TypeEightBytesNearTheEnd(const char* name, size_t size, long at)
    {
        const WindowInfo editor = OpenEditor(name, size);
        ASSERT_FALSE(HasFailure());
        if (at >= 0)
            GotoPosition(editor, at);
        ASSERT_FALSE(HasFailure());
        TypeTo(editor, "0102030405060708");
        ExpectNoBox("typing eight bytes");
        QuitAnsweringYes(editor);
        ASSERT_FALSE(HasFailure());

        std::vector<uint8> expected = Pattern(size);
        const size_t base = at < 0 ? 0 : size_t(at);
        for (size_t i = 0; i < 8; i++)
            expected[base + i] = uint8(i + 1);
        EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), expected), "");
    }

    // A byte typed where the file has none: nothing is stored, nothing
    // asked, closing asks nothing and the file stays as it was.
    void TypeWhereTheFileHasNoByte(const char* name, size_t size, long at)
    {
        const WindowInfo editor = OpenEditor(name, size);
        ASSERT_FALSE(HasFailure());
        if (at >= 0)
            GotoPosition(editor, at);
        ASSERT_FALSE(HasFailure());
        // The first byte typed there is told of, once for the window; the
        // box answers Return after a pause (keys typed a moment before
        // count as typing, which answers nothing).
        TypeTo(editor, "41");
        const std::optional<WindowInfo> box = WaitForWindow(
            Pid(), [](const WindowInfo& each) { return each.name == "Not stored"; }, kReactMs);
        ASSERT_TRUE(box) << "typing past the end was not told" << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == box->id; }, kReactMs)) << State();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitUntilGone(Pid(), box->id, kReactMs)) << State();
        TypeTo(editor, "4243");
        ExpectNoBox("typing where the file has no byte again");
        QuitUnchanged(editor);
        EXPECT_TRUE(Boxes().empty()) << State();
        EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), Pattern(size)), "");
    }

    std::optional<EditorGrid> fGrid;
};

TEST_F(ScrollingE2E, TypingInAFileShorterThanAPageAsksOnlyAtClose)
{
    TypeEightBytesNearTheEnd("short.bin", 20, -1);
}

TEST_F(ScrollingE2E, TypingOnTheLastPageOfALongFileAsksOnlyAtClose)
{
    TypeEightBytesNearTheEnd("long.bin", 100 * 1024, 100 * 1024 - 100);
}

TEST_F(ScrollingE2E, TypingInAnEmptyFileAsksNothingAndTellsOnce)
{
    TypeWhereTheFileHasNoByte("empty.bin", 0, -1);
}

TEST_F(ScrollingE2E, TypingPastTheEndAfterGotoAsksNothingAndTellsOnce)
{
    TypeWhereTheFileHasNoByte("hundred.bin", 100, 1000);
}

// The window's content area as the screen shows it, once two reads in a row
// agree.
std::optional<ScreenImage> SteadyPicture(WindowId window)
{
    std::optional<ScreenImage> last;
    for (int attempt = 0; attempt < 50; attempt++) {
        const std::optional<Geometry> area = WindowGeometry(window);
        if (!area)
            return std::nullopt;
        std::optional<ScreenImage> now = GrabScreen(area->x, area->y, area->width, area->height);
        if (now && last && now->rgb == last->rgb && now->width == last->width
            && now->height == last->height)
            return now;
        last = std::move(now);
        WaitUntil([] { return false; }, 100);
    }
    return last;
}

// The mark on a byte's character, then the window made wider: the old
// cursor box's place now lies on the digits of another byte. The picture
// after the resize equals the one after two more full repaints (Shift+Down,
// Shift+Up), which have no old box to erase: no stale pixel cuts a glyph.
TEST_F(ScrollingE2E, AResizeLeavesNoStaleCursorPixels)
{
    const WindowInfo editor = OpenEditor("resize.bin", 4096);
    ASSERT_FALSE(HasFailure());
    Measure(editor);
    ASSERT_FALSE(HasFailure());
    KeysTo(editor, {"Right", "Right", "Right", "Right", "Right"});
    PointAt(editor, fGrid->Character(5), 5);
    ASSERT_TRUE(MovePointerAway());
    const std::optional<Geometry> before = WindowGeometry(editor.id);
    ASSERT_TRUE(before);
    const ToolResult resized = RunTool({"xdotool", "windowsize", std::to_string(editor.id),
                                        std::to_string(before->width + 220),
                                        std::to_string(before->height)});
    ASSERT_EQ(resized.exitCode, 0) << resized.err;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::optional<Geometry> now = WindowGeometry(editor.id);
            return now && now->width == before->width + 220;
        },
        kReactMs))
        << State();
    const std::optional<ScreenImage> afterResize = SteadyPicture(editor.id);
    ASSERT_TRUE(afterResize);

    KeysTo(editor, {"shift+Down", "shift+Up"});
    // The keys are handled once the pointer's readout answers.
    Measure(editor);
    ASSERT_FALSE(HasFailure());
    const std::optional<ScreenImage> reference = SteadyPicture(editor.id);
    ASSERT_TRUE(reference);
    ASSERT_EQ(afterResize->width, reference->width);
    ASSERT_EQ(afterResize->height, reference->height);
    // Below the menu bar: the view.
    const int top = fGrid->ViewTop();
    for (int y = top; y < reference->y + reference->height; y++)
        for (int x = reference->x; x < reference->x + reference->width; x++)
            if (afterResize->At(x, y) != reference->At(x, y)) {
                ADD_FAILURE() << "pixel (" << x - reference->x << ", " << y - top
                              << ") of the view is " << std::hex << afterResize->At(x, y)
                              << " after the resize, " << reference->At(x, y)
                              << " after a clean repaint";
                return;
            }
}

// Wheel clicks over the dump: each notch down shows the page three lines
// further on, each notch up three lines back; with Shift a notch is a page.
// The title's readout of the byte under the pointer tells the top position.
TEST_F(ScrollingE2E, TheWheelScrollsThreeLinesANotch)
{
    const WindowInfo editor = OpenEditor("wheel.bin", 40000);
    ASSERT_FALSE(HasFailure());
    Measure(editor);
    ASSERT_FALSE(HasFailure());
    const long columns = fGrid->Columns();
    const long page = columns * fGrid->Rows();

    PointAt(editor, fGrid->HighDigit(0), 0);
    ASSERT_TRUE(PressButton(5));
    ASSERT_TRUE(ReleaseButton(5));
    PointAt(editor, fGrid->HighDigit(1), 3 * columns + 1);
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(PressButton(5));
        ASSERT_TRUE(ReleaseButton(5));
    }
    PointAt(editor, fGrid->HighDigit(0), 9 * columns);
    ASSERT_TRUE(PressButton(4));
    ASSERT_TRUE(ReleaseButton(4));
    PointAt(editor, fGrid->HighDigit(1), 6 * columns + 1);

    // With Shift a notch is a page.
    ASSERT_TRUE(RunTool({"xdotool", "keydown", "shift", "click", "5", "keyup", "shift"})
                    .exitCode
                == 0);
    PointAt(editor, fGrid->HighDigit(0), 6 * columns + page);
    QuitUnchanged(editor);
}

}  // namespace
