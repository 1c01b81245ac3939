// SPDX-License-Identifier: MIT
#include "EditorSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "EditorGrid.h"
#include "Pointer.h"

namespace e2e {

namespace {

// Drives the real program through its windows, as a user and a desktop would. SetUp makes the
// folders and the environment that program starts and hand-overs share; OpenEditorOn starts the
// program, waits for its panel and hands it the file; TearDown ends what is left on the display.
// Windows are told apart by title: one that begins with '/' is an editor window, any other is the
// panel or a box. Keys go to whichever window has the focus, so the helpers settle the focus
// before they type.
bool IsEditorWindow(const WindowInfo& window)
{
    return !window.name.empty() && window.name[0] == '/';
}

}  // namespace

void EditorSession::SetUp()
{
    // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs, so it
    // has to cope with a fixture that is only partly set up.
    ASSERT_TRUE(FindProgram(&fBinary, &fOpenWith));

    fHome = fRoot.Path() + "/home";
    const std::string runtime = fRoot.Path() + "/run";
    ASSERT_EQ(mkdir(fHome.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    std::string path = Getenv("PATH");
    // Put in front, so that its programs are found before others of the same name.
    if (!Getenv("NIBBLET_LAUNCHERS").empty())
        path = Getenv("NIBBLET_LAUNCHERS") + ":" + path;
    // A runtime folder of the test's own, as every session has; the session
    // bus comes from run-under-xvfb.sh.
    auto changes = SessionFolders(fHome, runtime, fRoot.Path() + "/");
    changes["PATH"] = path;
    // This assignment replaces the whole list, so AddEnvironment has an effect only after SetUp,
    // from the test body on.
    fEnvironment = EnvironmentWith(changes);
    // A pointer over an editor window would change its title.
    MovePointerAway();
}

void EditorSession::TearDown()
{
    fProgram.reset();
    // A program that the hand-over started instead of reaching ours shows a
    // window on this test's own display: it is this test's to end.
    for (WindowId window : AllVisibleWindows()) {
        // Other programs may have windows on this display. Only processes running the tested
        // binary are ended, and never the test itself.
        std::optional<pid_t> pid = WindowPid(window);
        if (pid && *pid != getpid() && IsProgram(*pid))
            KillAdopted(*pid);
    }
}

bool EditorSession::IsProgram(pid_t pid) const
{
    char target[4096] = {};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating zero, so n gives the length. It is -1 when the process is
    // gone, and the answer is then false.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // The kernel reports the real path of the executable, while fBinary may contain symbolic
    // links, so it is resolved before comparing. realpath allocates the result, which is why it is
    // freed below; free accepts null.
    char* resolved = realpath(fBinary.c_str(), nullptr);
    const bool same = n > 0 && resolved && std::string(target, size_t(n)) == resolved;
    free(resolved);
    return same;
}

WindowInfo EditorSession::OpenEditor(const std::string& name, size_t size)
{
    return OpenEditorOn(fRoot.WritePattern("home/" + name, size));
}

std::optional<WindowInfo> EditorSession::HandOver(const std::string& path,
                                                  const std::vector<WindowId>& known)
{
    const ToolResult handed =
        RunTool({fOpenWith, fBinary, kSignature, path}, kStartMs, &fEnvironment);
    EXPECT_EQ(handed.exitCode, 0) << "open-with: " << handed.err << State();
    return WaitForWindow(
        Pid(),
        [&](const WindowInfo& each) {
            // Handing over the same path again gives a window with the same title, so only its id
            // tells the new window from those already open.
            return each.name == path
                   && std::find(known.begin(), known.end(), each.id) == known.end();
        },
        kReactMs);
}

std::string EditorSession::ProgramOutput() const
{
    return ReadText(fRoot.Path() + "/stdout.txt");
}

WindowInfo EditorSession::OpenEditorOn(const std::string& path)
{
    // Set before anything can fail. FilePath and PointAt refer to this file from here on;
    // OpenAnother does not change it.
    fFile = path;
    fProgram = StartWindowedProgram(fBinary, fEnvironment, fRoot.Path() + "/stdout.txt",
                                    fRoot.Path() + "/stderr.txt", kStartMs, fStdoutFd);
    // GoogleTest's ASSERT macros need a function that returns void. Here EXPECT records the
    // failure and an empty WindowInfo is returned by hand.
    EXPECT_TRUE(fProgram) << "cannot start " << fBinary;
    if (!fProgram)
        return {};

    // The program listens for hand-overs once its panel is up.
    const std::optional<WindowInfo> panel = WaitForWindowNamed(Pid(), kPanelTitle, kStartMs);
    EXPECT_TRUE(panel) << "no open panel appeared" << State();
    if (!panel)
        return {};
    const ToolResult handed =
        RunTool({fOpenWith, fBinary, kSignature, fFile}, kStartMs, &fEnvironment);
    EXPECT_EQ(handed.exitCode, 0) << "open-with: " << handed.err << State();
    // Taken by title and not as the next new window, since the panel is still up beside it.
    const std::optional<WindowInfo> editor = WaitForWindowNamed(Pid(), fFile, kReactMs);
    EXPECT_TRUE(editor) << "no window titled " << fFile << State();
    if (!editor)
        return {};

    // The panel could lie over the window or a dialog; with a file open,
    // dismissing it keeps the program running.
    KeysTo(*panel, {"Escape"});
    // The focus goes to the editor only after the panel has gone, as the last step, so that the
    // caller can type at once.
    EXPECT_TRUE(WaitUntilGone(Pid(), panel->id, kReactMs)) << "Escape left the panel up"
                                                            << State();
    EXPECT_TRUE(FocusWindow(editor->id)) << "cannot focus " << fFile << State();
    return *editor;
}

WindowInfo EditorSession::OpenAnother(const std::string& name, size_t size)
{
    const std::string file = fRoot.WritePattern("home/" + name, size);
    // The program must already be running and past its panel, which OpenEditor or OpenEditorOn
    // sees to. Unlike those, this leaves the new window's focus unchecked.
    const ToolResult handed =
        RunTool({fOpenWith, fBinary, kSignature, file}, kStartMs, &fEnvironment);
    EXPECT_EQ(handed.exitCode, 0) << "open-with: " << handed.err << State();
    const std::optional<WindowInfo> editor = WaitForWindowNamed(Pid(), file, kReactMs);
    EXPECT_TRUE(editor) << "no window titled " << file << State();
    return editor.value_or(WindowInfo{});
}

std::string EditorSession::ErrorOutput() const
{
    return ReadText(fRoot.Path() + "/stderr.txt");
}

std::string EditorSession::State() const
{
    // Meant for the end of a failed assertion's message. GoogleTest evaluates what is streamed
    // into an assertion only when it fails, so a passing test does not pay for this.
    std::string text = "\n" + DescribeWindows(Pid());
    if (fProgram) {
        std::optional<int> status = fProgram->WaitForExit(0);
        text += status ? "\nthe program " + DescribeStatus(*status) : "\nthe program runs";
    }
    std::string errors = ReadText(fRoot.Path() + "/stderr.txt");
    // The end of the log is kept, where the latest messages are: of 5000 bytes the first 2000 are
    // dropped.
    if (errors.size() > 3000)
        errors = "..." + errors.substr(errors.size() - 3000);
    if (!errors.empty())
        text += "\nprogram's stderr:\n" + errors;
    return text;
}

void EditorSession::KeysTo(const WindowInfo& window, const std::vector<std::string>& keys)
{
    // A failed ASSERT leaves this helper but not its caller. A caller that goes on runs into its
    // own next check.
    ASSERT_TRUE(FocusWindow(window.id)) << "cannot focus " << window.name << State();
    ASSERT_TRUE(PressKeys(keys));
}

void EditorSession::TypeTo(const WindowInfo& window, const std::string& text)
{
    ASSERT_TRUE(FocusWindow(window.id)) << "cannot focus " << window.name << State();
    ASSERT_TRUE(TypeText(text));
}

void EditorSession::ChooseAutoSave(const WindowInfo& window)
{
    // The File menu's title, and AutoSave as its fourth entry.
    constexpr ScreenPoint kFileMenuTitle = {15, 10};
    // Depends on the order of the File menu: an entry added before AutoSave shifts this number.
    constexpr int kAutoSaveEntry = 4;
    ASSERT_TRUE(FocusWindow(window.id)) << "cannot focus " << window.name << State();
    ASSERT_TRUE(ChooseFromMenu(Pid(), window.id, kFileMenuTitle, kAutoSaveEntry, kReactMs))
        << "File > AutoSave could not be chosen" << State();
}

void EditorSession::PointAt(const WindowInfo& window, ScreenPoint point, long position)
{
    std::string title;
    // Expects the path of the file opened first, so this does not fit a window from OpenAnother.
    // The title seen last goes into the message.
    ASSERT_TRUE(PointAndWaitForTitle(window.id, point, ReadoutTitle(FilePath(), position),
                                     kReactMs, &title))
        << "with the pointer at " << Describe(point) << " the title reads \"" << title
        << "\", not position " << position << State();
}

std::vector<WindowInfo> EditorSession::Boxes()
{
    std::vector<WindowInfo> boxes;
    // A snapshot without any waiting. A window without a title counts as a box too.
    for (const WindowInfo& window : VisibleWindows(Pid()))
        if ((window.name.empty() || window.name[0] != '/') && window.name != "Open")
            boxes.push_back(window);
    return boxes;
}

void EditorSession::GotoPosition(const WindowInfo& window, long position)
{
    GotoText(window, std::to_string(position));
}

void EditorSession::GotoText(const WindowInfo& window, const std::string& text)
{
    KeysTo(window, {"ctrl+g"});
    // The keys that follow name no window, so they must not be sent before the dialog has the
    // focus.
    const std::optional<WindowInfo> dialog = WaitForDialog("Set File Pos");
    ASSERT_TRUE(dialog);
    // Selects the field's old text so that typing replaces it. Otherwise the new digits would join
    // those already there.
    ASSERT_TRUE(PressKeys({"ctrl+a"}));
    ASSERT_TRUE(TypeText(text));
    ASSERT_TRUE(PressKeys({"Return"}));
    ASSERT_TRUE(WaitUntilGone(Pid(), dialog->id, kReactMs)) << "Return left the dialog up"
                                                             << State();
    ASSERT_TRUE(FocusWindow(window.id)) << State();
}

std::optional<WindowInfo> EditorSession::WaitForDialog(const std::string& title)
{
    std::optional<WindowInfo> dialog = WaitForWindowNamed(Pid(), title, kReactMs);
    EXPECT_TRUE(dialog) << "no window titled \"" << title << "\" appeared" << State();
    if (!dialog)
        return std::nullopt;
    // A window can be visible before it has the focus; keys sent in between would reach the editor
    // and could change its bytes.
    const bool focused = WaitUntil([&] { return FocusedWindow() == dialog->id; }, kReactMs);
    EXPECT_TRUE(focused) << "\"" << title << "\" did not get the keyboard focus" << State();
    if (!focused)
        return std::nullopt;
    return dialog;
}

void EditorSession::QuitAnsweringYes(const WindowInfo& window)
{
    KeysTo(window, {"ctrl+x"});
    // Recognized by what it is not, neither an editor window nor the panel. Another box already
    // open would be taken for the question.
    const std::optional<WindowInfo> question = WaitForWindow(
        Pid(),
        [](const WindowInfo& each) { return !IsEditorWindow(each) && each.name != kPanelTitle; },
        kReactMs);
    ASSERT_TRUE(question) << "closing " << window.name << " with changed bytes asked nothing"
                          << State();
    ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs))
        << "the save question did not get the keyboard focus" << State();
    ASSERT_TRUE(PressKeys({"Return"}));
    // EXPECT from here on, so that one failure does not hide what the later waits have to report.
    EXPECT_TRUE(WaitUntilGone(Pid(), question->id, kReactMs))
        << "Return did not answer the question" << State();
    EXPECT_TRUE(WaitUntilGone(Pid(), window.id, kReactMs))
        << window.name << " stayed open after the answer" << State();
    // The last window closed: the program ends, and the bytes are on disk.
    const std::optional<int> status = fProgram->WaitForExit(kReactMs);
    // Checks that there is an exit status, not its value: an optional that holds 0 is true as
    // well.
    EXPECT_TRUE(status) << "the program runs on after its last window closed" << State();
}

void EditorSession::QuitUnchanged(const WindowInfo& window)
{
    KeysTo(window, {"ctrl+x"});
    // A save question would keep the program running and so show up here as a timeout. The window
    // must be the last one open, as the program ends with it.
    const std::optional<int> status = fProgram->WaitForExit(kReactMs);
    EXPECT_TRUE(status) << "closing " << window.name << " did not end the program" << State();
}

}  // namespace e2e
