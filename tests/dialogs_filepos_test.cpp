// SPDX-License-Identifier: MIT
// The file position dialog, opened from a real editor window with 'NIFP':
// its layout, and where typed positions put the mark and the display, with
// and without a reload of the file window.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Button.h"
#include "DialogCodes.h"
#include "FilePosWindow.h"
#include "MessageCodes.h"
#include "PositionMath.h"
#include "TempFile.h"
#include "TextControl.h"
#include "WindowFrames.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using shelltest::WaitGone;
using testsupport::PatternByte;
using testsupport::ReadFile;

struct State {
    int64 markpos, offset, showoffset, len;
    bool operator==(const State&) const = default;
};
std::ostream& operator<<(std::ostream& out, const State& s)
{
    return out << "markpos " << s.markpos << " offset " << s.offset << " showoffset "
               << s.showoffset << " len " << s.len;
}

struct FilePosDialog : ::testing::Test {
    FilePosWindow* Open(Editor& editor)
    {
        return shelltest::OpenDialog<FilePosWindow>(editor, kMsgFilePos, "Set File Pos");
    }

    void TearDown() override { shelltest::CancelDialogs<FilePosWindow>(kMsgDialogCancel); }

    // Ends the dialog with the button's message, then waits until the editor
    // window has moved the mark.
    void End(Editor& editor, FilePosWindow* dialog, uint32 button)
    {
        const int before = editor.window->posDone.load();
        EXPECT_TRUE(testdriver::PostToWindow(dialog, button));
        EXPECT_TRUE(WaitGone(dialog));
        EXPECT_WAIT(testdriver::WaitUntil([&] { return editor.window->posDone.load() > before; }));
        EXPECT_WAIT(testdriver::WaitIdle(editor.window));
    }

    State StateOf(Editor& editor)
    {
        return editor.On([&] {
            BHexView* v = editor.View();
            return State{v->markpos, v->offset, v->showoffset, v->len};
        });
    }

    // Scrolls the view to show the window index at the top left.
    void ScrollTo(Editor& editor, int32 showoffset)
    {
        editor.On([&] {
            editor.View()->showoffset = showoffset;
            editor.View()->loadbuffer();
        });
    }

    shelltest::OtherWindowOpen another;
    testsupport::TempDir dir;
    std::string file = dir.WritePattern("data.bin", 40000);
};

TEST_F(FilePosDialog, IsCentredOnItsWindowAndShowsTheTopLeftPosition)
{
    Editor editor(file, BRect(100, 100, 623, 392));
    ScrollTo(editor, 64);
    FilePosWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    // Centred in floating point; the desktop places windows on whole pixels.
    const BRect centred = CenteredDialogFrame(BRect(100, 100, 623, 392));
    EXPECT_EQ(centred, BRect(271.5f, 206, 451.5f, 286));
    EXPECT_NEAR(dialog->Frame().left, centred.left, 0.5);
    EXPECT_NEAR(dialog->Frame().top, centred.top, 0.5);
    EXPECT_EQ(dialog->Frame().Width(), 180);
    EXPECT_EQ(dialog->Frame().Height(), 80);
    EXPECT_EQ(dialog->Type(), B_MODAL_WINDOW);
    EXPECT_EQ(dialog->Flags(), uint32(B_NOT_RESIZABLE));
    EXPECT_EQ(dialog->posptr, &editor.window->pos);
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] {
        ASSERT_EQ(dialog->CountChildren(), 3);
        auto* field = dynamic_cast<BTextControl*>(dialog->ChildAt(0));
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(field->Name(), "Poscntrol");
        EXPECT_STREQ(field->Label(), "File Pos");
        EXPECT_STREQ(field->Text(), "64");
        EXPECT_EQ(field->Divider(), 60);
        EXPECT_EQ(field->Frame(), BRect(20, 10, 160, 30));
        EXPECT_TRUE(field->IsFocus());
        auto* ok = dynamic_cast<BButton*>(dialog->ChildAt(1));
        auto* cancel = dynamic_cast<BButton*>(dialog->ChildAt(2));
        ASSERT_TRUE(ok && cancel);
        EXPECT_STREQ(ok->Name(), "OKbtn");
        EXPECT_STREQ(ok->Label(), "OK");
        EXPECT_EQ(ok->Frame(), BRect(130, 50, 170, 70));
        EXPECT_EQ(ok->Command(), kMsgDialogOK);
        EXPECT_STREQ(cancel->Name(), "Cancelbtn");
        EXPECT_STREQ(cancel->Label(), "Cancel");
        EXPECT_EQ(cancel->Frame(), BRect(10, 50, 50, 70));
        EXPECT_EQ(cancel->Command(), kMsgDialogCancel);
    }));
    End(editor, dialog, kMsgDialogCancel);
}

TEST_F(FilePosDialog, TypedPositionsMoveTheMarkAndTheDisplay)
{
    struct Case {
        const char* text;  // null: Cancel
        State expected;
        bool reloads;
    } cases[] = {
        // The file window holds the first 16384 of the 40000 bytes.
        // Cancel: the mark goes to the top left byte; the display stays.
        {nullptr, {64, 0, 64, 16384}, false},
        // The page fits the loaded bytes: a scroll, also off the column grid.
        {"1234", {1234, 0, 1234, 16384}, false},
        {"1235", {1235, 0, 1235, 16384}, false},
        {"7xyz", {7, 0, 7, 16384}, false},
        {"", {0, 0, 0, 16384}, false},
        {"010", {10, 0, 10, 16384}, false},  // leading zeros stay decimal
        // Hexadecimal after "0x", as the screen shows positions; the
        // leading digits count here too.
        {"0x100", {256, 0, 256, 16384}, false},
        {" 0X4d2", {1234, 0, 1234, 16384}, false},
        {"0x1gh", {1, 0, 1, 16384}, false},
        {"0x", {0, 0, 0, 16384}, false},
        {"0X7530", {30000, 30000, 0, 10000}, true},
        {"-0x10", {0, 0, 0, 16384}, false},
        {"0x80000000", {int64(1) << 31, int64(1) << 31, 0, 0}, true},
        {"0x140000000", {int64(5) << 30, int64(5) << 30, 0, 0}, true},
        // Outside the loaded bytes: reloaded there.
        {"30000", {30000, 30000, 0, 10000}, true},
        // Past the end of the file: no bytes.
        {"50000", {50000, 50000, 0, 0}, true},
        // Below 0: the mark at 0, the display at 0.
        {"-5", {0, 0, 0, 16384}, false},
        {"-99999999999", {0, 0, 0, 16384}, false},
        // Beyond 2^32: the position itself; beyond the 64-bit range the
        // nearest limit, which is beyond the last position the view names.
        {"99999999999", {99999999999, 99999999999, 0, 0}, true},
        {"99999999999999999999", {kLastPosition, kLastPosition, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? std::string("typed \"") + c.text + "\"" : std::string("Cancel"));
        Editor editor(file);
        editor.On([&] { editor.View()->colors[3][0] = 255; });  // gone after a reload
        ScrollTo(editor, 64);
        FilePosWindow* dialog = Open(editor);
        ASSERT_NE(dialog, nullptr);
        if (c.text) {
            ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText(c.text); }));
            End(editor, dialog, kMsgDialogOK);
        } else {
            End(editor, dialog, kMsgDialogCancel);
        }
        const State expected = c.expected;
        EXPECT_EQ(StateOf(editor), expected);
        EXPECT_EQ(editor.On([&] { return editor.View()->colors[3][0]; }), c.reloads ? 0 : 255);
        if (expected.len > 0) {
            EXPECT_EQ(editor.On([&] { return editor.View()->data[expected.showoffset]; }),
                      PatternByte(size_t(expected.markpos)));
        }
    }
}

TEST_F(FilePosDialog, AReloadWritesChangedBytesBackAfterTheQuestion)
{
    Editor editor(file);
    testdriver::KeyClick(editor.window, '4');
    testdriver::KeyClick(editor.window, '1');
    FilePosWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText("30000"); }));
    EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
    const std::string question = testdriver::WaitForAlert();
    EXPECT_NE(question.find(file), std::string::npos) << question;
    EXPECT_WAIT(testdriver::AnswerAlert(testsupport::kSaveYes));
    EXPECT_WAIT(testdriver::WaitUntil([&] { return editor.window->posDone.load() == 1; }));
    EXPECT_WAIT(testdriver::WaitIdle(editor.window));
    EXPECT_EQ(ReadFile(file)[0], 0x41);
    EXPECT_EQ((StateOf(editor)), (State{30000, 30000, 0, 10000}));
}

TEST_F(FilePosDialog, ANegativePositionFromFarAwayShowsTheStartOfTheFile)
{
    Editor editor(file);
    FilePosWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText("30000"); }));
    End(editor, dialog, kMsgDialogOK);
    ASSERT_EQ(StateOf(editor), (State{30000, 30000, 0, 10000}));
    dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->textcontrol->Text(), "30000");
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText("-5"); }));
    End(editor, dialog, kMsgDialogOK);
    EXPECT_EQ(StateOf(editor), (State{0, 0, 0, 16384}));
}

// When the application quits while the dialog is open, the editor window
// may close first; the dialog must then neither write its pos nor post to it.
TEST_F(FilePosDialog, ADialogOutlivingItsWindowEndsWithoutReachingIt)
{
    auto* editor = new Editor(file);
    FilePosWindow* dialog = Open(*editor);
    ASSERT_NE(dialog, nullptr);
    BWindow* window = editor->window;
    EXPECT_TRUE(testdriver::PostToWindow(window, B_QUIT_REQUESTED));
    ASSERT_TRUE(WaitGone(window));
    delete editor;
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText("123"); }));
    EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
    EXPECT_TRUE(WaitGone(dialog));
    testdriver::ProcessEvents(100);
}

TEST_F(FilePosDialog, TypingAndClickingOKOnTheRealControls)
{
    Editor editor(file);
    FilePosWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    testdriver::TypeText(dialog, "300");
    ASSERT_WAIT(testdriver::WaitUntil([&] { return std::string(dialog->textcontrol->Text()) == "300"; }));
    testdriver::Click(dialog, BPoint(150, 60));
    EXPECT_TRUE(WaitGone(dialog));
    EXPECT_WAIT(testdriver::WaitUntil([&] { return editor.window->posDone.load() == 1; }));
    EXPECT_WAIT(testdriver::WaitIdle(editor.window));
    EXPECT_EQ(StateOf(editor), (State{300, 0, 300, 16384}));
}

TEST_F(FilePosDialog, TheCloseBoxEndsItLikeCancel)
{
    Editor editor(file);
    ScrollTo(editor, 32);
    FilePosWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText("5000"); }));
    testdriver::CloseWindow(dialog);
    EXPECT_TRUE(WaitGone(dialog));
    EXPECT_WAIT(testdriver::WaitUntil([&] { return editor.window->posDone.load() == 1; }));
    EXPECT_WAIT(testdriver::WaitIdle(editor.window));
    EXPECT_EQ(StateOf(editor), (State{32, 0, 32, 16384}));
    testdriver::ProcessEvents(50);
    EXPECT_EQ(editor.window->posDone.load(), 1);
}

}  // namespace
