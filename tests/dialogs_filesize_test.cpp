// SPDX-License-Identifier: MIT
// The file size dialog, opened from a real editor window with 'NIFS': its
// layout, the typed sizes and what they do to the file on disk, Cancel and
// the close box, files it must not change, its descriptor, and the view's
// restore afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Button.h"
#include "DialogCodes.h"
#include "FileSizeWindow.h"
#include "MessageCodes.h"
#include "TempFile.h"
#include "ToldBoxes.h"
#include "TextControl.h"
#include "WindowFrames.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using shelltest::WaitGone;
using testsupport::CountOpenDescriptors;
using testsupport::PatternByte;
using testsupport::ReadFile;

int64 SizeOnDisk(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? int64(info.st_size) : -1;
}

struct FileSizeDialog : ::testing::Test {
    // Sends 'NIFS' and gives the dialog, shown; null when none appeared.
    FileSizeWindow* Open(Editor& editor)
    {
        return shelltest::OpenDialog<FileSizeWindow>(editor, kMsgFileSize, "Set File Size");
    }

    void TearDown() override { shelltest::CancelDialogs<FileSizeWindow>(kMsgDialogCancel); }

    void SetText(FileSizeWindow* dialog, const char* text)
    {
        ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText(text); }));
    }

    // Waits until the dialog has gone and the editor window has restored its
    // view; then checks that this happened once.
    void WaitRestored(Editor& editor, FileSizeWindow* dialog, int times = 1)
    {
        if (dialog) {
            EXPECT_TRUE(WaitGone(dialog));
        }
        EXPECT_WAIT(testdriver::WaitUntil([&] { return editor.window->sizeDone.load() >= times; }));
        testdriver::ProcessEvents(50);
        EXPECT_WAIT(testdriver::WaitIdle(editor.window));
        EXPECT_EQ(editor.window->sizeDone.load(), times);
    }

    // Opens the dialog on a fresh file of 1000 bytes, types the text, presses
    // OK and gives the file's bytes afterwards. Text that is no size leaves
    // the dialog open; it is then cancelled. A number beyond any size is
    // also told in a box.
    std::vector<uint8> ApplyTo1000(const char* text, bool refused, bool told = false,
                                   bool* asked = nullptr)
    {
        if (asked)
            *asked = false;
        const std::string file = dir.WritePattern(std::string("size-") + std::to_string(++serial),
                                                  1000);
        Editor editor(file);
        const int descriptors = Descriptors(editor);
        FileSizeWindow* dialog = Open(editor);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return {};
        SetText(dialog, text);
        EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
        if (refused) {
            const std::vector<std::string> boxes = testsupport::AnswerBoxesUntilIdle(dialog);
            EXPECT_EQ(boxes.size(), told ? 1u : 0u) << text;
            if (told && !boxes.empty()) {
                EXPECT_NE(boxes[0].find("is too large"), std::string::npos) << boxes[0];
            }
            EXPECT_TRUE(shelltest::IsAlive(dialog)) << "the dialog closed";
            EXPECT_EQ(SizeOnDisk(file), 1000);
            EXPECT_EQ(editor.window->sizeDone.load(), 0);
            EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogCancel));
        } else {
            // A cut asks first; "Cut" cuts.
            EXPECT_WAIT(testdriver::WaitUntil(
                [&] { return !shelltest::IsAlive(dialog) || testdriver::CountAlerts() > 0; }));
            if (testdriver::CountAlerts() > 0) {
                const std::string question = testdriver::WaitForAlert();
                EXPECT_EQ(question.rfind("Cut \"" + file + "\" from 1000 to ", 0), 0u) << question;
                EXPECT_WAIT(testdriver::AnswerAlert(1));
                if (asked)
                    *asked = true;
            }
            EXPECT_TRUE(WaitGone(dialog)) << "the dialog stayed open";
        }
        WaitRestored(editor, dialog);
        EXPECT_EQ(Descriptors(editor), descriptors) << text;
        return ReadFile(file);
    }

    // The descriptors open on the folder's files once the editor's overview
    // bar has mapped its file (its thread reads the file until then).
    int Descriptors(Editor& editor)
    {
        editor.WaitMapped();
        return CountOpenDescriptors(dir.Path());
    }

    shelltest::OtherWindowOpen another;
    testsupport::TempDir dir;
    int serial = 0;
};

TEST_F(FileSizeDialog, IsCentredOnItsWindowWithTheSizeFieldAndTwoButtons)
{
    const std::string file = dir.WritePattern("layout.bin", 1000);
    Editor editor(file, BRect(75, 75, 598, 367));
    FileSizeWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    // Centred in floating point; the desktop places windows on whole pixels.
    const BRect centred = CenteredDialogFrame(BRect(75, 75, 598, 367));
    EXPECT_EQ(centred, BRect(246.5f, 181, 426.5f, 261));
    EXPECT_NEAR(dialog->Frame().left, centred.left, 0.5);
    EXPECT_NEAR(dialog->Frame().top, centred.top, 0.5);
    EXPECT_EQ(dialog->Frame().Width(), 180);
    EXPECT_EQ(dialog->Frame().Height(), 80);
    EXPECT_EQ(dialog->Type(), B_MODAL_WINDOW);
    EXPECT_EQ(dialog->Flags(), uint32(B_NOT_RESIZABLE));
    EXPECT_EQ(dialog->parentwindow, static_cast<BWindow*>(editor.window));

    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] {
        ASSERT_EQ(dialog->CountChildren(), 3);
        auto* field = dynamic_cast<BTextControl*>(dialog->ChildAt(0));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field, dialog->textcontrol);
        EXPECT_STREQ(field->Name(), "sizecontrol");
        EXPECT_STREQ(field->Label(), "File Size");
        EXPECT_STREQ(field->Text(), "1000");
        EXPECT_EQ(field->Divider(), 60);
        EXPECT_EQ(field->Frame(), BRect(20, 10, 160, 30));
        EXPECT_EQ(field->Message(), nullptr);
        EXPECT_EQ(field->ResizingMode(), uint32(B_FOLLOW_LEFT | B_FOLLOW_TOP));
        EXPECT_EQ(field->Flags(), uint32(B_WILL_DRAW | B_NAVIGABLE));
        EXPECT_TRUE(field->IsFocus());

        struct ButtonRow {
            int index;
            const char *name, *label;
            BRect frame;
            uint32 what;
        } rows[] = {{1, "OKbtn", "OK", BRect(130, 50, 170, 70), kMsgDialogOK},
                    {2, "Cancelbtn", "Cancel", BRect(10, 50, 50, 70), kMsgDialogCancel}};
        for (const ButtonRow& row : rows) {
            auto* button = dynamic_cast<BButton*>(dialog->ChildAt(row.index));
            ASSERT_NE(button, nullptr) << row.name;
            EXPECT_STREQ(button->Name(), row.name);
            EXPECT_STREQ(button->Label(), row.label);
            EXPECT_EQ(button->Frame(), row.frame);
            EXPECT_EQ(button->Command(), row.what);
            EXPECT_EQ(button->ResizingMode(), uint32(B_FOLLOW_LEFT | B_FOLLOW_TOP));
            EXPECT_EQ(button->Flags(), uint32(B_WILL_DRAW | B_NAVIGABLE));
        }
    }));
    EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogCancel));
    WaitRestored(editor, dialog);
}

TEST_F(FileSizeDialog, TypedSizesGrowWithZerosCutOrLeaveTheFile)
{
    constexpr bool kRefused = true;
    struct Case {
        const char* text;
        size_t length;
        bool refused = false;  // the file stays, and so does the dialog
        bool told = false;     // and the user is told why
    } cases[] = {
        {"1000", 1000},          // nothing written or cut
        {"1600", 1600},          // 256 + 256 + 88 zero bytes
        {"1512", 1512},          // 256 + 256 + 0
        {"1001", 1001},
        {"100", 100},
        {"0", 0},                // a typed 0 still empties the file
        {"  +1256", 1256},       // blanks and a sign, as strtol reads them
        {" 1600 \t", 1600},      // blanks after the number too
        {"010", 10},             // leading zeros stay decimal
        // Hexadecimal, as the screen shows positions.
        {"0x100", 256},
        {"0X3E8", 1000},
        {"0x640", 1600},
        {" 0x0 ", 0},
        // No whole number: nothing happens.
        {"12abc", 1000, kRefused},
        {"0x", 1000, kRefused},
        {"0x1g", 1000, kRefused},
        {"1e3", 1000, kRefused},
        {"1 2", 1000, kRefused},
        {"abc", 1000, kRefused},
        {"", 1000, kRefused},
        {"   ", 1000, kRefused},
        {" - 5", 1000, kRefused},
        // No size, or beyond the 64-bit range: refused, not held to the
        // nearest one; a size too large for any file is told.
        {"-5", 1000, kRefused},
        {"-99999999999", 1000, kRefused},
        {"9223372036854775808", 1000, kRefused, true},
        {"0x8000000000000000", 1000, kRefused, true},
        {"0xFFFFFFFFFFFFFFFFFFFF", 1000, kRefused, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.text + "\"");
        bool asked = false;
        const std::vector<uint8> bytes = ApplyTo1000(c.text, c.refused, c.told, &asked);
        ASSERT_EQ(bytes.size(), c.length);
        EXPECT_EQ(asked, c.length < 1000) << "a cut asks first, nothing else does";
        bool same = true, zeros = true;
        for (size_t i = 0; i < bytes.size(); i++) {
            if (i < 1000)
                same = same && bytes[i] == PatternByte(i);
            else
                zeros = zeros && bytes[i] == 0;
        }
        EXPECT_TRUE(same) << "the file's own bytes changed";
        EXPECT_TRUE(zeros) << "the new bytes are not all zero";
    }
}

TEST_F(FileSizeDialog, TheViewIsReadAgainAtItsOldTopLeft)
{
    const std::string file = dir.WritePattern("restore.bin", 1000);
    Editor editor(file);
    BHexView* view = editor.View();
    editor.On([&] {
        view->showoffset = 48;
        view->loadbuffer();
        view->colors[100][1] = 255;  // a colour mark, lost by the reloads
    });
    ASSERT_EQ(editor.On([&] { return view->showoffset; }), 48);
    FileSizeWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogCancel));
    WaitRestored(editor, dialog);
    editor.On([&] {
        EXPECT_EQ(view->offset, 48);
        EXPECT_EQ(view->showoffset, 0);
        EXPECT_EQ(view->len, 952);
        EXPECT_EQ(view->data[0], PatternByte(48));
        EXPECT_EQ(view->colors[100][1], 0);
    });
    EXPECT_EQ(SizeOnDisk(file), 1000);
}

// Another file renamed over the path since the view read it is sized only
// when the user says so: Escape (Cancel, the default) opens no dialog.
TEST_F(FileSizeDialog, AFileReplacedOnDiskIsSizedOnlyWhenTheUserSaysSo)
{
    const std::string file = dir.WritePattern("replaced.bin", 1000);
    Editor editor(file);
    const std::string other = dir.WritePattern("replacement.bin", 3000);
    ASSERT_EQ(rename(other.c_str(), file.c_str()), 0);
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Set Size" : "Escape");
        const std::vector<BWindow*> before = testdriver::Windows();
        EXPECT_TRUE(testdriver::PostToWindow(editor.window, kMsgFileSize));
        EXPECT_EQ(testdriver::WaitForAlert(),
                  "\"" + file + "\" was replaced on disk since it was read.\n\nSet the size of "
                  "the new file?");
        if (yes) {
            EXPECT_WAIT(testdriver::AnswerAlert(1));
            // The dialog is made on the editor window's thread.
            ASSERT_WAIT(testdriver::WaitIdle(editor.window));
            FileSizeWindow* dialog = shelltest::WaitForNewDialog<FileSizeWindow>(before);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(std::string(dialog->textcontrol->Text()), "3000");
            EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogCancel));
            WaitRestored(editor, dialog);
        } else {
            EXPECT_WAIT(testdriver::AlertKey(B_ESCAPE));
            ASSERT_WAIT(testdriver::WaitIdle(editor.window));
            EXPECT_TRUE(testsupport::WindowsOfType<FileSizeWindow>().empty()) << "a dialog opened";
            EXPECT_EQ(editor.window->sizeDone.load(), 0);
        }
    }
    // Read again, the new file is the view's: no more questions.
    FileSizeWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(testdriver::CountAlerts(), 0);
    EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogCancel));
    WaitRestored(editor, dialog, 2);
}

// A cut asks first, with "Cancel" for Return and Escape; only "Cut" (a click
// or its key C) cuts. Cancel leaves the dialog open with the file as it was.
TEST_F(FileSizeDialog, ACutAsksFirstAndOnlyCutCuts)
{
    enum class How { Return, Escape, CloseBox, KeyC, ClickCut, ClickCancel };
    struct Case {
        const char* name;
        How how;
        bool cuts;
    } cases[] = {
        {"Return", How::Return, false},       {"Escape", How::Escape, false},
        {"close box", How::CloseBox, false},  {"Cancel clicked", How::ClickCancel, false},
        {"C", How::KeyC, true},               {"Cut clicked", How::ClickCut, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.WritePattern(std::string("ask-") + c.name, 1000);
        Editor editor(file);
        FileSizeWindow* dialog = Open(editor);
        ASSERT_NE(dialog, nullptr);
        SetText(dialog, "100");
        EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
        const std::string question = testdriver::WaitForAlert();
        EXPECT_EQ(question, "Cut \"" + file + "\" from 1000 to 100 bytes? 900 bytes at the end "
                            "will be lost.");
        EXPECT_EQ(testdriver::AlertButtonsOnScreen(), (std::vector<std::string>{"Cancel", "Cut"}));
        EXPECT_EQ(testdriver::AlertButtonKey(1), "C");
        EXPECT_EQ(SizeOnDisk(file), 1000) << "cut before the answer";
        switch (c.how) {
            case How::Return:
                EXPECT_WAIT(testdriver::AlertKey(B_ENTER));
                break;
            case How::Escape:
                EXPECT_WAIT(testdriver::AlertKey(B_ESCAPE));
                break;
            case How::CloseBox:
                EXPECT_WAIT(testdriver::CloseAlert());
                break;
            case How::KeyC:
                EXPECT_WAIT(testdriver::AlertKey('c'));
                break;
            case How::ClickCut:
                EXPECT_WAIT(testdriver::AnswerAlert(1));
                break;
            case How::ClickCancel:
                EXPECT_WAIT(testdriver::AnswerAlert(0));
                break;
        }
        if (c.cuts) {
            WaitRestored(editor, dialog);
            EXPECT_EQ(SizeOnDisk(file), 100);
        } else {
            ASSERT_WAIT(testdriver::WaitIdle(dialog));
            EXPECT_TRUE(shelltest::IsAlive(dialog)) << "the dialog closed";
            EXPECT_EQ(SizeOnDisk(file), 1000);
            EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogCancel));
            WaitRestored(editor, dialog);
            EXPECT_EQ(SizeOnDisk(file), 1000);
        }
    }
}

// After a cut below the old top left the page moves back, keeping its
// column, so that the new last byte is on its bottom line.
TEST_F(FileSizeDialog, ACutBelowTheTopLeftBringsTheNewLastByteOnThePage)
{
    struct Case {
        size_t size;
        off_t top;
        const char* cut;
    } cases[] = {{1000, 160, "100"}, {100000, 80003, "50000"}, {100000, 80000, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        const std::string file = dir.WritePattern("cut-" + std::string(c.cut), c.size);
        Editor editor(file);
        BHexView* view = editor.View();
        editor.On([&] {
            view->showoffset = c.top - view->offset;
            view->loadbuffer();
        });
        FileSizeWindow* dialog = Open(editor);
        ASSERT_NE(dialog, nullptr);
        SetText(dialog, c.cut);
        EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
        ASSERT_NE(testdriver::WaitForAlert(), "");
        EXPECT_WAIT(testdriver::AnswerAlert(1));
        WaitRestored(editor, dialog);
        const off_t size = off_t(std::stoll(c.cut));
        EXPECT_EQ(SizeOnDisk(file), size);
        editor.On([&] {
            const off_t top = view->offset + view->showoffset;
            const off_t page = off_t(view->columns) * view->rows;
            if (size == 0) {
                EXPECT_EQ(top, 0);
                return;
            }
            EXPECT_LE(top, size - 1);
            EXPECT_LT(size - 1, top + page);
            // On the bottom line, unless the page starts at the file's start.
            if (top > 0) {
                EXPECT_EQ((size - 1 - top) / view->columns, view->rows - 1);
                EXPECT_EQ(top % view->columns, c.top % view->columns);
            }
            EXPECT_EQ(view->len, size - view->offset);
        });
    }
}

TEST_F(FileSizeDialog, TypingAndClickingOKOnTheRealControls)
{
    const std::string file = dir.WritePattern("typed.bin", 1000);
    Editor editor(file);
    FileSizeWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    // The field has the focus with its text selected: typing replaces it.
    testdriver::TypeText(dialog, "0x");
    ASSERT_WAIT(testdriver::WaitUntil([&] { return std::string(dialog->textcontrol->Text()) == "0x"; }));
    testdriver::Click(dialog, BPoint(150, 60));
    // No size: the dialog stays, with the text selected again.
    EXPECT_WAIT(testdriver::WaitIdle(dialog));
    ASSERT_TRUE(shelltest::IsAlive(dialog));
    EXPECT_EQ(SizeOnDisk(file), 1000);
    testdriver::TypeText(dialog, "0x640");
    ASSERT_WAIT(testdriver::WaitUntil([&] { return std::string(dialog->textcontrol->Text()) == "0x640"; }));
    testdriver::Click(dialog, BPoint(150, 60));
    WaitRestored(editor, dialog);
    EXPECT_EQ(SizeOnDisk(file), 1600);
}

TEST_F(FileSizeDialog, CancelAndTheCloseBoxChangeNothingAndCloseTheFile)
{
    const std::string file = dir.WritePattern("cancel.bin", 1000);
    Editor editor(file);
    const int descriptors = Descriptors(editor);

    FileSizeWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Descriptors(editor), descriptors + 1);  // the dialog's own
    SetText(dialog, "10");
    testdriver::Click(dialog, BPoint(30, 60));  // Cancel
    WaitRestored(editor, dialog, 1);
    EXPECT_EQ(Descriptors(editor), descriptors);

    dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    SetText(dialog, "10");
    testdriver::CloseWindow(dialog);
    WaitRestored(editor, dialog, 2);
    EXPECT_EQ(Descriptors(editor), descriptors);
    EXPECT_EQ(ReadFile(file).size(), 1000u);
    EXPECT_EQ(ReadFile(file)[999], PatternByte(999));
}

TEST_F(FileSizeDialog, AFileThatCannotBeOpenedShowsNoDialogAndRepaintsTheView)
{
    const std::string file = dir.WritePattern("vanishing.bin", 1000);
    Editor editor(file);
    ASSERT_EQ(unlink(file.c_str()), 0);
    const uint64 published = testdriver::PublishCount(editor.window);
    const int descriptors = Descriptors(editor);
    ASSERT_TRUE(editor.Command(kMsgFileSize));
    // Both the load before the dialog and the restore fail; the user is told
    // once.
    testsupport::ExpectToldNotRead(testsupport::AnswerBoxesUntilIdle(editor.window), file);
    WaitRestored(editor, nullptr);
    EXPECT_TRUE(testsupport::AnswerBoxesUntilIdle(editor.window).empty());
    EXPECT_EQ(testdriver::FindWindow("Set File Size"), nullptr);
    EXPECT_GT(testdriver::PublishCount(editor.window), published);
    EXPECT_EQ(Descriptors(editor), descriptors);
    EXPECT_EQ(SizeOnDisk(file), -1);  // not made again
}

TEST_F(FileSizeDialog, UnsavedBytesThatCannotBeWrittenBackAreNotDropped)
{
    const std::string file = dir.WritePattern("unsaved.bin", 1000);
    Editor editor(file);
    ASSERT_TRUE(editor.Choose("AutoSave"));  // the write-back asks nothing
    testdriver::KeyClick(editor.window, '4');
    testdriver::KeyClick(editor.window, '1');
    ASSERT_TRUE(editor.On([&] { return editor.View()->changed; }));
    ASSERT_EQ(unlink(file.c_str()), 0);

    EXPECT_TRUE(testdriver::PostToWindow(editor.window, kMsgFileSize));
    // The failed write-back is told in a message box.
    EXPECT_NE(testdriver::WaitForAlert().find("No such file or directory"), std::string::npos);
    EXPECT_WAIT(testdriver::AnswerAlert(0));
    // And so is the dialog that did not open, with why.
    EXPECT_EQ(testdriver::WaitForAlert().rfind("Set File Size did not open: the changed bytes of \""
                                               + file + "\" could not be written first",
                                               0),
              0u);
    EXPECT_WAIT(testdriver::AnswerAlert(0));
    testdriver::ProcessEvents(100);
    EXPECT_WAIT(testdriver::WaitIdle(editor.window));
    EXPECT_EQ(editor.window->sizeDone.load(), 0);
    EXPECT_EQ(testdriver::FindWindow("Set File Size"), nullptr);
    editor.On([&] {
        BHexView* view = editor.View();
        EXPECT_TRUE(view->changed);
        EXPECT_EQ(view->len, 1000);
        EXPECT_EQ(view->data[0], 0x41);
        view->changed = false;  // nothing to write when the window closes
    });
}

// When the application quits while the dialog is open, the editor window
// may close first; the dialog's end must then not reach the window.
TEST_F(FileSizeDialog, ADialogOutlivingItsWindowEndsWithoutReachingIt)
{
    const std::string file = dir.WritePattern("orphan.bin", 1000);
    auto* editor = new Editor(file);
    FileSizeWindow* dialog = Open(*editor);
    ASSERT_NE(dialog, nullptr);
    BWindow* window = editor->window;
    EXPECT_TRUE(testdriver::PostToWindow(window, B_QUIT_REQUESTED));
    ASSERT_TRUE(WaitGone(window));
    delete editor;
    SetText(dialog, "500");
    EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
    ASSERT_NE(testdriver::WaitForAlert(), "");
    EXPECT_WAIT(testdriver::AnswerAlert(1));  // "Cut"
    EXPECT_TRUE(WaitGone(dialog));
    testdriver::ProcessEvents(100);
    EXPECT_EQ(SizeOnDisk(file), 500);
}

// Files of 2 GiB and more are cut like any other.
TEST_F(FileSizeDialog, FilesOf2GiBOrMoreAreCutLikeAnyOther)
{
    const int64 sizes[] = {int64(1) << 31, (int64(1) << 31) + 100, (int64(1) << 32) + 10};
    for (int64 size : sizes) {
        SCOPED_TRACE(size);
        for (const char* typed : {"5", "0x7fffffff", "2147483647"}) {
            SCOPED_TRACE(typed);
            const std::string file = dir.Path() + "/big-" + std::to_string(++serial);
            ASSERT_EQ(SizeOnDisk(dir.Write("big-" + std::to_string(serial), {1, 2, 3})), 3);
            ASSERT_EQ(truncate(file.c_str(), off_t(size)), 0);  // sparse
            Editor editor(file);
            const int descriptors = Descriptors(editor);
            FileSizeWindow* dialog = Open(editor);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(std::string(dialog->textcontrol->Text()), std::to_string(size));
            SetText(dialog, typed);
            EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
            if (ReadTypedNumber(typed).value < int64(size)) {
                ASSERT_EQ(testdriver::WaitForAlert().rfind("Cut \"", 0), 0u);
                EXPECT_WAIT(testdriver::AnswerAlert(1));  // "Cut"
            }
            WaitRestored(editor, dialog);
            EXPECT_EQ(SizeOnDisk(file), ReadTypedNumber(typed).value);
            EXPECT_EQ(Descriptors(editor), descriptors);
            unlink(file.c_str());
        }
    }
}

TEST_F(FileSizeDialog, TheLargestSignedSizeStillWorks)
{
    const std::string file = dir.WritePattern("largest.bin", 3);
    ASSERT_EQ(truncate(file.c_str(), off_t(INT32_MAX)), 0);  // sparse
    Editor editor(file);
    FileSizeWindow* dialog = Open(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->textcontrol->Text(), "2147483647");
    SetText(dialog, "5");
    EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
    EXPECT_EQ(testdriver::WaitForAlert().rfind("Cut \"" + file + "\" from 2147483647 to 5 bytes?", 0),
              0u);
    EXPECT_WAIT(testdriver::AnswerAlert(1));  // "Cut"
    WaitRestored(editor, dialog);
    EXPECT_EQ(SizeOnDisk(file), 5);
}

}  // namespace
