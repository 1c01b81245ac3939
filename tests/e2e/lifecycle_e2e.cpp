// SPDX-License-Identifier: MIT
// How the real program ends when nobody closes it: a reader of its output
// that has gone, ending signals, the X server going away; and how its save
// question takes keys and a close request. Real X input on real X servers,
// some of them the test's own so that it can kill them; bytes checked on
// disk and in recovery files.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Desktop.h"
#include "EditorGrid.h"
#include "EditorSession.h"
#include "Pointer.h"
#include "TempFile.h"

using namespace e2e;

namespace {

constexpr size_t kLargeFile = 4096;  // more than the window shows: typing asks nothing
constexpr size_t kSmallFile = 16;
// More than a file window: moving out of the first one asks.
constexpr size_t kFileWindowSize = 16384;
constexpr size_t kTwoWindows = 40000;

bool IsQuestion(const WindowInfo& window)
{
    return !window.name.empty() && window.name[0] != '/' && window.name != "Open";
}

std::vector<uint8> Pattern(size_t size)
{
    std::vector<uint8> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = testsupport::PatternByte(i);
    return bytes;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    return names;
}

// An X server of the test's own, which it can kill; DISPLAY names it while
// it lives.
class OwnDisplay {
public:
    OwnDisplay() : fOldDisplay(Getenv("DISPLAY"))
    {
        const std::string out = fFolder.Path() + "/display";
        // Without -noreset the server resets as its last client goes, and a
        // program connecting just then is turned away.
        fServer = Child::Start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0",
                                "1280x800x24", "-nolisten", "tcp"},
                               EnvironmentWith({}), out);
        if (!fServer)
            return;
        EXPECT_TRUE(WaitUntil([&] { return ReadText(out).find('\n') != std::string::npos; }, 20000))
            << "the X server gave no display number";
        const std::string number = ReadText(out);
        if (number.empty())
            return;
        fDisplay = ":" + number.substr(0, number.find('\n'));
        setenv("DISPLAY", fDisplay.c_str(), 1);
    }
    ~OwnDisplay()
    {
        Kill();
        setenv("DISPLAY", fOldDisplay.c_str(), 1);
    }
    bool Running() const { return !fDisplay.empty(); }
    void Kill()
    {
        if (fServer)
            fServer->Kill();
    }

private:
    testsupport::TempDir fFolder;
    std::string fOldDisplay;
    std::string fDisplay;
    std::unique_ptr<Child> fServer;
};

class LifecycleE2E : public EditorSession {
protected:
    std::string RecoveryFolder() const { return Home() + "/.local/state/Nibblet/recovery"; }

    // Measures the window's grid, so that a later pointer move can show that
    // every key typed before it has been handled.
    void Measure(const WindowInfo& window)
    {
        std::string why;
        fGrid = EditorGrid::Measure(window.id, FilePath(), kReactMs, &why);
        ASSERT_TRUE(fGrid) << why << State();
    }

    // The window handles its input in order: once the title reads out the
    // byte under the pointer, the keys typed before have been handled.
    void WaitHandled(const WindowInfo& window, int index)
    {
        std::string title;
        ASSERT_TRUE(PointAndWaitForTitle(window.id, fGrid->HighDigit(index),
                                         ReadoutTitle(FilePath(), index), kReactMs, &title))
            << "the title reads \"" << title << "\"" << State();
        MovePointerAway();
    }

    std::optional<int> WaitForEnd() { return Program()->WaitForExit(kReactMs * 3); }

    std::optional<EditorGrid> fGrid;
};

// The reader of the program's output has gone before the first log line:
// the line is dropped and the program goes on. A reload that cannot open its
// file writes one; another window's bytes are still saved on close.
TEST_F(LifecycleE2E, AClosedStandardOutputDropsLogLinesAndTheProgramGoesOn)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    SetStdout(ends[1]);
    const WindowInfo logging = OpenEditor("gone.bin", kSmallFile);
    close(ends[1]);
    ASSERT_FALSE(HasFailure());
    const WindowInfo other = OpenAnother("kept.bin", kLargeFile);
    ASSERT_NE(other.id, 0u);
    const std::string kept = Home() + "/kept.bin";

    // With its file gone, Set File Size shows no dialog, and the reloads
    // around it fail and say so on standard output, and once in a box.
    ASSERT_EQ(rename(FilePath().c_str(), (FilePath() + ".moved").c_str()), 0);
    KeysTo(logging, {"ctrl+s"});
    const auto isNotRead = [](const WindowInfo& each) { return each.name == "Not read"; };
    const std::optional<WindowInfo> told = WaitForWindow(Pid(), isNotRead, kReactMs);
    ASSERT_TRUE(told) << "the user was not told that the file could not be read" << State();
    ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == told->id; }, kReactMs)) << State();
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(WaitUntilGone(Pid(), told->id, kReactMs)) << State();
    EXPECT_FALSE(WaitForWindow(Pid(), isNotRead, 1000)) << "told twice" << State();
    EXPECT_FALSE(WaitUntil([&] { return ProgramEnded(); }, 1500))
        << "a log line to a closed output ended the program" << State();

    TypeTo(other, "41");
    KeysTo(other, {"ctrl+x"});
    const std::optional<WindowInfo> question = WaitForWindow(Pid(), IsQuestion, kReactMs);
    ASSERT_TRUE(question) << "closing with changed bytes asked nothing" << State();
    ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs));
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(WaitUntilGone(Pid(), other.id, kReactMs)) << State();
    std::vector<uint8> expected = Pattern(kLargeFile);
    expected[0] = 0x41;
    EXPECT_EQ(testsupport::ReadFile(kept), expected);

    KeysTo(logging, {"ctrl+x"});
    const std::optional<int> status = WaitForEnd();
    ASSERT_TRUE(status) << "the last window closed, yet the program runs on" << State();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
}

// SIGTERM and SIGHUP ask every window, as a quit does: with AutoSave marked
// the typed byte is written without a question.
TEST_F(LifecycleE2E, SigtermAndSighupWriteWhatAutoSaveCovers)
{
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        const WindowInfo window =
            OpenEditor(signal == SIGTERM ? "term.bin" : "hup.bin", kLargeFile);
        ASSERT_FALSE(HasFailure());
        Measure(window);
        ChooseAutoSave(window);
        TypeTo(window, "41");
        WaitHandled(window, 3);
        ASSERT_EQ(kill(Pid(), signal), 0);
        const std::optional<int> status = WaitForEnd();
        ASSERT_TRUE(status) << "the signal did not end the program" << State();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
        std::vector<uint8> expected = Pattern(kLargeFile);
        expected[0] = 0x41;
        EXPECT_EQ(testsupport::ReadFile(FilePath()), expected) << "AutoSave did not write";
    }
}

class DisplayLossE2E : public LifecycleE2E {
protected:
    void SetUp() override
    {
        fDisplay = std::make_unique<OwnDisplay>();
        ASSERT_TRUE(fDisplay->Running()) << "no X server of the test's own";
        LifecycleE2E::SetUp();
    }
    void TearDown() override
    {
        LifecycleE2E::TearDown();
        fDisplay.reset();
    }

    // Opens a large file, marks AutoSave when asked, types "41" over byte 0
    // and waits until the window has taken it.
    WindowInfo TypeIntoLargeFile(bool autosave)
    {
        const WindowInfo window = OpenEditor("lost.bin", kLargeFile);
        if (HasFailure())
            return window;
        Measure(window);
        if (autosave)
            ChooseAutoSave(window);
        TypeTo(window, "41");
        WaitHandled(window, 3);
        return window;
    }

    // The program ends on its own once the display has gone: not killed, and
    // not before it has dealt with its windows.
    void ExpectEndAfterLoss()
    {
        const std::optional<int> status = WaitForEnd();
        ASSERT_TRUE(status) << "the program runs on without its display" << State();
        EXPECT_TRUE(WIFEXITED(*status)) << DescribeStatus(*status) << State();
    }

    // The one recovery file: exactly the typed byte, at position 0; its path
    // on standard error with the file's name; the edited file as it was.
    void ExpectRecovered()
    {
        const std::vector<std::string> files = FilesIn(RecoveryFolder());
        ASSERT_EQ(files.size(), 1u) << "recovery files in " << RecoveryFolder() << State();
        EXPECT_EQ(testsupport::ReadFile(files[0]), std::vector<uint8>{0x41}) << files[0];
        EXPECT_NE(files[0].find(".0.recovery"), std::string::npos) << files[0];
        struct stat info;
        ASSERT_EQ(stat(files[0].c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(RecoveryFolder().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        const std::string errors = ErrorOutput();
        EXPECT_NE(errors.find(files[0]), std::string::npos) << "stderr: " << errors;
        EXPECT_NE(errors.find("\"" + FilePath() + "\""), std::string::npos) << "stderr: " << errors;
        EXPECT_EQ(testsupport::ReadFile(FilePath()), Pattern(kLargeFile))
            << "the edited file changed without a Yes";
    }

    std::unique_ptr<OwnDisplay> fDisplay;
};

TEST_F(DisplayLossE2E, WithAutoSaveTheTypedByteIsWrittenBeforeTheProgramEnds)
{
    TypeIntoLargeFile(true);
    ASSERT_FALSE(HasFailure());
    fDisplay->Kill();
    ExpectEndAfterLoss();
    std::vector<uint8> expected = Pattern(kLargeFile);
    expected[0] = 0x41;
    EXPECT_EQ(testsupport::ReadFile(FilePath()), expected) << "the typed byte is lost";
    EXPECT_TRUE(FilesIn(RecoveryFolder()).empty()) << "written, yet also kept";
}

TEST_F(DisplayLossE2E, WithoutAutoSaveTheUnsavedBytesAreKeptInARecoveryFile)
{
    TypeIntoLargeFile(false);
    ASSERT_FALSE(HasFailure());
    fDisplay->Kill();
    ExpectEndAfterLoss();
    ExpectRecovered();
}

// A signal shows the question while the display lives; when the display goes
// while it waits, nobody can answer it: the bytes go to a recovery file.
TEST_F(DisplayLossE2E, ASignalsQuestionThatTheDisplayTakesAwayKeepsTheBytes)
{
    TypeIntoLargeFile(false);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(kill(Pid(), SIGHUP), 0);
    ASSERT_TRUE(WaitForWindow(Pid(), IsQuestion, kReactMs)) << "SIGHUP asked nothing" << State();
    fDisplay->Kill();
    ExpectEndAfterLoss();
    ExpectRecovered();
}

// A signal that comes once the display has gone asks nothing either.
TEST_F(DisplayLossE2E, ASigtermAsTheDisplayGoesKeepsTheBytes)
{
    TypeIntoLargeFile(false);
    ASSERT_FALSE(HasFailure());
    fDisplay->Kill();
    kill(Pid(), SIGTERM);
    ExpectEndAfterLoss();
    ExpectRecovered();
}

class QuestionKeysE2E : public LifecycleE2E {
protected:
    // Opens a file of two file windows in character entry, switched on
    // through its Data Bytes menu, reached from the File menu with the keys,
    // and puts the mark on the last byte of the first file window with the
    // page ending there: the next typed byte moves the page out of it.
    WindowInfo OpenAtTheEndOfTheFileWindow()
    {
        const WindowInfo window = OpenEditor("keys.bin", kTwoWindows);
        if (HasFailure())
            return window;
        Measure(window);
        if (HasFailure())
            return window;
        const std::optional<Geometry> area = WindowGeometry(window.id);
        EXPECT_TRUE(area);
        if (!area)
            return window;
        EXPECT_TRUE(ClickAt({area->x + 12, area->y + fGrid->MenuBarBottom() / 2}));
        EXPECT_TRUE(PressKeys({"Right", "Right", "Right", "Return"}));
        EXPECT_TRUE(FocusWindow(window.id));
        const long page = long(fGrid->Columns()) * fGrid->Rows();
        GotoPosition(window, long(kFileWindowSize) - page);
        std::vector<std::string> keys(size_t(fGrid->Rows() - 1), "Down");
        keys.insert(keys.end(), size_t(fGrid->Columns() - 1), "Right");
        KeysTo(window, keys);
        return window;
    }
};

// Typing on when the question comes: the blank and the letters answer
// nothing, nor does a Return typed among them. Return, pressed on purpose
// once the typing has stopped, answers.
class TypedIntoQuestion : public QuestionKeysE2E,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(TypedIntoQuestion, AnswersNothingAndReturnOnPurposeDoes)
{
    const WindowInfo window = OpenAtTheEndOfTheFileWindow();
    ASSERT_FALSE(HasFailure());
    // Eight keys a second; the question comes after the first.
    ASSERT_TRUE(FocusWindow(window.id));
    RunTool({"xdotool", "type", "--delay", "125", GetParam()});
    const std::optional<WindowInfo> question = WaitForWindow(Pid(), IsQuestion, kReactMs);
    ASSERT_TRUE(question) << "the typed h asked nothing (character mode?)" << State();
    EXPECT_FALSE(WaitUntilGone(Pid(), question->id, 1500))
        << "the typing answered the question" << State();
    EXPECT_EQ(testsupport::ReadFile(FilePath()), Pattern(kTwoWindows))
        << "the typing wrote the file";

    ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs));
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(WaitUntilGone(Pid(), question->id, kReactMs)) << "Return did not answer"
                                                               << State();
    const size_t last = kFileWindowSize - 1;
    ASSERT_TRUE(WaitUntil([&] { return testsupport::ReadFile(FilePath())[last] == 'h'; },
                          kReactMs))
        << "Yes did not write the typed h";
    // Keys that reached the window before the box are the window's again
    // after the answer; none is in the file.
    std::vector<uint8> expected = Pattern(kTwoWindows);
    expected[last] = 'h';
    EXPECT_EQ(testsupport::ReadFile(FilePath()), expected)
        << "bytes typed into the question reached the file";
}

INSTANTIATE_TEST_SUITE_P(Typing, TypedIntoQuestion, ::testing::Values("hi there", "hi\nthere"));

// The close box, clicked while the question is shown, closes the window
// once the question has been answered.
TEST_F(QuestionKeysE2E, TheCloseBoxDuringTheQuestionClosesTheWindowAfterTheAnswer)
{
    const WindowInfo window = OpenEditor("close.bin", kTwoWindows);
    ASSERT_FALSE(HasFailure());
    TypeTo(window, "41");
    // Far into the file: the page leaves the file window, and that asks.
    GotoPosition(window, long(kTwoWindows) - 100);
    const std::optional<WindowInfo> question = WaitForWindow(Pid(), IsQuestion, kReactMs);
    ASSERT_TRUE(question) << "leaving the changed file window asked nothing" << State();
    ASSERT_TRUE(RequestClose(window.id));
    EXPECT_FALSE(WaitUntilGone(Pid(), window.id, 1000)) << "closed before the answer" << State();

    // Without a window manager the editor takes the focus back as the
    // dialog ends; the user clicks into the question.
    ASSERT_TRUE(FocusWindow(question->id));
    ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs));
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(WaitUntilGone(Pid(), question->id, kReactMs)) << State();
    EXPECT_TRUE(WaitUntilGone(Pid(), window.id, kReactMs))
        << "the close request made during the question was dropped" << State();
    const std::optional<int> status = WaitForEnd();
    ASSERT_TRUE(status) << "the last window went, yet the program runs on" << State();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    std::vector<uint8> expected = Pattern(kTwoWindows);
    expected[0] = 0x41;
    EXPECT_EQ(testsupport::ReadFile(FilePath()), expected);
}

}  // namespace
