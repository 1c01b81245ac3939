// SPDX-License-Identifier: MIT
// The file size and file position dialogs of the real program on a real X
// server, driven with real keys and clicks: the size typed and OK clicked
// show in the file's length on disk, the position typed shows at the top left
// of the dump (read back through the title's position readout), numbers in
// decimal or hexadecimal, Enter and Escape for OK and Cancel, and while a
// dialog is up its editor window takes no input.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EditorGrid.h"
#include "EditorSession.h"
#include "Pointer.h"
#include "TempFile.h"

using namespace e2e;
using testsupport::FirstDifference;
using testsupport::Pattern;

namespace {

constexpr const char* kSizeTitle = "Set File Size";
constexpr const char* kPosTitle = "Set File Pos";

// The buttons of both dialogs, in the dialog's own coordinates: the middles
// of Cancel (10, 50, 50, 70) and OK (130, 50, 170, 70).
constexpr ScreenPoint kCancelMiddle = {30, 60};
constexpr ScreenPoint kOkMiddle = {150, 60};

std::optional<long> FileLength(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return long(info.st_size);
}

bool Contains(const Geometry& area, ScreenPoint point)
{
    return point.x >= area.x && point.x < area.x + area.width && point.y >= area.y &&
           point.y < area.y + area.height;
}

class DialogsE2E : public EditorSession {
protected:
    void SetUpGrid(const WindowInfo& editor)
    {
        std::string why;
        fGrid = EditorGrid::Measure(editor.id, FilePath(), kReactMs, &why);
        ASSERT_TRUE(fGrid) << why << State();
    }


    void ParkPointer(const WindowInfo& editor)
    {
        std::string title;
        ASSERT_TRUE(MovePointerAway());
        ASSERT_TRUE(WaitForTitle(
            editor.id, [&](const std::string& t) { return t == FilePath(); }, kReactMs, &title))
            << "with the pointer away the title reads \"" << title << "\"" << State();
    }

    // Opens a dialog with its shortcut and checks that it is centred on the
    // editor window, 180 x 80 (its frame counts both edges).
    WindowInfo OpenDialog(const WindowInfo& editor, const std::string& shortcut,
                          const std::string& title)
    {
        KeysTo(editor, {shortcut});
        const std::optional<WindowInfo> dialog = WaitForDialog(title);
        if (!dialog)
            return {};
        const std::optional<Geometry> outer = WindowGeometry(editor.id);
        const std::optional<Geometry> inner = WindowGeometry(dialog->id);
        EXPECT_TRUE(outer && inner);
        if (outer && inner) {
            const float cx = (float(outer->x) + float(outer->x + outer->width - 1)) * 0.5f;
            const float cy = (float(outer->y) + float(outer->y + outer->height - 1)) * 0.5f;
            const Geometry expected = {int(cx - 90), int(cy - 40), 181, 81};
            EXPECT_EQ(*inner, expected) << "\"" << title << "\" is " << Describe(*inner)
                                        << ", not " << Describe(expected);
        }
        return *dialog;
    }

    // Answers the question a cut asks with the key, once it has the focus.
    // Keys typed a moment before count as typing, which answers nothing: a
    // pause first.
    void AnswerCut(const std::string& key)
    {
        std::optional<WindowInfo> question = WaitForWindowNamed(Pid(), "Cut the file", kReactMs);
        ASSERT_TRUE(question) << "the cut asked nothing" << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs))
            << State();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(PressKeys({key}));
        ASSERT_TRUE(WaitUntilGone(Pid(), question->id, kReactMs))
            << key << " did not answer the question" << State();
    }

    // Replaces the text of the dialog's field, which has the focus, and
    // clicks one of its buttons with the mouse; a cut is answered "Cut".
    void EnterAndClick(const WindowInfo& dialog, const std::string& text, ScreenPoint button,
                       bool cuts = false)
    {
        const std::optional<Geometry> area = WindowGeometry(dialog.id);
        ASSERT_TRUE(area) << "the dialog is gone" << State();
        ASSERT_TRUE(PressKeys({"ctrl+a"}));
        if (!text.empty()) {
            ASSERT_TRUE(TypeText(text));
        }
        ASSERT_TRUE(ClickAt({area->x + button.x, area->y + button.y}));
        if (cuts) {
            AnswerCut("c");
            ASSERT_FALSE(HasFailure());
        }
        ASSERT_TRUE(WaitUntilGone(Pid(), dialog.id, kReactMs))
            << "the click at " << Describe(button) << " did not close \"" << dialog.name << "\""
            << State();
    }

    // Replaces the text of the dialog's field, which has the focus, and ends
    // it with the keys (xdotool's names: "Return", "KP_Enter", "Escape" ...).
    void EnterAndPress(const WindowInfo& dialog, const std::string& text,
                       const std::vector<std::string>& keys)
    {
        ASSERT_TRUE(PressKeys({"ctrl+a"}));
        if (!text.empty()) {
            ASSERT_TRUE(TypeText(text));
        }
        ASSERT_TRUE(PressKeys(keys));
        ASSERT_TRUE(WaitUntilGone(Pid(), dialog.id, kReactMs))
            << "typed \"" << text << "\", the keys did not close \"" << dialog.name << "\""
            << State();
    }

    // Text that is no size, typed over the selected text and sent with
    // Return: nothing happens, so there is no event to wait for; a dialog
    // that closed or a file that changed would show within a second. The
    // dialog's text is selected again, so the next typing replaces it.
    void TypeRefusedSize(const WindowInfo& dialog, const std::string& text, long length)
    {
        ASSERT_TRUE(TypeText(text));
        ASSERT_TRUE(PressKeys({"Return"}));
        std::string seen;
        const bool changed = WaitUntil(
            [&] {
                if (FileLength(FilePath()) != length) {
                    seen = "the file's length changed";
                    return true;
                }
                const std::vector<WindowInfo> windows = VisibleWindows(Pid());
                if (std::none_of(windows.begin(), windows.end(),
                                 [&](const WindowInfo& each) { return each.id == dialog.id; })) {
                    seen = "the dialog closed";
                    return true;
                }
                return false;
            },
            1000);
        EXPECT_FALSE(changed) << "typed \"" << text << "\": " << seen << State();
    }

    // Everything a user could try on the editor window while its dialog is
    // up: the pointer over a byte, a click on it, the focus given to the
    // window as a window manager would on that click, a byte typed, the
    // dialogs' shortcuts and Quit. Nothing of it may reach the editor: its
    // title keeps the path, no further window opens, and the window stays.
    void TryToWorkIn(const WindowInfo& editor, const WindowInfo& dialog)
    {
        const std::optional<Geometry> covered = WindowGeometry(dialog.id);
        ASSERT_TRUE(covered) << State();
        const ScreenPoint byte5 = fGrid->HighDigit(5);
        ASSERT_FALSE(Contains(*covered, byte5)) << "the dialog covers the byte to click";

        ASSERT_TRUE(ClickAt(byte5));
        // The focus may not stay there: the desktop layer may hand it on to
        // the dialog. Keys then go to the dialog's field, which is cancelled
        // or overwritten afterwards.
        RunTool({"xdotool", "windowfocus", std::to_string(editor.id)});
        ASSERT_TRUE(PressKeys({"4", "1", "ctrl+s", "ctrl+g", "ctrl+x"}));

        std::string seen;
        // Nothing in the editor answers a blocked input, so there is no
        // event to wait for: a second and a half is plenty for a wrong one.
        const bool reached = WaitUntil(
            [&] {
                const std::vector<WindowInfo> windows = VisibleWindows(Pid());
                bool editorShown = false;
                for (const WindowInfo& each : windows) {
                    if (each.id == editor.id) {
                        editorShown = true;
                        if (each.name != FilePath()) {
                            seen = "the title changed to \"" + each.name + "\"";
                            return true;
                        }
                    } else if (each.id != dialog.id) {
                        seen = "a window \"" + each.name + "\" opened";
                        return true;
                    }
                }
                if (!editorShown) {
                    seen = "the editor window closed";
                    return true;
                }
                return false;
            },
            1500);
        EXPECT_FALSE(reached) << "input reached the editor window under its dialog: " << seen
                              << State();
        ASSERT_TRUE(FocusWindow(dialog.id)) << "the dialog cannot get the focus back" << State();
    }

    std::optional<EditorGrid> fGrid;
};

TEST_F(DialogsE2E, TypedSizeAndOkSetTheFilesLengthOnDiskAndCancelLeavesIt)
{
    constexpr size_t kOriginal = 1000;
    const WindowInfo editor = OpenEditor("size.bin", kOriginal);
    ASSERT_FALSE(HasFailure());
    const std::vector<uint8> original = Pattern(kOriginal);

    std::vector<uint8> grown = original;
    grown.resize(1600, 0);
    const std::vector<uint8> cut(original.begin(), original.begin() + 100);
    struct Step {
        const char* typed;
        ScreenPoint button;
        std::vector<uint8> content;  // on disk afterwards
        bool cuts = false;           // a cut, which asks first
    };
    // Grow with zero bytes (two blocks of 256 and 88), cut, then a size
    // typed but cancelled.
    const Step steps[] = {
        {"1600", kOkMiddle, grown},
        {"100", kOkMiddle, cut, true},
        {"5000", kCancelMiddle, cut},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("typed ") + step.typed);
        const WindowInfo dialog = OpenDialog(editor, "ctrl+s", kSizeTitle);
        ASSERT_NE(dialog.id, 0u);
        EnterAndClick(dialog, step.typed, step.button, step.cuts);
        ASSERT_FALSE(HasFailure());
        // The dialog has changed the file before it closes.
        EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), step.content), "")
            << State();
    }
    QuitUnchanged(editor);
}

TEST_F(DialogsE2E, TypedPositionAndOkShowThatPositionAtTheTopLeftAndMoveTheMark)
{
    constexpr size_t kSize = 40000;  // more than a file window
    const WindowInfo editor = OpenEditor("pos.bin", kSize);
    ASSERT_FALSE(HasFailure());
    SetUpGrid(editor);
    ASSERT_FALSE(HasFailure());
    const int columns = fGrid->Columns();

    // A position inside the loaded bytes and no multiple of the row length:
    // the dump starts there, the rows follow from it.
    WindowInfo dialog = OpenDialog(editor, "ctrl+g", kPosTitle);
    ASSERT_NE(dialog.id, 0u);
    EnterAndClick(dialog, "1000", kOkMiddle);
    PointAt(editor, fGrid->HighDigit(0), 1000);
    PointAt(editor, fGrid->Character(columns + 3), 1000 + columns + 3);
    // The mark is there too: a typed byte lands on 1000.
    TypeTo(editor, "41");
    ParkPointer(editor);
    ASSERT_FALSE(HasFailure());

    // A position outside the loaded bytes reloads there, asking first about
    // the changed byte; Yes writes it.
    dialog = OpenDialog(editor, "ctrl+g", kPosTitle);
    ASSERT_NE(dialog.id, 0u);
    EnterAndClick(dialog, "30001", kOkMiddle);
    const std::optional<WindowInfo> question = WaitForWindow(
        Pid(), [&](const WindowInfo& each) { return each.id != editor.id; }, kReactMs);
    ASSERT_TRUE(question) << "reloading over a changed byte asked nothing" << State();
    ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs)) << State();
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(WaitUntilGone(Pid(), question->id, kReactMs)) << State();
    EXPECT_EQ(testsupport::ReadFile(FilePath())[1000], 0x41) << "Yes did not write the byte";
    PointAt(editor, fGrid->HighDigit(0), 30001);
    PointAt(editor, fGrid->LowDigit(2 * columns), 30001 + 2 * columns);
    TypeTo(editor, "42");
    ParkPointer(editor);

    QuitAnsweringYes(editor);
    ASSERT_FALSE(HasFailure());
    std::vector<uint8> expected = Pattern(kSize);
    expected[1000] = 0x41;
    expected[30001] = 0x42;
    EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), expected), "");
}

TEST_F(DialogsE2E, EditorWindowTakesNoInputWhileTheSizeDialogIsOpen)
{
    constexpr size_t kSize = 4096;
    const WindowInfo editor = OpenEditor("modal-size.bin", kSize);
    ASSERT_FALSE(HasFailure());
    SetUpGrid(editor);
    ASSERT_FALSE(HasFailure());

    // The mark on byte 7 before the dialog opens; the click on byte 5 under
    // the dialog must not move it.
    PointAt(editor, fGrid->HighDigit(7), 7);
    ASSERT_TRUE(PressButton(kPrimaryButton));
    ASSERT_TRUE(ReleaseButton(kPrimaryButton));
    ParkPointer(editor);
    ASSERT_FALSE(HasFailure());

    const WindowInfo dialog = OpenDialog(editor, "ctrl+s", kSizeTitle);
    ASSERT_NE(dialog.id, 0u);
    TryToWorkIn(editor, dialog);
    ASSERT_FALSE(HasFailure());
    EnterAndClick(dialog, "", kCancelMiddle);
    EXPECT_EQ(FileLength(FilePath()), long(kSize)) << "Cancel changed the file's length";

    // The same input reaches the window once the dialog is gone.
    PointAt(editor, fGrid->HighDigit(5), 5);
    ParkPointer(editor);
    TypeTo(editor, "42");
    QuitAnsweringYes(editor);
    ASSERT_FALSE(HasFailure());
    std::vector<uint8> expected = Pattern(kSize);
    expected[7] = 0x42;
    EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), expected), "")
        << "only the byte typed after the dialog, at the mark from before it, may change";
}

TEST_F(DialogsE2E, EditorWindowTakesNoInputWhileThePositionDialogIsOpen)
{
    constexpr size_t kSize = 4096;
    const WindowInfo editor = OpenEditor("modal-pos.bin", kSize);
    ASSERT_FALSE(HasFailure());
    SetUpGrid(editor);
    ASSERT_FALSE(HasFailure());

    const WindowInfo dialog = OpenDialog(editor, "ctrl+g", kPosTitle);
    ASSERT_NE(dialog.id, 0u);
    TryToWorkIn(editor, dialog);
    ASSERT_FALSE(HasFailure());
    // Whatever the keys above typed into the field is replaced.
    EnterAndClick(dialog, "9", kOkMiddle);

    PointAt(editor, fGrid->HighDigit(0), 9);
    ParkPointer(editor);
    TypeTo(editor, "42");
    QuitAnsweringYes(editor);
    ASSERT_FALSE(HasFailure());
    std::vector<uint8> expected = Pattern(kSize);
    expected[9] = 0x42;
    EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), expected), "")
        << "only the byte typed after the dialog, at the position it sent, may change";
}

// Sizes typed as the screen shows numbers: "0x" or "0X" and hexadecimal
// digits, decimal otherwise. Text that is no whole size leaves the file and
// the dialog as they are. Enter, from either key, presses OK; Escape and
// Enter on the focused Cancel press Cancel.
TEST_F(DialogsE2E, SizesInDecimalOrHexadecimalReachTheDiskAndOtherTextChangesNothing)
{
    const WindowInfo editor = OpenEditor("sizes.bin", 1000);
    ASSERT_FALSE(HasFailure());
    struct Step {
        std::vector<std::string> refused;  // typed first, each refused
        std::string typed;
        std::vector<std::string> keys;     // empty: a click on OK
        long length;                       // on disk afterwards
    };
    const Step steps[] = {
        {{}, "0x100", {}, 256},
        {{}, "0X3E8", {"Return"}, 1000},
        {{"12abc", "0x", "1e3"}, "0x200", {"KP_Enter"}, 512},
        {{"abc", "-5", "-99999999999", "0x"}, "010", {"Return"}, 10},
        {{}, " 640 ", {"Return"}, 640},
        {{}, "5", {"Escape"}, 640},
        // Tab goes from the field to OK, then to Cancel.
        {{}, "5", {"Tab", "Tab", "Return"}, 640},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("typed \"" + step.typed + "\"");
        const WindowInfo dialog = OpenDialog(editor, "ctrl+s", kSizeTitle);
        ASSERT_NE(dialog.id, 0u);
        const long before = FileLength(FilePath()).value_or(-1);
        ASSERT_TRUE(PressKeys({"ctrl+a"}));
        for (const std::string& text : step.refused) {
            TypeRefusedSize(dialog, text, before);
            ASSERT_FALSE(HasFailure());
        }
        ASSERT_TRUE(TypeText(step.typed));
        auto pressOK = [&] {
            if (step.keys.empty()) {
                const std::optional<Geometry> area = WindowGeometry(dialog.id);
                ASSERT_TRUE(area) << State();
                ASSERT_TRUE(ClickAt({area->x + kOkMiddle.x, area->y + kOkMiddle.y}));
            } else {
                ASSERT_TRUE(PressKeys(step.keys));
            }
        };
        pressOK();
        ASSERT_FALSE(HasFailure());
        if (step.length < before) {
            // A cut asks first. Return is "Cancel": the file and the dialog
            // stay. OK again asks again, and the key C cuts. Keys typed a
            // moment before count as typing, which answers nothing: a pause.
            for (const char* answer : {"Return", "c"}) {
                SCOPED_TRACE(answer);
                AnswerCut(answer);
                ASSERT_FALSE(HasFailure());
                if (std::string(answer) == "Return") {
                    EXPECT_EQ(FileLength(FilePath()), before) << "Return cut the file";
                    ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == dialog.id; }, kReactMs))
                        << "the dialog did not get the focus back" << State();
                    pressOK();
                    ASSERT_FALSE(HasFailure());
                }
            }
        }
        ASSERT_TRUE(WaitUntilGone(Pid(), dialog.id, kReactMs))
            << "the dialog did not close" << State();
        // The dialog has changed the file before it closes.
        EXPECT_EQ(FileLength(FilePath()), step.length) << State();
    }
    QuitUnchanged(editor);
}

// Positions typed as the screen shows them: hexadecimal after "0x", the
// leading digits counting as before. Enter presses OK, Escape Cancel, which
// leaves the display where it is.
TEST_F(DialogsE2E, PositionsInDecimalOrHexadecimalShowAtTheTopLeft)
{
    const WindowInfo editor = OpenEditor("positions.bin", 40000);
    ASSERT_FALSE(HasFailure());
    SetUpGrid(editor);
    ASSERT_FALSE(HasFailure());
    struct Step {
        std::string typed;
        std::vector<std::string> keys;  // empty: a click on OK
        long topLeft;
    };
    const Step steps[] = {
        {"0x100", {"Return"}, 256},
        {"010", {"KP_Enter"}, 10},
        {"7xyz", {}, 7},
        {"0X7530", {"Return"}, 30000},
        {"0x", {"Return"}, 0},
        {"0x3e8zz", {"Return"}, 1000},
        {"500", {"Escape"}, 1000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("typed \"" + step.typed + "\"");
        const WindowInfo dialog = OpenDialog(editor, "ctrl+g", kPosTitle);
        ASSERT_NE(dialog.id, 0u);
        if (step.keys.empty())
            EnterAndClick(dialog, step.typed, kOkMiddle);
        else
            EnterAndPress(dialog, step.typed, step.keys);
        ASSERT_FALSE(HasFailure());
        // The desktop drops the pointer's moves over the window while the
        // dialog still holds the input, which on a loaded machine can be a
        // while after the dialog left the screen: the pointer goes back and
        // forth, as a hand does, until a move is reported.
        const std::string expected = ReadoutTitle(FilePath(), step.topLeft);
        std::string title;
        bool shown = false;
        for (int tries = 0; tries < 20 && !shown; tries++) {
            ASSERT_TRUE(MovePointerTo(fGrid->HighDigit(1)));
            shown = PointAndWaitForTitle(editor.id, fGrid->HighDigit(0), expected,
                                         kReactMs / 20, &title);
        }
        ASSERT_TRUE(shown) << "the title reads \"" << title << "\", not position "
                           << step.topLeft << State();
        ParkPointer(editor);
        ASSERT_FALSE(HasFailure());
    }
    QuitUnchanged(editor);
}

}  // namespace
