// SPDX-License-Identifier: MIT
// The real program on a real X server, driven with real X input (XTest
// through xdotool): the open panel at start, files chosen in it, cascaded
// windows, the save question on closing, AutoSave, quitting, the Open
// command, the desktop's document hand-over through open-with, and the Info
// commands reaching the desktop's opener.
//
// Files dropped from a file manager cannot be made with xdotool (a drop needs
// a drag source speaking XDND); names_e2e makes such drops with an XDND
// source of its own, and the headless tests cover the rest of drops.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Program.h"
#include "Desktop.h"
#include "Pointer.h"
#include "TempFile.h"

using namespace e2e;

namespace {

constexpr const char* kBanner = "Nibblet V1.2 (-? for help)\n";
constexpr int kFileSize = 4096;  // larger than a page: typing asks nothing yet
// The "File" title at the left of the menu bar, and AutoSave, its fourth
// entry (Open, Set File Size, Goto File Pos, AutoSave).
constexpr ScreenPoint kFileMenuTitle = {15, 10};
constexpr int kAutoSaveEntry = 4;

std::string DirectoryOf(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1);
}

bool IsEditorWindow(const WindowInfo& window)
{
    return !window.name.empty() && window.name[0] == '/';
}

// The save question: a window of the program that is neither an editor
// window nor the open panel.
bool IsQuestion(const WindowInfo& window)
{
    return !IsEditorWindow(window) && window.name != kPanelTitle;
}

std::vector<std::string> SplitNul(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\0') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

class AppE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FindProgram(&fBinary, &fOpenWith));

        // The user's home holds the test files alone: the panel starts
        // there, and choosing all of its entries chooses exactly them.
        fHome = fRoot.Path() + "/home";
        const std::string runtime = fRoot.Path() + "/run";
        const std::string bin = fRoot.Path() + "/bin";
        ASSERT_EQ(mkdir(fHome.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        fOpenerLog = fRoot.Path() + "/xdg-open.log";
        // The desktop's opener, recording each call and its arguments.
        ASSERT_TRUE(WriteExecutable(bin + "/xdg-open",
                                    "#!/bin/sh\n"
                                    "{ printf 'call\\0'; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
                                    "done; } >> \"$NIBBLET_TEST_OPENER_LOG\"\n"));

        std::string path = bin;
        if (!Getenv("NIBBLET_LAUNCHERS").empty())
            path += ":" + Getenv("NIBBLET_LAUNCHERS");
        path += ":" + Getenv("PATH");
        // A runtime folder of the test's own, as every session has; the
        // session bus comes from run-under-xvfb.sh.
        auto changes = SessionFolders(fHome, runtime, fRoot.Path() + "/");
        changes["PATH"] = path;
        changes["NIBBLET_TEST_OPENER_LOG"] = fOpenerLog;
        fEnvironment = EnvironmentWith(changes);
        MovePointerAway();
    }

    void TearDown() override
    {
        fProgram.reset();
        for (pid_t pid : fAdopted)
            KillAdopted(pid);
        // Whatever else of the program shows a window on this test's own
        // display was started by this test.
        for (WindowId window : AllVisibleWindows()) {
            std::optional<pid_t> pid = WindowPid(window);
            if (pid && *pid != getpid() && IsProgram(*pid))
                KillAdopted(*pid);
        }
    }

    bool IsProgram(pid_t pid) const
    {
        char target[4096] = {};
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        char* resolved = realpath(fBinary.c_str(), nullptr);
        const bool same = n > 0 && resolved && std::string(target, size_t(n)) == resolved;
        free(resolved);
        return same;
    }

    // The processes of the program that show a window now, one entry per window.
    std::vector<pid_t> ProgramsShowingWindows() const
    {
        std::vector<pid_t> found;
        for (WindowId id : AllVisibleWindows()) {
            std::optional<pid_t> pid = WindowPid(id);
            if (pid && IsProgram(*pid))
                found.push_back(*pid);
        }
        return found;
    }

    std::string WriteTestFile(const std::string& name)
    {
        return fRoot.WritePattern("home/" + name, kFileSize);
    }

    void StartProgram()
    {
        fProgram = StartWindowedProgram(fBinary, fEnvironment, fRoot.Path() + "/stdout.txt",
                                        fRoot.Path() + "/stderr.txt", kStartMs);
        ASSERT_TRUE(fProgram) << "cannot start " << fBinary;
    }

    pid_t Pid() const { return fProgram ? fProgram->Pid() : 0; }
    std::string Output() const { return ReadText(fRoot.Path() + "/stdout.txt"); }

    // What a failure message needs to explain itself.
    std::string State(pid_t pid = 0) const
    {
        std::string text = "\n" + DescribeWindows(pid ? pid : Pid());
        if (!pid && fProgram) {
            std::optional<int> status = fProgram->WaitForExit(0);
            text += status ? "\nthe program " + DescribeStatus(*status) : "\nthe program runs";
        }
        std::string errors = ReadText(fRoot.Path() + "/stderr.txt");
        if (errors.size() > 3000)
            errors = "..." + errors.substr(errors.size() - 3000);
        if (!errors.empty())
            text += "\nprogram's stderr:\n" + errors;
        return text;
    }

    // The program shows its open panel and gives it the keyboard focus.
    WindowInfo WaitForPanel(pid_t pid, int timeoutMs = kStartMs)
    {
        std::optional<WindowInfo> panel = WaitForWindowNamed(pid, kPanelTitle, timeoutMs);
        EXPECT_TRUE(panel) << "no open panel appeared" << State(pid);
        if (!panel)
            return WindowInfo{};
        EXPECT_TRUE(WaitUntil([&] { return FocusedWindow() == panel->id; }, kReactMs))
            << "the open panel did not get the keyboard focus" << State(pid);
        return *panel;
    }

    // Starts the program and chooses the one file of the home folder in the
    // panel it shows first; its editor window, or one with id 0.
    WindowInfo StartAndChooseTheOnlyFile(const std::string& file)
    {
        StartProgram();
        const WindowInfo panel = WaitForPanel(Pid());
        if (panel.id == 0)
            return WindowInfo{};
        ChooseAllInPanel(Pid(), panel, 1);
        return WaitForEditor(Pid(), file);
    }

    // Chooses every entry of the home folder in the panel with the keyboard:
    // Alt+N to the name field, back to the list, select all, confirm. The
    // list fills in the background, so the keys are given again while the
    // panel stays up.
    void ChooseAllInPanel(pid_t pid, const WindowInfo& panel, size_t expectedWindows)
    {
        bool chosen = false;
        for (int attempt = 0; attempt < 3 && !chosen; attempt++) {
            if (!WaitUntilGone(pid, panel.id, 300)) {
                PressKeys({"alt+n", "shift+Tab", "ctrl+a", "Return"});
            }
            chosen = WaitUntil(
                [&] {
                    size_t editors = 0;
                    for (const WindowInfo& window : VisibleWindows(pid))
                        editors += IsEditorWindow(window);
                    return editors >= expectedWindows;
                },
                3000);
        }
        EXPECT_TRUE(chosen) << "choosing all files in the panel did not open " << expectedWindows
                            << " windows" << State(pid);
    }

    WindowInfo WaitForEditor(pid_t pid, const std::string& path)
    {
        std::optional<WindowInfo> window = WaitForWindowNamed(pid, path, kReactMs);
        EXPECT_TRUE(window) << "no window titled " << path << State(pid);
        return window.value_or(WindowInfo{});
    }

    void ExpectContentArea(const WindowInfo& window, Geometry expected)
    {
        std::optional<Geometry> geometry = WindowGeometry(window.id);
        ASSERT_TRUE(geometry) << "no geometry for " << window.name;
        EXPECT_EQ(*geometry, expected) << window.name << " has its content area at "
                                       << Describe(*geometry) << ", not " << Describe(expected);
    }

    // Keys for one window, with the focus given first, as a click would.
    void KeysTo(const WindowInfo& window, const std::vector<std::string>& keys)
    {
        ASSERT_TRUE(FocusWindow(window.id)) << "cannot focus " << window.name << State();
        ASSERT_TRUE(PressKeys(keys));
    }

    void TypeTo(const WindowInfo& window, const std::string& text)
    {
        ASSERT_TRUE(FocusWindow(window.id)) << "cannot focus " << window.name << State();
        ASSERT_TRUE(TypeText(text));
    }

    // Closes the window with the Quit shortcut and answers the save question
    // with the key ("Return" and "y": Yes, the default; "n": No).
    void QuitAndAnswer(const WindowInfo& window, const std::string& answerKey)
    {
        KeysTo(window, {"ctrl+x"});
        std::optional<WindowInfo> question = WaitForWindow(Pid(), IsQuestion, kReactMs);
        ASSERT_TRUE(question) << "closing " << window.name << " with changed bytes asked nothing"
                              << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs))
            << "the save question did not get the keyboard focus" << State();
        ASSERT_TRUE(PressKeys({answerKey}));
        EXPECT_TRUE(WaitUntilGone(Pid(), question->id, kReactMs))
            << answerKey << " did not answer the question" << State();
        EXPECT_TRUE(WaitUntilGone(Pid(), window.id, kReactMs))
            << window.name << " stayed open after the answer" << State();
    }

    std::optional<int> WaitForEnd(int timeoutMs = kReactMs)
    {
        return fProgram->WaitForExit(timeoutMs);
    }

    std::vector<std::vector<std::string>> OpenerCalls() const
    {
        std::vector<std::vector<std::string>> calls;
        for (const std::string& part : SplitNul(ReadText(fOpenerLog))) {
            if (part == "call")
                calls.emplace_back();
            else if (!calls.empty())
                calls.back().push_back(part);
        }
        return calls;
    }

    ToolResult OpenWith(const std::vector<std::string>& files)
    {
        std::vector<std::string> argv = {fOpenWith, fBinary, kSignature};
        argv.insert(argv.end(), files.begin(), files.end());
        return RunTool(argv, kStartMs, &fEnvironment);
    }

    testsupport::TempDir fRoot;
    std::string fHome;
    std::string fBinary;
    std::string fOpenWith;
    std::string fOpenerLog;
    std::vector<std::string> fEnvironment;
    std::unique_ptr<Child> fProgram;
    std::vector<pid_t> fAdopted;  // programs that open-with started
};

TEST_F(AppE2E, StartShowsTheOpenPanelAndDismissingItEndsTheProgramWithStatusZero)
{
    WriteTestFile("some.bin");
    StartProgram();
    const WindowInfo panel = WaitForPanel(Pid());
    ASSERT_NE(panel.id, 0u);
    EXPECT_EQ(Output().rfind(kBanner, 0), 0u) << "stdout: " << Output();

    ASSERT_TRUE(PressKeys({"Escape"}));
    const std::optional<int> status = WaitForEnd();
    ASSERT_TRUE(status) << "the program kept running after the panel was dismissed" << State();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status)
                                                                  << State();
}

TEST_F(AppE2E, ThreeChosenFilesOpenThreeCascadedWindowsTheLastReferenceFirst)
{
    const std::string a = WriteTestFile("a.bin");
    const std::string b = WriteTestFile("b.bin");
    const std::string c = WriteTestFile("c.bin");
    StartProgram();
    const WindowInfo panel = WaitForPanel(Pid());
    ASSERT_NE(panel.id, 0u);
    ChooseAllInPanel(Pid(), panel, 3);

    // The panel lists a, b, c; the last reference opens first, at the first
    // place. Without a window manager the content area is where the frame
    // says: (75, 75, 598, 367) is 524 x 293 pixels at (75, 75).
    ExpectContentArea(WaitForEditor(Pid(), c), {75, 75, 524, 293});
    ExpectContentArea(WaitForEditor(Pid(), b), {100, 100, 524, 293});
    ExpectContentArea(WaitForEditor(Pid(), a), {125, 125, 524, 293});
    EXPECT_TRUE(WaitUntilGone(Pid(), panel.id, kReactMs)) << "the panel stayed up" << State();
    EXPECT_FALSE(fProgram->HasEnded());
}

TEST_F(AppE2E, ClosingAsksAboutChangedBytesAndAutoSaveWritesWithoutAsking)
{
    const std::string a = WriteTestFile("a.bin");
    const std::string b = WriteTestFile("b.bin");
    const std::string c = WriteTestFile("c.bin");
    const std::vector<uint8> original = testsupport::ReadFile(a);
    StartProgram();
    const WindowInfo panel = WaitForPanel(Pid());
    ASSERT_NE(panel.id, 0u);
    ChooseAllInPanel(Pid(), panel, 3);
    const WindowInfo windowA = WaitForEditor(Pid(), a);
    const WindowInfo windowB = WaitForEditor(Pid(), b);
    const WindowInfo windowC = WaitForEditor(Pid(), c);
    ASSERT_FALSE(HasFailure());

    // "4", "1" overwrite the byte at the mark, position 0, with 0x41.
    // Yes, the default button, answers Return: the byte is on disk.
    TypeTo(windowC, "41");
    QuitAndAnswer(windowC, "Return");
    std::vector<uint8> expected = original;
    expected[0] = 0x41;
    EXPECT_EQ(testsupport::ReadFile(c), expected) << "Yes did not write the byte";

    // Escape is Cancel: the window stays with its change, and nothing is
    // written.
    TypeTo(windowB, "41");
    KeysTo(windowB, {"ctrl+x"});
    {
        std::optional<WindowInfo> question = WaitForWindow(Pid(), IsQuestion, kReactMs);
        ASSERT_TRUE(question) << "closing with changed bytes asked nothing" << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs))
            << "the save question did not get the keyboard focus" << State();
        // A pause: keys typed a moment ago count as typing, which no key
        // answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(PressKeys({"Escape"}));
        EXPECT_TRUE(WaitUntilGone(Pid(), question->id, kReactMs))
            << "Escape did not answer the question" << State();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(WaitForWindowNamed(Pid(), b, 1000)) << "Cancel closed the window" << State();
    EXPECT_EQ(testsupport::ReadFile(b), original) << "Cancel changed the file";

    // N answers No: the file stays as it was.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    QuitAndAnswer(windowB, "n");
    EXPECT_EQ(testsupport::ReadFile(b), original) << "No changed the file";

    // Quit in one of two windows left the other open, the program running.
    EXPECT_FALSE(fProgram->HasEnded()) << State();
    EXPECT_TRUE(WaitForWindowNamed(Pid(), a, 1000)) << State();

    // File > AutoSave, chosen with the mouse and the menu's keys (it has no
    // shortcut): with it marked, closing writes at once. The last window
    // closing ends the program.
    ASSERT_TRUE(FocusWindow(windowA.id)) << State();
    ASSERT_TRUE(ChooseFromMenu(Pid(), windowA.id, kFileMenuTitle, kAutoSaveEntry, kReactMs))
        << "File > AutoSave could not be chosen" << State();
    TypeTo(windowA, "41");
    KeysTo(windowA, {"ctrl+x"});
    bool asked = false;
    const bool closed = WaitUntil(
        [&] {
            const std::vector<WindowInfo> windows = VisibleWindows(Pid());
            asked = asked || std::any_of(windows.begin(), windows.end(), IsQuestion);
            return fProgram->HasEnded();
        },
        kReactMs);
    EXPECT_FALSE(asked) << "AutoSave marked, yet closing asked";
    ASSERT_TRUE(closed) << "the last window closed, yet the program runs on" << State();
    const std::optional<int> status = WaitForEnd(0);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status)
                                                                  << State();
    EXPECT_EQ(testsupport::ReadFile(a), expected) << "AutoSave did not write the byte";
}

TEST_F(AppE2E, OpenThenDismissingThePanelKeepsTheProgramRunning)
{
    const std::string only = WriteTestFile("only.bin");
    const WindowInfo window = StartAndChooseTheOnlyFile(only);
    ASSERT_NE(window.id, 0u);
    ExpectContentArea(window, {75, 75, 524, 293});

    KeysTo(window, {"ctrl+o"});
    const WindowInfo again = WaitForPanel(Pid(), kReactMs);
    ASSERT_NE(again.id, 0u) << "Open did not show the panel again";
    ASSERT_TRUE(PressKeys({"Escape"}));
    EXPECT_TRUE(WaitUntilGone(Pid(), again.id, kReactMs)) << "Escape left the panel up" << State();
    // The program has no reason to end now; a second is plenty for it to
    // show a wrong one.
    EXPECT_FALSE(WaitForEnd(1000)) << "dismissing the panel after a file was opened ended it";
    EXPECT_TRUE(WaitForWindowNamed(Pid(), only, 1000)) << State();

    // Unchanged bytes: closing asks nothing, and the last window ends it.
    KeysTo(window, {"ctrl+x"});
    const std::optional<int> status = WaitForEnd();
    ASSERT_TRUE(status) << "the program runs on after its last window closed" << State();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
}

TEST_F(AppE2E, OpenWithHandsFilesToTheRunningProgram)
{
    // Names a shell would take apart, to show that none is involved.
    const std::string odd = WriteTestFile("odd name 'single' \"double\" $(touch x) `y`.bin");
    const std::string first = WriteTestFile("first.bin");
    const std::string second = WriteTestFile("second.bin");
    StartProgram();
    ASSERT_NE(WaitForPanel(Pid()).id, 0u);

    const ToolResult one = OpenWith({odd});
    ASSERT_EQ(one.exitCode, 0) << "open-with: " << one.err << State();
    ExpectContentArea(WaitForEditor(Pid(), odd), {75, 75, 524, 293});

    // Several files in one hand-over: the last first, as from the panel.
    const ToolResult two = OpenWith({first, second});
    ASSERT_EQ(two.exitCode, 0) << "open-with: " << two.err << State();
    ExpectContentArea(WaitForEditor(Pid(), second), {100, 100, 524, 293});
    ExpectContentArea(WaitForEditor(Pid(), first), {125, 125, 524, 293});

    // All of it in the one program: no second one was started.
    for (WindowId window : AllVisibleWindows()) {
        std::optional<pid_t> pid = WindowPid(window);
        if (pid && IsProgram(*pid)) {
            EXPECT_EQ(*pid, Pid()) << "a second program shows a window";
        }
    }
    EXPECT_EQ(Output().find("im entry"), std::string::npos) << "a hand-over is no drop";
}

TEST_F(AppE2E, OpenWithStartsTheProgramWhenNoneRuns)
{
    const std::string file = WriteTestFile("started for me.bin");
    const ToolResult result = OpenWith({file});
    ASSERT_EQ(result.exitCode, 0) << "open-with: " << result.err;

    // open-with started it detached; as the subreaper the test adopted it.
    std::optional<WindowInfo> window;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (pid_t pid : ProgramsShowingWindows()) {
                if (std::find(fAdopted.begin(), fAdopted.end(), pid) == fAdopted.end())
                    fAdopted.push_back(pid);
                window = WaitForWindowNamed(pid, file, 0);
                if (window)
                    return true;
            }
            return false;
        },
        kStartMs))
        << "no program showed " << file;
    ASSERT_EQ(fAdopted.size(), 1u) << "open-with started more than one program";
    const pid_t started = fAdopted[0];
    ExpectContentArea(*window, {75, 75, 524, 293});

    // Docks match the window to the desktop entry by its class.
    const std::string source = __FILE__;
    const std::string entry = ReadText(source.substr(0, source.rfind("/tests/")) +
                                       "/shell/desktop/QZ.Nibblet.desktop.in");
    const size_t key = entry.find("\nStartupWMClass=");
    ASSERT_NE(key, std::string::npos) << "the desktop entry has no StartupWMClass";
    const size_t value = key + std::string("\nStartupWMClass=").size();
    const std::string expectedClass = entry.substr(value, entry.find('\n', value) - value);
    const std::optional<WindowClassNames> names = WindowClass(window->id);
    ASSERT_TRUE(names) << "the window has no WM_CLASS";
    EXPECT_EQ(names->name, expectedClass);
    EXPECT_EQ(names->instance, "Nibblet");

    // It started with the file handed over, not given as an argument, and
    // shows no open panel over the file's window, which has the keyboard.
    EXPECT_TRUE(WaitUntil([&] { return FocusedWindow() == window->id; }, kReactMs))
        << "the file's window has no focus" << State(started);
    // Time enough for a panel that would come.
    EXPECT_FALSE(WaitForWindowNamed(started, kPanelTitle, 1000))
        << "the panel came over the handed-over file" << State(started);
    const std::string cmdline = ReadText("/proc/" + std::to_string(started) + "/cmdline");
    EXPECT_EQ(cmdline, fBinary + std::string(1, '\0')) << "the program got arguments";

    // A second hand-over reaches the same program.
    const std::string more = WriteTestFile("more.bin");
    const ToolResult again = OpenWith({more});
    ASSERT_EQ(again.exitCode, 0) << "open-with: " << again.err;
    ExpectContentArea(WaitForEditor(started, more), {100, 100, 524, 293});

    // The last window closing ends it with status 0.
    KeysTo(*window, {"ctrl+x"});
    KeysTo(WaitForEditor(started, more), {"ctrl+x"});
    const std::optional<int> status = WaitForAdopted(started, kReactMs);
    ASSERT_TRUE(status) << "the started program did not end" << State(started);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
}

// SIGTERM asks every window, as a quit does: with nothing changed the program
// ends at once with status 0. Windows that go while the application waits
// for them still need the main thread; a few starts make the race likely.
TEST_F(AppE2E, OneSigtermEndsTheProgramWithItsWindowsOpen)
{
    for (int round = 0; round < 4; round++) {
        const std::string file = WriteTestFile("term " + std::to_string(round) + ".bin");
        const size_t before = fAdopted.size();
        const ToolResult result = OpenWith({file});
        ASSERT_EQ(result.exitCode, 0) << "open-with: " << result.err;
        pid_t started = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (WindowId id : AllVisibleWindows()) {
                    std::optional<pid_t> pid = WindowPid(id);
                    if (!pid || !IsProgram(*pid))
                        continue;
                    if (std::find(fAdopted.begin(), fAdopted.end(), *pid) == fAdopted.end())
                        fAdopted.push_back(*pid);
                    if (WaitForWindowNamed(*pid, file, 0)) {
                        started = *pid;
                        return true;
                    }
                }
                return false;
            },
            kStartMs))
            << "no program showed " << file;
        ASSERT_EQ(fAdopted.size(), before + 1) << "round " << round;
        ASSERT_EQ(kill(started, SIGTERM), 0);
        const std::optional<int> status = WaitForAdopted(started, kReactMs);
        ASSERT_TRUE(status) << "round " << round << ": one SIGTERM did not end the program"
                            << State(started);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    }
}

TEST_F(AppE2E, OpenWithoutFilesStartsTheProgramAsTheMenuWould)
{
    WriteTestFile("unused.bin");
    const ToolResult result = OpenWith({});
    ASSERT_EQ(result.exitCode, 0) << "open-with: " << result.err;
    std::optional<pid_t> started;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<pid_t> programs = ProgramsShowingWindows();
            if (!programs.empty())
                started = programs.front();
            return started.has_value();
        },
        kStartMs))
        << "open-with without files started no program";
    fAdopted.push_back(*started);
    const WindowInfo panel = WaitForPanel(*started);
    ASSERT_NE(panel.id, 0u);
    ASSERT_TRUE(PressKeys({"Escape"}));
    const std::optional<int> status = WaitForAdopted(*started, kReactMs);
    ASSERT_TRUE(status) << "dismissing its panel did not end it" << State(*started);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
}

TEST_F(AppE2E, InfoCommandsHandTheReadmeAndTheHomePageToTheDesktopsOpener)
{
    const std::string file = WriteTestFile("info.bin");
    const WindowInfo window = StartAndChooseTheOnlyFile(file);
    ASSERT_NE(window.id, 0u);

    KeysTo(window, {"ctrl+r"});
    ASSERT_TRUE(WaitUntil([&] { return OpenerCalls().size() >= 1; }, kReactMs))
        << "readme.txt reached no opener" << State();
    KeysTo(window, {"ctrl+p"});
    ASSERT_TRUE(WaitUntil([&] { return OpenerCalls().size() >= 2; }, kReactMs))
        << "the home page reached no opener" << State();

    // Each as one argument; the two launches may finish in either order.
    const std::vector<std::vector<std::string>> calls = OpenerCalls();
    EXPECT_EQ(calls.size(), 2u);
    const std::vector<std::string> readme = {DirectoryOf(fBinary) + "readme.txt"};
    EXPECT_NE(std::find(calls.begin(), calls.end(), readme), calls.end())
        << "the opener was not given " << readme[0] << " alone";
    // Without a home page of the build's own, the guide.
    const std::string homepage = Getenv("NIBBLET_HOMEPAGE");
    const std::vector<std::string> page = {homepage.empty() ? readme[0] : homepage};
    EXPECT_EQ(std::count(calls.begin(), calls.end(), page), homepage.empty() ? 2 : 1)
        << "the opener was not given " << page[0] << " alone";
}

}  // namespace
