// SPDX-License-Identifier: MIT
// The menus' shortcuts of the real program on a real X server: the shortcut
// shown on an item is the one that acts, no key turns on AutoSave, which
// writes without asking, and the menus can be worked from the keyboard alone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorSession.h"
#include "TempFile.h"

using namespace e2e;

namespace {

constexpr size_t kFileSize = 4096;  // more than a page: nothing here reloads

using MenusE2E = EditorSession;

// Ctrl+A selects "Enter ASCII-Characters": the keys typed next are the bytes
// themselves. AutoSave stays off, so nothing is written until the question
// on closing is answered.
TEST_F(MenusE2E, CtrlASelectsCharacterEntryAndLeavesAutoSaveOff)
{
    const WindowInfo editor = OpenEditor("ctrl-a.bin", kFileSize);
    ASSERT_FALSE(HasFailure());
    std::vector<uint8> original(kFileSize);
    for (size_t i = 0; i < kFileSize; i++)
        original[i] = testsupport::PatternByte(i);

    KeysTo(editor, {"ctrl+a"});
    TypeTo(editor, "41");
    KeysTo(editor, {"ctrl+x"});
    const std::optional<WindowInfo> question = WaitForWindow(
        Pid(), [&](const WindowInfo& each) { return each.id != editor.id; }, kReactMs);
    ASSERT_TRUE(question) << "closing after typing asked nothing: AutoSave was on" << State();
    EXPECT_TRUE(testsupport::ReadFile(FilePath()) == original) << "bytes were written unasked";

    ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs)) << State();
    ASSERT_TRUE(PressKeys({"Return"}));  // Yes
    ASSERT_TRUE(WaitUntilGone(Pid(), editor.id, kReactMs)) << State();
    std::vector<uint8> expected = original;
    expected[0] = '4';
    expected[1] = '1';
    const std::vector<uint8> onDisk = testsupport::ReadFile(FilePath());
    ASSERT_EQ(onDisk.size(), kFileSize);
    EXPECT_EQ(onDisk[0], '4') << "the typed keys are not the bytes: no character entry";
    EXPECT_EQ(onDisk[1], '1');
    EXPECT_TRUE(onDisk == expected) << "other bytes changed";
}

// Alt with a menu's first letter opens that menu, F10 the first one, and the
// arrows and Return choose an item, as in the desktop's own menus: Data Bytes
// > Enter ASCII-Characters, then File > AutoSave, and the typed key is the
// byte, written without a question.
TEST_F(MenusE2E, AltAndF10OpenTheMenusAndTheArrowsAndReturnChooseAnItem)
{
    const WindowInfo editor = OpenEditor("keyboard.bin", kFileSize);
    ASSERT_FALSE(HasFailure());
    KeysTo(editor, {"alt+d", "Down", "Return"});
    // Open, Set File Size, Goto File Pos, AutoSave: the separators are passed.
    KeysTo(editor, {"F10", "Down", "Down", "Down", "Down", "Return"});
    TypeTo(editor, "4");
    QuitUnchanged(editor);
    const std::vector<uint8> onDisk = testsupport::ReadFile(FilePath());
    ASSERT_EQ(onDisk.size(), kFileSize);
    EXPECT_EQ(onDisk[0], '4') << "the menus chosen from the keyboard did not act";
    EXPECT_EQ(onDisk[1], testsupport::PatternByte(1));
}

}  // namespace
