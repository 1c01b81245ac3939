// SPDX-License-Identifier: MIT
// Edit > Find of the real program on a real X server, with real keys: Ctrl+F
// opens the dialog over its window, a pattern it cannot read keeps it open,
// Escape closes it, Return finds, and F3 and Shift+F3 find again from the
// hex view. Where each search left the mark shows in the bytes typed there
// afterwards, read back from disk.
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EditorSession.h"
#include "TempFile.h"

using namespace e2e;
using testsupport::FirstDifference;

namespace {

constexpr const char* kFindTitle = "Find";

class FindE2E : public EditorSession {
protected:
    std::string WriteFile(const std::string& name, const std::vector<uint8>& bytes)
    {
        const std::string path = Home() + "/" + name;
        const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        EXPECT_GE(fd, 0) << path;
        if (fd >= 0) {
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
            close(fd);
        }
        return path;
    }

    // Ctrl+F in the editor window; the dialog, centred on it.
    WindowInfo OpenFind(const WindowInfo& editor)
    {
        KeysTo(editor, {"ctrl+f"});
        const std::optional<WindowInfo> dialog = WaitForDialog(kFindTitle);
        EXPECT_TRUE(dialog) << "Ctrl+F opened no dialog" << State();
        if (!dialog)
            return {};
        const std::optional<Geometry> outer = WindowGeometry(editor.id);
        const std::optional<Geometry> inner = WindowGeometry(dialog->id);
        EXPECT_TRUE(outer && inner);
        if (outer && inner) {
            const int cx = outer->x + outer->width / 2;
            const int cy = outer->y + outer->height / 2;
            EXPECT_NEAR(inner->x + inner->width / 2, cx, 2) << Describe(*inner);
            EXPECT_NEAR(inner->y + inner->height / 2, cy, 2) << Describe(*inner);
        }
        return *dialog;
    }
};

TEST_F(FindE2E, CtrlFReturnF3AndShiftF3PutTheMarkOnTheMatches)
{
    // Three matches, all inside the first file window, so that no question
    // comes between the typed bytes.
    std::vector<uint8> bytes(40000, 0x11);
    const std::vector<uint8> magic = {0xDE, 0xAD, 0xBE, 0xEF};
    for (size_t at : {3000, 9000, 12000})
        std::copy(magic.begin(), magic.end(), bytes.begin() + long(at));
    const WindowInfo editor = OpenEditorOn(WriteFile("find.bin", bytes));
    ASSERT_FALSE(HasFailure());

    // A pattern that cannot be read: the dialog stays, and says why.
    WindowInfo dialog = OpenFind(editor);
    ASSERT_NE(dialog.id, 0u);
    ASSERT_TRUE(TypeText("DEADBEE"));
    ASSERT_TRUE(PressKeys({"Return"}));
    EXPECT_FALSE(WaitUntilGone(Pid(), dialog.id, 1000))
        << "Return with an odd digit closed the dialog" << State();
    ASSERT_TRUE(PressKeys({"Escape"}));
    ASSERT_TRUE(WaitUntilGone(Pid(), dialog.id, kReactMs)) << "Escape left the dialog" << State();

    // Return finds the first; a byte typed then lands on its first byte.
    dialog = OpenFind(editor);
    ASSERT_NE(dialog.id, 0u);
    ASSERT_TRUE(PressKeys({"ctrl+a"}));
    ASSERT_TRUE(TypeText("de ad be ef"));
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(WaitUntilGone(Pid(), dialog.id, kReactMs)) << "Return left the dialog" << State();
    TypeTo(editor, "00");
    // F3 from the hex view: the next one. Shift+F3: backwards from there,
    // past the two spoilt ones, around the start to the last.
    KeysTo(editor, {"F3"});
    TypeTo(editor, "01");
    KeysTo(editor, {"shift+F3"});
    TypeTo(editor, "02");
    QuitAnsweringYes(editor);
    ASSERT_FALSE(HasFailure());

    bytes[3000] = 0x00;
    bytes[9000] = 0x01;
    bytes[12000] = 0x02;
    EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), bytes), "") << State();
}

}  // namespace
