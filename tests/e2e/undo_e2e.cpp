// SPDX-License-Identifier: MIT
// Undo, redo and the desktop's clipboard with real keys on a real X server:
// bytes typed and written back when the page left their file window are
// undone with Ctrl+Z and written again at close, so that the file is as it
// was; Ctrl+Shift+Z redoes; a copy reaches another program through the X
// clipboard (xclip reads it), and text that another program offers there
// (xclip serves it) is pasted with Ctrl+Shift+V. The bytes on disk tell.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EditorGrid.h"
#include "EditorSession.h"
#include "Pointer.h"
#include "TempFile.h"

using namespace e2e;
using testsupport::Pattern;

namespace {

// The save question has no title of its own: the desktop shows the
// program's name.
constexpr const char* kQuestionTitle = "Nibblet";

class UndoE2E : public EditorSession {
protected:
    // Waits for the save question and answers it with Return ("Yes").
    void AnswerYes()
    {
        const std::optional<WindowInfo> box = WaitForWindow(
            Pid(), [&](const WindowInfo& each) { return each.name == kQuestionTitle; }, kReactMs);
        ASSERT_TRUE(box) << "no save question came" << State();
        // Without a window manager the focus stays where the Goto dialog's
        // end put it, on the editor window: it is given to the box.
        if (!WaitUntil([&] { return FocusedWindow() == box->id; }, 1000)) {
            ASSERT_TRUE(FocusWindow(box->id)) << State();
        }
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == box->id; }, kReactMs)) << State();
        ASSERT_TRUE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitUntilGone(Pid(), box->id, kReactMs)) << State();
    }

    static ToolResult ReadClipboard(const char* target)
    {
        return RunTool({"xclip", "-o", "-selection", "clipboard", "-t", target}, 5000);
    }
};

TEST_F(UndoE2E, TypedLeftWithYesUndoneAndClosedWithYesLeavesTheFileAsItWas)
{
    const WindowInfo window = OpenEditor("undo.bin", 100000);
    ASSERT_FALSE(HasFailure());
    TypeTo(window, "AABBCC");
    // Leaving the file window asks; "Yes" writes the three bytes.
    GotoPosition(window, 60000);
    AnswerYes();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitUntil([&] { return testsupport::ReadFile(FilePath())[0] == 0xAA; }, kReactMs))
        << "the typed bytes were not written" << State();

    // The page goes back to the bytes without a question (the window there
    // holds no change), and each Ctrl+Z puts one byte back.
    KeysTo(window, {"ctrl+z", "ctrl+z", "ctrl+z"});
    QuitAnsweringYes(window);
    ASSERT_FALSE(HasFailure());
    const std::vector<uint8> onDisk = testsupport::ReadFile(FilePath());
    EXPECT_EQ(testsupport::FirstDifference(onDisk, Pattern(100000)), "");
}

TEST_F(UndoE2E, CtrlShiftZRedoesWhatCtrlZUndid)
{
    const WindowInfo window = OpenEditor("redo.bin", 4096);
    ASSERT_FALSE(HasFailure());
    TypeTo(window, "1122");
    // Undo is enabled once the window has handled the typed bytes; a key
    // sent within the same few milliseconds would find it still disabled.
    usleep(300 * 1000);
    KeysTo(window, {"ctrl+z", "ctrl+z", "ctrl+shift+z"});
    QuitAnsweringYes(window);
    ASSERT_FALSE(HasFailure());
    std::vector<uint8> expected = Pattern(4096);
    expected[0] = 0x11;
    EXPECT_EQ(testsupport::FirstDifference(testsupport::ReadFile(FilePath()), expected), "");
}

// Bytes selected and copied are read by another program as hexadecimal
// text and as raw bytes.
TEST_F(UndoE2E, ACopyReachesAnotherProgramThroughTheXClipboard)
{
    const WindowInfo window = OpenEditor("copy.bin", 4096);
    ASSERT_FALSE(HasFailure());
    std::string why;
    const std::optional<EditorGrid> grid = EditorGrid::Measure(window.id, FilePath(), kReactMs, &why);
    ASSERT_TRUE(grid) << why << State();
    PointAt(window, grid->HighDigit(2), 2);
    ASSERT_TRUE(PressButton(kPrimaryButton));
    PointAt(window, grid->HighDigit(5), 5);
    ASSERT_TRUE(ReleaseButton(kPrimaryButton));
    KeysTo(window, {"ctrl+c"});

    // Pattern bytes 2 .. 5: 7 * i + 3.
    ToolResult text;
    const bool read = WaitUntil(
        [&] {
            text = ReadClipboard("text/plain");
            return text.out == "11 18 1F 26";
        },
        kReactMs, 200);
    EXPECT_TRUE(read) << "xclip read \"" << text.out << "\" (" << text.err << ")" << State();
    const ToolResult bytes = ReadClipboard("application/octet-stream");
    EXPECT_EQ(bytes.out, std::string("\x11\x18\x1F\x26", 4)) << bytes.err;
    QuitUnchanged(window);
}

// Text that another program holds on the X clipboard is pasted at the mark
// as the bytes its hexadecimal pairs name.
TEST_F(UndoE2E, TextFromAnotherProgramIsPastedWithCtrlShiftV)
{
    const WindowInfo window = OpenEditor("paste.bin", 4096);
    ASSERT_FALSE(HasFailure());
    const std::string textPath = Home() + "/clip.txt";
    FILE* file = fopen(textPath.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("0xDE, 0xAD\nBE EF", file);
    fclose(file);
    // xclip holds the clipboard in the foreground until it is ended.
    const std::unique_ptr<Child> owner = Child::Start(
        {"xclip", "-quiet", "-selection", "clipboard", "-i", textPath}, EnvironmentWith({}));
    ASSERT_TRUE(owner);
    ASSERT_TRUE(WaitUntil([&] { return ReadClipboard("UTF8_STRING").out == "0xDE, 0xAD\nBE EF"; },
                          kReactMs, 100))
        << "xclip did not take the clipboard";

    KeysTo(window, {"Right", "Right", "ctrl+shift+v"});
    QuitAnsweringYes(window);
    ASSERT_FALSE(HasFailure());
    std::vector<uint8> expected = Pattern(4096);
    const uint8 pasted[] = {0xDE, 0xAD, 0xBE, 0xEF};
    for (size_t i = 0; i < 4; i++)
        expected[2 + i] = pasted[i];
    EXPECT_EQ(testsupport::FirstDifference(testsupport::ReadFile(FilePath()), expected), "");
}

}  // namespace
