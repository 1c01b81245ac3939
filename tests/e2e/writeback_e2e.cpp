// SPDX-License-Identifier: MIT
// What the program writes back, seen from outside with real keys on a real X
// server: two windows on one file each write only their own edit; a file
// another program cut short is not grown back; a file that can only be read
// shows its bytes and says once that typed bytes are not stored; a failed
// write is told in a message box and the edit stays. The bytes on disk tell
// what was written.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EditorGrid.h"
#include "EditorSession.h"
#include "ScreenPixels.h"
#include "TempFile.h"

using namespace e2e;
using testsupport::FirstDifference;
using testsupport::Pattern;

namespace {

// The save question has no title of its own: the desktop shows the
// program's name.
constexpr const char* kQuestionTitle = "Nibblet";
constexpr const char* kNotWrittenTitle = "Not written";
constexpr const char* kReadOnlyTitle = "Read only";

class WritebackE2E : public EditorSession {
protected:

    // Waits for a box with that title, then
    // answers it with Return once it has the focus.
    void AnswerBox(const std::string& title, const std::string& what)
    {
        const std::optional<WindowInfo> box = WaitForWindow(
            Pid(), [&](const WindowInfo& each) { return each.name == title; }, kReactMs);
        ASSERT_TRUE(box) << "no " << what << " came" << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == box->id; }, kReactMs))
            << "the " << what << " did not get the keyboard focus" << State();
        ASSERT_TRUE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitUntilGone(Pid(), box->id, kReactMs))
            << "Return did not answer the " << what << State();
    }

    // Waits for a box with that title and answers it with the key, after a
    // pause: a key pressed a moment before counts as typing, which answers
    // nothing.
    void AnswerBoxWith(const std::string& title, const std::string& key, const std::string& what)
    {
        const std::optional<WindowInfo> box = WaitForWindow(
            Pid(), [&](const WindowInfo& each) { return each.name == title; }, kReactMs);
        ASSERT_TRUE(box) << "no " << what << " came" << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == box->id; }, kReactMs))
            << "the " << what << " did not get the keyboard focus" << State();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(PressKeys({key}));
        ASSERT_TRUE(WaitUntilGone(Pid(), box->id, kReactMs))
            << key << " did not answer the " << what << State();
    }

    // No box comes within the time.
    void ExpectNoBox(const std::string& after, int ms = 1500)
    {
        const bool came = WaitUntil([&] { return !Boxes().empty(); }, ms);
        EXPECT_FALSE(came) << "a box came after " << after << ": \""
                           << (came ? Boxes()[0].name : "") << "\"" << State();
    }

    void WaitForExit()
    {
        EXPECT_TRUE(WaitUntil([&] { return ProgramEnded(); }, kReactMs))
            << "the program runs on after its last window closed" << State();
    }
};

// Another program renames a new file over the path (as editors and compilers
// save). The write-back notices: Escape at its question keeps the edit in the
// window and the new file as it is; W writes the typed byte, and only it,
// into the new file.
TEST_F(WritebackE2E, AFileReplacedOnDiskIsNoticedAtTheWriteBack)
{
    const WindowInfo editor = OpenEditor("replaced.bin", 1000);
    ASSERT_FALSE(HasFailure());
    TypeTo(editor, "41");
    const std::string other = FilePath() + ".new";
    {
        FILE* file = fopen(other.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<uint8> bytes(1000, 0x5A);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    ASSERT_EQ(rename(other.c_str(), FilePath().c_str()), 0);
    const std::vector<uint8> replacement(1000, 0x5A);

    KeysTo(editor, {"ctrl+x"});
    AnswerBox(kQuestionTitle, "save question");
    AnswerBoxWith("Replaced", "Escape", "question about the replaced file");
    ASSERT_FALSE(HasFailure());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<WindowInfo> shown = VisibleWindows(Pid());
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const WindowInfo& w) { return w.id == editor.id; }))
        << "Cancel closed the window" << State();
    EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), replacement), "");

    KeysTo(editor, {"ctrl+x"});
    AnswerBox(kQuestionTitle, "save question");
    AnswerBoxWith("Replaced", "w", "question about the replaced file");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitUntilGone(Pid(), editor.id, kReactMs)) << State();
    std::vector<uint8> expected = replacement;
    expected[0] = 0x41;
    EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), expected), "");
}

// The same file in two windows: window 1 types 0x11 at byte 0 and saves;
// window 2, which loaded the file before, types 0x22 at byte 100 and saves.
// Each writes only its typed byte: both are on disk.
TEST_F(WritebackE2E, TwoWindowsOnOneFileBothKeepTheirEdits)
{
    const WindowInfo first = OpenEditor("shared.bin", 40000);
    ASSERT_FALSE(HasFailure());
    const std::optional<WindowInfo> second = HandOver(FilePath(), {first.id});
    ASSERT_TRUE(second) << "the second hand-over opened no window" << State();

    TypeTo(first, "11");
    KeysTo(first, {"ctrl+x"});
    AnswerBox(kQuestionTitle, "save question of window 1");
    ASSERT_TRUE(WaitUntilGone(Pid(), first.id, kReactMs)) << State();

    KeysTo(*second, std::vector<std::string>(100, "Right"));
    TypeTo(*second, "22");
    QuitAnsweringYes(*second);
    ASSERT_FALSE(HasFailure());

    std::vector<uint8> expected = Pattern(40000);
    expected[0] = 0x11;
    expected[100] = 0x22;
    const std::string difference = FirstDifference(testsupport::ReadFile(FilePath()), expected);
    EXPECT_EQ(difference, "") << "one window's write undid the other's edit";
}

// Another program cuts the file to 100 bytes while bytes typed at 0 and
// past 100 wait in the window. "Yes" writes the byte that still lies in the
// file; the others are not written, the file keeps its 100 bytes, and a
// message box says so.
TEST_F(WritebackE2E, AFileCutShortIsNotGrownBack)
{
    const WindowInfo editor = OpenEditor("cut.bin", 40000);
    ASSERT_FALSE(HasFailure());
    TypeTo(editor, "41");
    // At least 13 rows of 8 bytes on: past byte 100.
    KeysTo(editor, std::vector<std::string>(13, "Down"));
    TypeTo(editor, "4243");
    // Typing reads and writes nothing, so the cut may come at any time
    // before the close.
    ASSERT_EQ(truncate(FilePath().c_str(), 100), 0);

    KeysTo(editor, {"ctrl+x"});
    AnswerBox(kQuestionTitle, "save question");
    AnswerBox(kNotWrittenTitle, "message about the bytes past the end");
    ASSERT_TRUE(WaitUntilGone(Pid(), editor.id, kReactMs)) << State();
    WaitForExit();

    std::vector<uint8> expected = Pattern(100);
    expected[0] = 0x41;
    EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), expected), "")
        << "the file grew or lost its own bytes";
}

// A tmpfs of the test's own, mounted read-only once the file is on it: even
// root cannot open the file for writing. Skips where no tmpfs can be
// mounted.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& folder) : fPath(folder)
    {
        if (geteuid() != 0 || mkdir(fPath.c_str(), 0700) != 0)
            return;
        fMounted = mount("tmpfs", fPath.c_str(), "tmpfs", 0, "size=256k") == 0;
    }
    ~ReadOnlyFolder()
    {
        if (fMounted)
            umount2(fPath.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return fMounted; }
    bool MakeReadOnly()
    {
        return mount("tmpfs", fPath.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
    bool fMounted = false;
};

// A file that cannot be opened for writing shows its bytes; a typed byte is
// not stored and one message box says why, once; closing asks nothing.
TEST_F(WritebackE2E, AFileThatCanOnlyBeReadShowsItsBytesAndSaysSoOnce)
{
    ReadOnlyFolder folder(HomePath() + "/readonly");
    if (!folder.Mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root and mount -t tmpfs";
    const std::string path = folder.Path() + "/firmware.bin";
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<uint8> bytes = Pattern(3000);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    ASSERT_TRUE(folder.MakeReadOnly());
    const WindowInfo editor = OpenEditorOn(path);
    ASSERT_FALSE(HasFailure());
    std::string why;
    const std::optional<EditorGrid> grid = EditorGrid::Measure(editor.id, path, kReactMs, &why);
    ASSERT_TRUE(grid) << why << State();

    // Byte 0 shows its two digits: black pixels in the cells of its pair.
    const ScreenPoint high = grid->HighDigit(0);
    const std::optional<ScreenImage> image =
        GrabScreen(high.x - 3, high.y - 6, 2 * EditorGrid::kCellWidth, 12);
    ASSERT_TRUE(image) << "the screen cannot be read";
    int dark = 0;
    for (uint32_t pixel : image->rgb)
        if (((pixel >> 16) & 0xFF) < 100 && ((pixel >> 8) & 0xFF) < 100 && (pixel & 0xFF) < 100)
            dark++;
    EXPECT_GT(dark, 5) << "byte 0 shows no digits: the dump is empty";

    TypeTo(editor, "41");
    AnswerBox(kReadOnlyTitle, "message that the file can only be read");
    TypeTo(editor, "4243");
    ExpectNoBox("more typing");
    KeysTo(editor, {"ctrl+x"});
    ASSERT_TRUE(WaitUntilGone(Pid(), editor.id, kReactMs)) << "closing asked" << State();
    WaitForExit();
    EXPECT_EQ(FirstDifference(testsupport::ReadFile(path), Pattern(3000)), "");
    EXPECT_EQ(ProgramOutput().find("buffernicht gelesen"), std::string::npos) << ProgramOutput();
}

// The path leads to the full device when the edit is saved: the write fails,
// a message box tells so, the window stays with its edit and the stdout line
// is there as before. Once the path leads to the file again, "Yes" writes.
TEST_F(WritebackE2E, AFailedWriteIsToldAndTheEditStays)
{
    const WindowInfo editor = OpenEditor("full.bin", 1000);
    ASSERT_FALSE(HasFailure());
    TypeTo(editor, "41");
    const std::string aside = FilePath() + ".aside";
    ASSERT_EQ(rename(FilePath().c_str(), aside.c_str()), 0);
    ASSERT_EQ(symlink("/dev/full", FilePath().c_str()), 0);

    KeysTo(editor, {"ctrl+x"});
    AnswerBox(kQuestionTitle, "save question");
    // The device is another file at the path: told to write into it, the
    // write fails.
    AnswerBoxWith("Replaced", "w", "question about the replaced file");
    AnswerBox(kNotWrittenTitle, "message about the failed write");
    ExpectNoBox("the message", 800);
    EXPECT_FALSE(ProgramEnded()) << "the window closed and its edit was lost" << State();
    EXPECT_TRUE(WaitUntil(
        [&] { return ProgramOutput().find("buffer nicht geschrieben\n") != std::string::npos; },
        kReactMs))
        << ProgramOutput();

    ASSERT_EQ(unlink(FilePath().c_str()), 0);
    ASSERT_EQ(rename(aside.c_str(), FilePath().c_str()), 0);
    QuitAnsweringYes(editor);
    std::vector<uint8> expected = Pattern(1000);
    expected[0] = 0x41;
    EXPECT_EQ(FirstDifference(testsupport::ReadFile(FilePath()), expected), "");
}

}  // namespace
