// SPDX-License-Identifier: MIT
// The editor when the world around it goes wrong: the file removed,
// truncated, grown or replaced by another program while it is open; writes
// that fail on a device or a full disk; paths with characters a shell would
// read; folders, pipes, devices and links handed over or dropped; the
// process ended by SIGTERM with unsaved bytes. Each case says what the user
// sees, and that no edit is lost without the user's "No".
//
// This program's application is the real NibbletApplication, so that files
// reach RefsReceived as the desktop hands them over.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DialogCodes.h"
#include "FilePosWindow.h"
#include "FileSizeWindow.h"
#include "MessageCodes.h"
#include "NibbletApplication.h"
#include "TempFile.h"
#include "ToldBoxes.h"
#include "TextControl.h"
#include "View.h"
#include "ViewPrivate.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using testsupport::kSaveCancel;
using testsupport::kSaveNo;
using testsupport::kSaveYes;
using shelltest::IsAlive;
using shelltest::NewWindows;
using shelltest::StdoutCapture;
using shelltest::WaitGone;
using testsupport::WindowsOfType;
using testsupport::PatternByte;
using testsupport::ReadFile;

constexpr uint32 kPoll = FourCC('P', 'O', 'L', 'L');
constexpr const char* kNotWritten = "buffer nicht geschrieben\n";

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : path;
}

int64 SizeOnDisk(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? int64(info.st_size) : -1;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::vector<uint8> Pattern(size_t n)
{
    std::vector<uint8> bytes(n);
    for (size_t i = 0; i < n; i++)
        bytes[i] = PatternByte(i);
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The question on screen, answered with the button; its text.
std::string Answer(int32 button)
{
    const std::string text = testdriver::WaitForAlert();
    EXPECT_FALSE(text.empty()) << "no question came";
    if (!text.empty()) {
        EXPECT_WAIT(testdriver::AnswerAlert(button));
    }
    return text;
}

// The question a write-back into a replaced file asks, answered "Write into
// New File".
void AnswerReplaced(const std::string& path)
{
    const std::string text = testdriver::WaitForAlert();
    EXPECT_EQ(text.rfind("\"" + path + "\" was replaced on disk since it was read.", 0), 0u)
        << text;
    if (!text.empty()) {
        EXPECT_WAIT(testdriver::AnswerAlert(1));
    }
}

// The message box that tells of a failed write, answered with its one
// button; its text.
std::string Message(const std::string& reason)
{
    const std::string text = testdriver::WaitForAlert();
    EXPECT_NE(text.find(reason), std::string::npos) << "no message saying \"" << reason
                                                    << "\": \"" << text << "\"";
    if (!text.empty()) {
        EXPECT_WAIT(testdriver::AnswerAlert(0));
    }
    return text;
}

bool QuestionComes(int ms = 300)
{
    return testdriver::WaitUntil([] { return testdriver::CountAlerts() > 0; }, ms);
}

// The dialog of that kind that opened since the snapshot, once its editor
// window has handled the command (it is listed from its first moment).
template <typename Dialog>
Dialog* NewDialog(BWindow* editor, const std::vector<BWindow*>& before)
{
    EXPECT_WAIT(testdriver::WaitIdle(editor));
    return shelltest::WaitForNewDialog<Dialog>(before);
}

// What the user does to save: moves far away through "Goto File Pos", which
// reloads the file window and so writes it back first.
void GotoPosition(BWindow* window, int32 position)
{
    const std::vector<BWindow*> before = testdriver::Windows();
    testdriver::Shortcut(window, 'G');
    FilePosWindow* dialog = NewDialog<FilePosWindow>(window, before);
    ASSERT_NE(dialog, nullptr);
    const std::string text = std::to_string(position);
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText(text.c_str()); }));
    testdriver::Click(dialog, BPoint(150, 60));
    EXPECT_TRUE(WaitGone(dialog));
}

// Closes the window with its close box and answers the questions in turn;
// true when it has gone.
bool CloseAnswering(BWindow* window, std::vector<int32> answers)
{
    testdriver::CloseWindow(window);
    for (int32 answer : answers) {
        if (!QuestionComes(3000))
            return !IsAlive(window);
        EXPECT_WAIT(testdriver::AnswerAlert(answer));
    }
    testdriver::ProcessEvents(100);
    return WaitGone(window, 2000);
}

struct FaultMatrix : ::testing::Test {
    void TearDown() override
    {
        shelltest::CancelDialogs<FileSizeWindow>(kMsgDialogCancel);
        shelltest::CancelDialogs<FilePosWindow>(kMsgDialogCancel);
        for (NibbletWindow* window : WindowsOfType<NibbletWindow>(NewWindows(fBefore)))
            shelltest::CloseAndWait(window);
    }

    // Hands the files to the application as the desktop does; the editor
    // windows it opened.
    std::vector<NibbletWindow*> HandOver(const std::vector<std::string>& paths, size_t expected)
    {
        std::vector<NibbletWindow*> opened;
        for (NibbletWindow* editor :
             WindowsOfType<NibbletWindow>(shelltest::HandRefs(paths, expected, 100))) {
            EXPECT_WAIT(testdriver::WaitIdle(editor));
            opened.push_back(editor);
        }
        return opened;
    }

    template <typename F>
    auto On(NibbletWindow* window, F f,
            std::source_location here = std::source_location::current())
    {
        return testsupport::RunOn(window, f, here);
    }

    uint8 ByteInView(NibbletWindow* window, int32 index)
    {
        return On(window, [&] { return window->hexview->data[index]; });
    }
    bool Changed(NibbletWindow* window)
    {
        return On(window, [&] { return window->hexview->changed; });
    }

    shelltest::OtherWindowOpen another;
    testsupport::TempDir dir;
    std::vector<BWindow*> fBefore = testdriver::Windows();
};

// --- Another program changes the file while it is open ---------------------

struct External {
    const char* name;
    std::function<void(const std::string& path)> change;
    bool gone;  // the file is no longer there to write into
    // What the file holds after the change, before the editor writes; the
    // editor then writes its one typed byte, 0x41 at position 0, and nothing
    // else.
    std::function<std::vector<uint8>()> after;
    // Another file is at the path now: the write-back asks where the bytes
    // go, and is told to write them into the new file.
    bool replaced = false;
};

const std::vector<uint8> kReplacement(30000, 0xEE);

std::vector<External> ExternalChanges()
{
    return {
        {"nothing", [](const std::string&) {}, false, [] { return Pattern(40000); }},
        {"removed", [](const std::string& path) { unlink(path.c_str()); }, true, nullptr},
        {"truncated to 100 bytes", [](const std::string& path) { truncate(path.c_str(), 100); },
         false, [] { return Pattern(100); }},
        {"grown by 5000 bytes",
         [](const std::string& path) {
             FILE* file = fopen(path.c_str(), "ab");
             std::vector<uint8> more(5000, 0x77);
             fwrite(more.data(), 1, more.size(), file);
             fclose(file);
         },
         false,
         [] {
             std::vector<uint8> all = Pattern(40000);
             all.insert(all.end(), 5000, 0x77);
             return all;
         }},
        {"replaced by another file",
         [](const std::string& path) {
             const std::string other = path + ".new";
             WriteBytes(other, kReplacement);
             rename(other.c_str(), path.c_str());
         },
         false, [] { return kReplacement; }, true},
    };
}

enum class Save { GotoYes, GotoAutoSave, CloseYes, CloseAutoSave, FileSizeYes };

const char* SaveName(Save save)
{
    switch (save) {
        case Save::GotoYes: return "Goto File Pos, Yes";
        case Save::GotoAutoSave: return "Goto File Pos with AutoSave";
        case Save::CloseYes: return "close, Yes";
        case Save::CloseAutoSave: return "close with AutoSave";
        case Save::FileSizeYes: return "Set File Size, Yes";
    }
    return "";
}

// A 40000-byte file open at 0 with 0x41 typed over byte 0; another program
// changes the file; the user saves one way or another. A file that is still
// there gets the typed byte and nothing else: a truncated file is not grown
// back, a replacing file keeps its own bytes beside the typed one. A file
// that has gone keeps the edit in the window, which says so in a message
// box, does not close, and asks again, until the user answers "No".
TEST_F(FaultMatrix, AnotherProgramChangesTheOpenFile)
{
    const Save saves[] = {Save::GotoYes, Save::GotoAutoSave, Save::CloseYes, Save::CloseAutoSave,
                          Save::FileSizeYes};
    int serial = 0;
    for (const External& external : ExternalChanges())
        for (Save save : saves) {
            SCOPED_TRACE(std::string(external.name) + ", then " + SaveName(save));
            const std::string path = dir.WritePattern("open-" + std::to_string(++serial), 40000);
            auto* editor = new Editor(path);
            NibbletWindow* window = editor->window;
            const bool autosave = save == Save::GotoAutoSave || save == Save::CloseAutoSave;
            if (autosave) {
                EXPECT_TRUE(editor->Choose("AutoSave"));
            }
            testdriver::TypeText(window, "41");
            ASSERT_TRUE(Changed(window));
            external.change(path);

            StdoutCapture capture;
            bool closed = false;
            switch (save) {
                case Save::GotoYes:
                case Save::GotoAutoSave:
                    GotoPosition(window, 30000);
                    if (!autosave)
                        Answer(kSaveYes);
                    if (external.replaced)
                        AnswerReplaced(path);
                    if (external.gone)
                        Message("No such file or directory");
                    break;
                case Save::CloseYes:
                case Save::CloseAutoSave:
                    testdriver::CloseWindow(window);
                    if (!autosave)
                        Answer(kSaveYes);
                    if (external.replaced)
                        AnswerReplaced(path);
                    else if (autosave && external.gone) {
                        // The write failed although AutoSave is on: the user
                        // is told, and the question comes, so the user can
                        // drop the bytes.
                        Message("No such file or directory");
                        EXPECT_TRUE(QuestionComes(2000));
                        Answer(kSaveYes);
                    }
                    if (external.gone)
                        Message("No such file or directory");
                    closed = WaitGone(window, external.gone ? 500 : 5000);
                    break;
                case Save::FileSizeYes: {
                    const std::vector<BWindow*> before = testdriver::Windows();
                    testdriver::Shortcut(window, 'S');
                    Answer(kSaveYes);
                    if (external.replaced)
                        AnswerReplaced(path);
                    if (external.gone) {
                        Message("No such file or directory");
                        Message("Set File Size did not open");
                    }
                    EXPECT_WAIT(testdriver::WaitIdle(window));
                    for (FileSizeWindow* w : WindowsOfType<FileSizeWindow>(NewWindows(before))) {
                        EXPECT_FALSE(external.gone) << "a size dialog over unsaved bytes";
                        EXPECT_WAIT(testdriver::WaitIdle(w));
                        EXPECT_TRUE(testdriver::PostToWindow(w, kMsgDialogCancel));
                        EXPECT_WAIT(WaitGone(w));
                    }
                    break;
                }
            }
            if (!closed) {
                EXPECT_WAIT(testdriver::WaitIdle(window));
            }
            const std::string output = capture.Take();

            if (external.gone) {
                EXPECT_NE(output.find(kNotWritten), std::string::npos) << output;
                EXPECT_FALSE(Exists(path)) << "the file was made again";
                ASSERT_FALSE(closed) << "the window closed and its edit was lost";
                EXPECT_TRUE(Changed(window));
                EXPECT_EQ(On(window, [&] { return window->hexview->offset; }), 0);
                EXPECT_EQ(ByteInView(window, 0), 0x41);
                // Asked again, "No" is the user's word: now it closes. With
                // AutoSave the failed write is told first.
                EXPECT_TRUE(CloseAnswering(window, autosave ? std::vector<int32>{0, kSaveNo}
                                                            : std::vector<int32>{kSaveNo}));
                EXPECT_FALSE(Exists(path));
            } else {
                EXPECT_EQ(output.find(kNotWritten), std::string::npos) << output;
                std::vector<uint8> expected = external.after();
                expected[0] = 0x41;
                const std::vector<uint8> disk = ReadFile(path);
                EXPECT_EQ(disk.size(), expected.size());
                EXPECT_TRUE(disk == expected)
                    << "the file holds more than its own bytes and the typed one";
                if (!closed) {
                    EXPECT_FALSE(Changed(window));
                }
            }
            delete editor;
        }
}

// The same file in two windows, each with its own edit: window 1 types 0x11
// at byte 0 and saves, then window 2, whose slice still holds the old byte 0,
// types 0x22 at byte 100 and saves. Each writes only its typed byte, so both
// edits are on disk.
TEST_F(FaultMatrix, TwoWindowsOnOneFileKeepEachOthersEdits)
{
    const std::string path = dir.WritePattern("shared.bin", 40000);
    Editor first(path);
    Editor second(path);
    testdriver::TypeText(first.window, "11");
    EXPECT_TRUE(CloseAnswering(first.window, {kSaveYes}));
    first.window = nullptr;

    second.On([&] {
        second.View()->markpos = 100;
        second.View()->ShowMark();
    });
    testdriver::TypeText(second.window, "22");
    ASSERT_TRUE(Changed(second.window));
    EXPECT_EQ(ByteInView(second.window, 0), PatternByte(0)) << "the slice is no longer stale";
    EXPECT_TRUE(CloseAnswering(second.window, {kSaveYes}));
    second.window = nullptr;

    std::vector<uint8> expected = Pattern(40000);
    expected[0] = 0x11;
    expected[100] = 0x22;
    EXPECT_TRUE(ReadFile(path) == expected) << "one window's edit undid the other's";
}

// Bytes typed at places that another program's truncation has since put
// past the end of the file: they are not written, the file keeps its new
// length and bytes, and the user is told what was not written. The typed
// byte that still lies inside the file is written.
TEST_F(FaultMatrix, TypedBytesThatATruncationLeftPastTheEndAreNotWritten)
{
    const std::string path = dir.WritePattern("cut.bin", 40000);
    Editor editor(path);
    testdriver::TypeText(editor.window, "41");
    editor.On([&] {
        editor.View()->markpos = 200;
        editor.View()->ShowMark();
    });
    testdriver::TypeText(editor.window, "4243");
    ASSERT_EQ(truncate(path.c_str(), 100), 0);

    testdriver::CloseWindow(editor.window);
    const std::string question = Answer(kSaveYes);
    // The question still names the slice held.
    EXPECT_NE(question.find("from 0[0x0] to 16384[0x4000])"), std::string::npos) << question;
    Message("from 200 [0xC8] on (2 in all) were not written: the file now ends at 100 [0x64]");
    EXPECT_TRUE(WaitGone(editor.window));
    editor.window = nullptr;

    std::vector<uint8> expected = Pattern(100);
    expected[0] = 0x41;
    EXPECT_TRUE(ReadFile(path) == expected) << "the file grew or lost its bytes";
}

// The file is read again after another program changed it, when there is
// nothing to save: the view shows what the file holds now.
TEST_F(FaultMatrix, AReloadShowsWhatAnotherProgramLeft)
{
    const std::string path = dir.WritePattern("reread.bin", 40000);
    Editor editor(path);
    truncate(path.c_str(), 20000);
    GotoPosition(editor.window, 17000);
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    editor.On([&] {
        EXPECT_EQ(editor.View()->offset, 17000);
        EXPECT_EQ(editor.View()->len, 3000);
        EXPECT_EQ(editor.View()->data[0], PatternByte(17000));
    });
    unlink(path.c_str());
    StdoutCapture capture;
    GotoPosition(editor.window, 0);
    // The user is told, not only the log.
    testsupport::ExpectToldNotRead(testsupport::AnswerBoxesUntilIdle(editor.window), path);
    EXPECT_NE(capture.Take().find("buffernicht gelesen(" + path + ","), std::string::npos);
    // The view keeps what it had; nothing was made on disk.
    editor.On([&] {
        EXPECT_EQ(editor.View()->len, 3000);
        EXPECT_EQ(editor.View()->offset, 17000);
        EXPECT_EQ(editor.View()->markpos, 0);
    });
    EXPECT_FALSE(Exists(path));
}

// --- Writes that fail ------------------------------------------------------

// The editor opens the file by its path for every write; here another
// program turns the path into a link to a device that refuses writes, or to
// a pipe that cannot seek. The write-back fails: the edit stays in the
// window, the question comes again, and once the path leads to a file again
// the same edit is written.
TEST_F(FaultMatrix, WritesThatFailKeepTheEditUntilTheyCanBeMade)
{
    const std::string fifo = dir.Path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Target {
        const char* name;
        std::string path;
    } targets[] = {{"/dev/full, whose writes fail", "/dev/full"},
                   {"a pipe, where a seek fails", fifo}};
    int serial = 0;
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        const std::string file = dir.WritePattern("real-" + std::to_string(++serial), 1000);
        const std::string link = dir.Path() + "/link-" + std::to_string(serial);
        ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
        std::vector<NibbletWindow*> opened = HandOver({link}, 1);
        ASSERT_EQ(opened.size(), 1u);
        NibbletWindow* window = opened[0];
        // Handed over through a link, the window works on the file itself.
        EXPECT_EQ(testsupport::TitleOf(window), RealPath(file));
        testdriver::TypeText(window, "41");

        // The view works on its path: make the path the device.
        const std::string path = testsupport::TitleOf(window);
        const std::string aside = path + ".aside";
        ASSERT_EQ(rename(path.c_str(), aside.c_str()), 0);
        ASSERT_EQ(symlink(target.path.c_str(), path.c_str()), 0);

        StdoutCapture capture;
        testdriver::CloseWindow(window);
        Answer(kSaveYes);
        // Another file is at the path now; told to write into it, the
        // write fails.
        AnswerReplaced(path);
        Message("were not written");
        ASSERT_FALSE(WaitGone(window, 500)) << "the window closed and its edit was lost";
        ASSERT_WAIT(testdriver::WaitIdle(window));
        EXPECT_NE(capture.Take().find(kNotWritten), std::string::npos);
        EXPECT_TRUE(Changed(window));
        EXPECT_EQ(ByteInView(window, 0), 0x41);

        // The path leads to the file again: closing writes the edit.
        ASSERT_EQ(unlink(path.c_str()), 0);
        ASSERT_EQ(rename(aside.c_str(), path.c_str()), 0);
        EXPECT_TRUE(CloseAnswering(window, {kSaveYes}));
        const std::vector<uint8> disk = ReadFile(path);
        ASSERT_EQ(disk.size(), 1000u);
        EXPECT_EQ(disk[0], 0x41);
        EXPECT_EQ(disk[1], PatternByte(1));
    }
}

// The size dialog on a path that has become a pipe or the full device: the
// dialog cannot tell a size it can work with and changes nothing.
TEST_F(FaultMatrix, TheSizeDialogOnAPathThatIsNoLongerAFile)
{
    const std::string file = dir.WritePattern("sized.bin", 1000);
    Editor editor(file);
    const std::string aside = file + ".aside";
    ASSERT_EQ(rename(file.c_str(), aside.c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const std::vector<BWindow*> before = testdriver::Windows();
    EXPECT_TRUE(testdriver::PostToWindow(editor.window, kMsgFileSize));
    // A pipe has no size to set: the user is told, and no dialog opens.
    EXPECT_EQ(Message("is no regular file"),
              "\"" + file + "\" is no regular file (it is a pipe): it has no size that could be "
              "set. Nothing was changed.");
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    EXPECT_TRUE(WindowsOfType<FileSizeWindow>(NewWindows(before)).empty());
    EXPECT_EQ(editor.window->sizeDone.load(), 0);
    struct stat info;
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(SizeOnDisk(aside), 1000);
}

// --- A full disk -----------------------------------------------------------

// A tmpfs of 64 KiB of our own; the test skips where it cannot mount one.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : fPath(folder + "/disk")
    {
        if (geteuid() != 0 || mkdir(fPath.c_str(), 0700) != 0)
            return;
        fMounted = mount("tmpfs", fPath.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        if (fMounted)
            umount2(fPath.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return fMounted; }
    const std::string& Path() const { return fPath; }

    // Fills what is left with a file of its own; the bytes it got.
    int64 Fill()
    {
        const std::string filler = fPath + "/filler";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<uint8> block(4096, 0x55);
        int64 total = 0;
        for (;;) {
            const ssize_t put = write(fd, block.data(), block.size());
            if (put <= 0)
                break;
            total += put;
        }
        close(fd);
        return total;
    }
    void Free() { unlink((fPath + "/filler").c_str()); }

private:
    std::string fPath;
    bool fMounted = false;
};

// Growing a file through the size dialog until the disk is full: the dialog
// closes as usual and the file has grown by what fitted, with zero bytes;
// the edit made before is on disk, and later edits inside the file still
// write back.
TEST_F(FaultMatrix, AFullDiskWhileTheFileGrowsThroughTheSizeDialog)
{
    SmallDisk disk(dir.Path());
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs of 64 KiB needs root and mount -t tmpfs";
    const std::string file = disk.Path() + "/grow.bin";
    WriteBytes(file, Pattern(1000));
    Editor editor(file);
    testdriver::TypeText(editor.window, "41");

    const std::vector<BWindow*> before = testdriver::Windows();
    testdriver::Shortcut(editor.window, 'S');
    Answer(kSaveYes);
    FileSizeWindow* dialog = NewDialog<FileSizeWindow>(editor.window, before);
    ASSERT_NE(dialog, nullptr);
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText("1000000"); }));
    testdriver::Click(dialog, BPoint(150, 60));
    EXPECT_TRUE(WaitGone(dialog, 20000));
    ASSERT_WAIT(testdriver::WaitUntil([&] { return editor.window->sizeDone.load() == 1; }));
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));

    // The grow sets the length alone: the zeros take no space, and the full
    // disk does not stop it.
    const std::vector<uint8> bytes = ReadFile(file);
    EXPECT_EQ(bytes.size(), 1000000u);
    ASSERT_GE(bytes.size(), 1000u);
    EXPECT_EQ(bytes[0], 0x41);
    for (size_t i = 1; i < 1000; i++)
        ASSERT_EQ(bytes[i], PatternByte(i)) << i;
    EXPECT_TRUE(std::all_of(bytes.begin() + 1000, bytes.end(), [](uint8 b) { return b == 0; }));
    editor.On([&] {
        EXPECT_EQ(editor.View()->len, int32(std::min<size_t>(bytes.size(), 16384)));
        EXPECT_FALSE(editor.View()->changed);
    });

    // Overwriting bytes the file has needs no new space.
    testdriver::KeyClick(editor.window, B_RIGHT_ARROW);
    testdriver::TypeText(editor.window, "42");
    EXPECT_TRUE(CloseAnswering(editor.window, {kSaveYes}));
    const std::vector<uint8> after = ReadFile(file);
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(after[0], 0x41);
    EXPECT_EQ(after[2], 0x42);
}

// A write-back that needs new space on a full disk (a file with holes)
// fails: the edit stays in the window and the question comes again; once
// there is room, the same edit is written.
TEST_F(FaultMatrix, AWriteBackOnAFullDiskKeepsTheEdit)
{
    SmallDisk disk(dir.Path());
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a tmpfs of 64 KiB needs root and mount -t tmpfs";
    const std::string file = disk.Path() + "/holes.bin";
    WriteBytes(file, {});
    ASSERT_EQ(truncate(file.c_str(), 40000), 0);  // all holes
    Editor editor(file);
    ASSERT_GT(disk.Fill(), 0);
    testdriver::TypeText(editor.window, "41");

    StdoutCapture capture;
    testdriver::CloseWindow(editor.window);
    Answer(kSaveYes);
    Message("No space left on device");
    ASSERT_FALSE(WaitGone(editor.window, 500)) << "the window closed and its edit was lost";
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    EXPECT_NE(capture.Take().find(kNotWritten), std::string::npos);
    EXPECT_TRUE(editor.On([&] { return editor.View()->changed; }));

    disk.Free();
    EXPECT_TRUE(CloseAnswering(editor.window, {kSaveYes}));
    const std::vector<uint8> bytes = ReadFile(file);
    ASSERT_EQ(bytes.size(), 40000u);
    EXPECT_EQ(bytes[0], 0x41);
}

// --- Paths a shell would read ----------------------------------------------

// Each name is one file; the editor opens, shows, asks about and writes that
// file and no other, and nothing in its name is run.
TEST_F(FaultMatrix, PathsWithCharactersAShellWouldRead)
{
    const std::string root = RealPath(dir.Path());
    const std::string odd = root + "/odd";
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    // A path of more than 511 characters whose first 511 name another file.
    std::string deep = odd;
    while (deep.size() < 400) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    const std::string stem = std::string(511 - deep.size() - 1, 'f');
    const std::string shortName = deep + "/" + stem;
    ASSERT_EQ(shortName.size(), 511u);
    WriteBytes(shortName, Pattern(100));

    const std::vector<std::string> names = {
        odd + "/with blanks in it.bin",
        odd + "/it's \"quoted\".bin",
        odd + "/$(touch ran-dollar).bin",
        odd + "/`touch ran-backtick`.bin",
        odd + "/new\nline.bin",
        shortName + std::string(90, 'g'),
    };
    for (const std::string& path : names) {
        SCOPED_TRACE(path);
        WriteBytes(path, Pattern(3000));
        std::vector<NibbletWindow*> opened = HandOver({path}, 1);
        ASSERT_EQ(opened.size(), 1u);
        NibbletWindow* window = opened[0];
        EXPECT_EQ(testsupport::TitleOf(window), path);

        // The position under the pointer, with the whole path.
        const BRect cell = On(window, [&] {
            BHexView* view = window->hexview;
            return BRect(float(view->charwidth), float(view->lineheight), 0, view->Frame().top);
        });
        // The first digit of byte 0: cell 10 of text line 2.
        testdriver::MouseMove(window, BPoint(10 * cell.left + 2, cell.bottom + 2 * cell.top + 5));
        EXPECT_EQ(testsupport::TitleOf(window), path + " (Mouse At 0 [0x0])");

        // The size dialog works on the same file.
        const std::vector<BWindow*> before = testdriver::Windows();
        testdriver::Shortcut(window, 'S');
        FileSizeWindow* dialog = NewDialog<FileSizeWindow>(window, before);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(std::string(dialog->textcontrol->Text()), "3000");
        ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText("2000"); }));
        EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
        // The cut asks first, naming the whole path.
        EXPECT_EQ(testdriver::WaitForAlert().rfind("Cut \"" + path + "\" from 3000 to 2000", 0), 0u);
        EXPECT_WAIT(testdriver::AnswerAlert(1));
        EXPECT_TRUE(WaitGone(dialog));
        testdriver::ProcessEvents(100);
        ASSERT_WAIT(testdriver::WaitIdle(window));
        EXPECT_EQ(SizeOnDisk(path), 2000);

        testdriver::TypeText(window, "41");
        testdriver::CloseWindow(window);
        const std::string question = Answer(kSaveYes);
        EXPECT_NE(question.find("( \"" + path + "\"\n   from 0[0x0] to 2000[0x7D0])"),
                  std::string::npos)
            << question;
        EXPECT_TRUE(WaitGone(window));
        const std::vector<uint8> bytes = ReadFile(path);
        ASSERT_EQ(bytes.size(), 2000u);
        EXPECT_EQ(bytes[0], 0x41);
    }
    EXPECT_FALSE(Exists(odd + "/ran-dollar"));
    EXPECT_FALSE(Exists(odd + "/ran-backtick"));
    EXPECT_FALSE(Exists("ran-dollar"));
    EXPECT_FALSE(Exists("ran-backtick"));
    // The file that the first 511 characters name is untouched.
    EXPECT_EQ(ReadFile(shortName), Pattern(100));
    EXPECT_EQ(Listing(deep).size(), 2u);
}

// --- What may open -----------------------------------------------------------

struct Entries {
    std::vector<std::string> all;      // every kind, in a mixed order
    std::vector<std::string> regular;  // the files that open (links resolved)
};

Entries MakeEntries(const std::string& root)
{
    Entries entries;
    const std::string folder = root + "/folder";
    mkdir(folder.c_str(), 0700);
    const std::string fifo = root + "/fifo";
    mkfifo(fifo.c_str(), 0600);
    const std::string socketPath = root + "/socket";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
    const std::string file = root + "/file.bin";
    WriteBytes(file, Pattern(10));
    const std::string target = root + "/target.bin";
    WriteBytes(target, Pattern(20));
    auto link = [&](const std::string& to, const char* name) {
        const std::string path = root + "/" + name;
        symlink(to.c_str(), path.c_str());
        return path;
    };
    entries.all = {folder,
                   link(folder, "link-to-folder"),
                   fifo,
                   file,
                   link(fifo, "link-to-fifo"),
                   "/dev/null",
                   link("/dev/null", "link-to-null"),
                   link("/dev/full", "link-to-full"),
                   socketPath,
                   link(target, "link-to-file"),
                   link(root + "/nowhere", "dangling-link"),
                   link(root + "/link-to-folder", "link-to-link-to-folder")};
    entries.regular = {file, target};
    std::sort(entries.regular.begin(), entries.regular.end());
    return entries;
}

std::vector<std::string> SortedTitles(const std::vector<NibbletWindow*>& windows)
{
    std::vector<std::string> titles;
    for (NibbletWindow* window : windows)
        titles.push_back(testsupport::TitleOf(window));
    std::sort(titles.begin(), titles.end());
    return titles;
}

// Handed over by the desktop (or chosen in the panel, which sends the same
// message): folders, pipes, devices, sockets and links to them open nothing;
// the regular file and the link to one open.
TEST_F(FaultMatrix, OnlyRegularFilesOpenWhenHandedOver)
{
    const Entries entries = MakeEntries(RealPath(dir.Path()));
    for (const std::string& path : entries.all) {
        SCOPED_TRACE(path);
        const std::string leaf = path.substr(path.rfind('/') + 1);
        const bool regular = leaf == "file.bin" || leaf == "link-to-file";
        EXPECT_EQ(HandOver({path}, regular ? 1 : 0).size(), regular ? 1u : 0u);
    }
    const std::vector<NibbletWindow*> together = HandOver(entries.all, 2);
    EXPECT_EQ(SortedTitles(together), entries.regular);
}

// Dropped on an editor window: the same, with "im entry" once per file that
// opens.
TEST_F(FaultMatrix, OnlyRegularFilesOpenWhenDropped)
{
    const Entries entries = MakeEntries(RealPath(dir.Path()));
    Editor editor(entries.regular[0]);
    const std::vector<BWindow*> before = testdriver::Windows();
    StdoutCapture capture;
    testdriver::DropFiles(editor.window, entries.all, BPoint(200, 150));
    EXPECT_WAIT(testdriver::WaitUntil([&] { return NewWindows(before).size() >= 2; }, 3000));
    testdriver::ProcessEvents(200);
    const std::string output = capture.Take();
    const std::vector<NibbletWindow*> opened = WindowsOfType<NibbletWindow>(NewWindows(before));
    EXPECT_EQ(SortedTitles(opened), entries.regular);
    EXPECT_EQ(shelltest::CountOccurrences(output, "im entry\n"), 2) << output;
}

// --- SIGTERM ---------------------------------------------------------------

// Answers question boxes while the application quits. The quit that a
// signal starts waits on the main thread, inside the delivery of the
// application's message, until every window has answered; meanwhile no other
// application message is delivered and no code of the test runs. What does
// run there are the layer's own calls for the main thread: a view that says
// it is native is moved on a helper window's thread, and its frame hook,
// called on the main thread, answers as the user's click would.
class QuestionAnswerer {
public:
    // Made after the editor windows: the quit asks the windows in the order
    // they were made, and this one, asked last, just closes.
    explicit QuestionAnswerer(std::vector<int32> buttons) : fPending(std::move(buttons))
    {
        fWindow = new HookWindow(this);
        fWindow->Show();
        fWindow->PostMessage(kPoll);
    }
    ~QuestionAnswerer()
    {
        fStop = true;
        BWindow* window = fWindow;
        if (testdriver::PostToWindow(window, B_QUIT_REQUESTED)) {
            EXPECT_WAIT(WaitGone(window));
        }
    }
    bool Done() const { return fPending.empty(); }
    const std::vector<std::string>& Questions() const { return fQuestions; }

private:
    class Hook : public BView {
    public:
        // A stand-in for a desktop widget: its frame changes run on the
        // main thread.
        explicit Hook(QuestionAnswerer* owner)
            : BView(BRect(0, 0, 1, 1), "question hook", B_FOLLOW_NONE, 0),
              fPart(std::make_shared<Part>(owner))
        {
            platform::ViewAccess::SetNative(this, fPart);
        }
        // Calls queued before the window went find no owner.
        ~Hook() override { fPart->owner = nullptr; }

    private:
        struct Part : platform::NativePart {
            explicit Part(QuestionAnswerer* owner) : owner(owner) {}
            std::function<void(platform::NativeWindow*)> MakeAttach(BView*) override
            {
                return [](platform::NativeWindow*) {};
            }
            void Detach() override {}
            void SetGeometry(const QRect&) override
            {
                // The window does not wait for these calls, so more of them
                // are queued while one waits for its question.
                if (busy)
                    return;
                busy = true;
                if (QuestionAnswerer* answerer = owner.load())
                    answerer->OnMainThread();
                busy = false;
            }
            std::atomic<QuestionAnswerer*> owner;
            bool busy = false;  // main thread
        };
        std::shared_ptr<Part> fPart;
    };

    class HookWindow : public BWindow {
    public:
        explicit HookWindow(QuestionAnswerer* owner)
            : BWindow(BRect(10, 10, 20, 20), "question hook", B_TITLED_WINDOW, 0), fOwner(owner)
        {
            fHook = new Hook(owner);
            AddChild(fHook);
        }
        void MessageReceived(BMessage* message) override
        {
            if (message->what != kPoll)
                return BWindow::MessageReceived(message);
            if (fOwner->fStop || fOwner->Done())
                return;
            fHook->MoveTo(fHook->Frame().left == 0 ? 1 : 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            PostMessage(kPoll);
        }

    private:
        QuestionAnswerer* fOwner;
        Hook* fHook;
    };

    void OnMainThread()
    {
        if (fPending.empty() || testdriver::CountAlerts() == 0)
            return;
        fQuestions.push_back(testdriver::WaitForAlert(100));
        const int32 button = fPending.front();
        fPending.erase(fPending.begin());
        EXPECT_WAIT(testdriver::AnswerAlert(button));
    }

    std::vector<int32> fPending;  // main thread; read by the helper thread
    std::vector<std::string> fQuestions;
    std::atomic<bool> fStop{false};
    HookWindow* fWindow = nullptr;
};

// The application still serves its windows after a quit that did not end
// the run: a new editor window opens, edits and closes.
void ExpectTheApplicationStillRuns(const std::string& path)
{
    std::vector<uint8> before = ReadFile(path);
    Editor editor(path);
    ASSERT_WAIT(testdriver::WaitIdle(be_app));
    testdriver::TypeText(editor.window, "7e");
    EXPECT_EQ(editor.On([&] { return editor.View()->data[0]; }), 0x7E);
    EXPECT_TRUE(CloseAnswering(editor.window, {kSaveNo}));
    EXPECT_EQ(ReadFile(path), before);
}

struct SignalCase {
    const char* name;
    bool autosave;
    std::vector<int32> answers;  // to the questions, in turn
    bool writable;                // the file can be written
    bool closes;
    uint8 expected;               // byte 0 on disk afterwards
};

// SIGTERM asks the application to quit, which asks every window: with
// AutoSave the bytes are written without a question; without it the question
// comes, and "Yes" writes while "No" drops. Bytes that cannot be written
// keep their window open (and the program with it) until the user says "No".
TEST_F(FaultMatrix, SigtermWithUnsavedBytes)
{
    const SignalCase cases[] = {
        {"AutoSave", true, {}, true, true, 0x41},
        {"question, Yes", false, {kSaveYes}, true, true, 0x41},
        {"question, No", false, {kSaveNo}, true, true, PatternByte(0)},
        // "Cancel" stops the quit at the window: it stays with its edit.
        {"question, Cancel", false, {kSaveCancel}, true, false, PatternByte(0)},
        // A failed write is told in a message box, answered with its one button.
        {"file gone, Yes", false, {kSaveYes, 0}, false, false, 0},
        {"file gone, AutoSave, then Yes", true, {0, kSaveYes, 0}, false, false, 0},
    };
    int serial = 0;
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Longer than the page, so that typing reloads nothing and asks
        // nothing before the signal.
        const std::string path = dir.WritePattern("term-" + std::to_string(++serial), 1000);
        auto* editor = new Editor(path);
        NibbletWindow* window = editor->window;
        if (c.autosave) {
            EXPECT_TRUE(editor->Choose("AutoSave"));
        }
        testdriver::TypeText(window, "41");
        ASSERT_EQ(testdriver::CountAlerts(), 0);
        ASSERT_TRUE(Changed(window));
        if (!c.writable)
            unlink(path.c_str());

        auto* answerer = new QuestionAnswerer(c.answers);
        ASSERT_EQ(kill(getpid(), SIGTERM), 0);
        if (c.closes) {
            EXPECT_TRUE(WaitGone(window, 10000));
        } else {
            EXPECT_WAIT(testdriver::WaitUntil([&] { return answerer->Done(); }, 10000));
            testdriver::ProcessEvents(300);
            ASSERT_TRUE(IsAlive(window)) << "the window closed and its edit was lost";
        }
        EXPECT_TRUE(answerer->Done()) << "a question did not come";
        const std::vector<std::string> questions = answerer->Questions();
        delete answerer;
        ASSERT_EQ(questions.size(), c.answers.size());
        for (const std::string& question : questions)
            if (question.rfind("Content of this buffer changed", 0) == 0) {
                EXPECT_NE(question.find("( \"" + path + "\""), std::string::npos) << question;
            } else {
                EXPECT_NE(question.find("\"" + path + "\" were not written"), std::string::npos)
                    << question;
            }
        testdriver::ProcessEvents(100);

        if (c.writable) {
            const std::vector<uint8> bytes = ReadFile(path);
            ASSERT_EQ(bytes.size(), 1000u);
            EXPECT_EQ(bytes[0], c.expected);
            EXPECT_EQ(bytes[1], PatternByte(1));
        } else {
            EXPECT_FALSE(Exists(path));
            EXPECT_TRUE(Changed(window));
            EXPECT_EQ(ByteInView(window, 0), 0x41);
            if (c.autosave) {
                EXPECT_TRUE(editor->Choose("AutoSave"));  // off, so that closing asks
            }
            EXPECT_TRUE(CloseAnswering(window, {kSaveNo}));
        }
        if (!IsAlive(window))
            editor->window = nullptr;
        delete editor;

        // The test's application survives its quit: nothing ran it, so
        // quitting ends no loop, and it goes on serving.
        // Large enough that typing at 0 reloads nothing.
        const std::string other = dir.WritePattern("after-" + std::to_string(serial), 1000);
        ExpectTheApplicationStillRuns(other);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    // The program's application. Its loop never turns here, so its open
    // panel never shows.
    NibbletApplication app;
    return RUN_ALL_TESTS();
}
