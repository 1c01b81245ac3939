// SPDX-License-Identifier: MIT
#include "Desktop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "TimeScale.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

namespace {

// No single call to the X server should take long; a hanging tool is ended.
constexpr int kToolTimeoutMs = 5000;

// Runs one xdotool command as a process of its own. No shell is involved, so every argument
// arrives as it stands, without quoting. The functions below read the answer from its output or
// its exit code; a run that never started or was killed leaves the code at -1 and so counts as
// failed.
ToolResult Xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    return RunTool(arguments, kToolTimeoutMs);
}

// Reads one decimal id from each line and skips lines that do not begin with a number, as well as
// id 0. The lines "4194311", "" and "0" give just 4194311. No caller can therefore mistake 0 for a
// window; FocusedWindow returns it for none.
std::vector<WindowId> ParseIds(const std::string& text)
{
    std::vector<WindowId> ids;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        char* end = nullptr;
        const unsigned long id = strtoul(line.c_str(), &end, 10);
        if (end != line.c_str() && id != 0)
            ids.push_back(id);
    }
    return ids;
}

std::string WithoutLastNewline(std::string text)
{
    // Takes off a single newline, the one xdotool prints after the name, so that names can be
    // compared exactly.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

std::string Describe(const Geometry& g)
{
    std::ostringstream text;
    text << g.width << "x" << g.height << " at (" << g.x << ", " << g.y << ")";
    return text.str();
}

std::vector<WindowId> AllVisibleWindows()
{
    return ParseIds(Xdotool({"search", "--onlyvisible", "--name", ""}).out);
}

std::vector<WindowInfo> VisibleWindows(pid_t pid)
{
    std::vector<WindowInfo> windows;
    // The search also reports windows without any process (the root among
    // them): the owner is checked for each.
    const ToolResult found =
        Xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", ""});
    for (WindowId id : ParseIds(found.out)) {
        // WindowPid gives an optional, and an empty one is unequal to any pid, so windows without
        // a known process are skipped too.
        if (WindowPid(id) != pid)
            continue;
        const ToolResult name = Xdotool({"getwindowname", std::to_string(id)});
        if (name.exitCode != 0)
            continue;  // gone meanwhile
        windows.push_back({id, WithoutLastNewline(name.out)});
    }
    return windows;
}

std::optional<Geometry> WindowGeometry(WindowId window)
{
    const ToolResult result = Xdotool({"getwindowgeometry", "--shell", std::to_string(window)});
    if (result.exitCode != 0)
        return std::nullopt;
    Geometry g;
    // Counts the four wanted keys, while other lines of the output are passed over. With fewer
    // than four the result is nullopt, so that fields left at 0 are not taken for a real place or
    // size.
    int seen = 0;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        // For "WIDTH=800" equals is 5: the key is the first 5 characters, and atoi starts at index
        // 6 and gives 800.
        const int value = atoi(line.c_str() + equals + 1);
        if (key == "X")
            g.x = value, seen++;
        else if (key == "Y")
            g.y = value, seen++;
        else if (key == "WIDTH")
            g.width = value, seen++;
        else if (key == "HEIGHT")
            g.height = value, seen++;
    }
    if (seen != 4)
        return std::nullopt;
    return g;
}

std::optional<pid_t> WindowPid(WindowId window)
{
    const ToolResult result = Xdotool({"getwindowpid", std::to_string(window)});
    if (result.exitCode != 0)
        return std::nullopt;
    // atol gives 0 for text without a number, which the check below turns into nullopt.
    const long pid = atol(result.out.c_str());
    if (pid <= 0)
        return std::nullopt;
    return pid_t(pid);
}

WindowId FocusedWindow()
{
    const std::vector<WindowId> ids = ParseIds(Xdotool({"getwindowfocus"}).out);
    return ids.empty() ? 0 : ids.front();
}

bool FocusWindow(WindowId window)
{
    // The command's own result is not used. The focus may change later than the tool returns, or
    // not at all, so it is read back until it matches.
    Xdotool({"windowfocus", std::to_string(window)});
    return WaitUntil([window] { return FocusedWindow() == window; }, 3000);
}

bool PressKeys(const std::vector<std::string>& keys)
{
    // The keys go out in one run, in the order given, with a delay of 30 ms between them.
    std::vector<std::string> arguments = {"key", "--delay", "30"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return Xdotool(arguments).exitCode == 0;
}

bool TypeText(const std::string& text)
{
    // The "--" ends the options, so text that begins with a dash is typed and not read as an
    // option.
    return Xdotool({"type", "--delay", "30", "--", text}).exitCode == 0;
}

bool MovePointerAway()
{
    // Absolute coordinates: on a 1920 x 1080 screen this is 10 pixels from the right and lower
    // edges.
    return Xdotool({"mousemove", "1910", "1070"}).exitCode == 0;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testdriver::Scaled(timeoutMs));
    for (;;) {
        // Tried before the deadline is checked, so the condition runs at least once, and once more
        // after the last sleep. A slow condition is not interrupted and can carry the wait past
        // its limit. The step between tries is not scaled.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

std::optional<WindowInfo> WaitForWindow(pid_t pid,
                                        const std::function<bool(const WindowInfo&)>& accept,
                                        int timeoutMs)
{
    std::optional<WindowInfo> found;
    // The returned bool is not needed: found stays empty unless accept agreed to a window. If
    // several would do, the first in the search's order is taken.
    WaitUntil(
        [&] {
            for (const WindowInfo& window : VisibleWindows(pid))
                if (accept(window)) {
                    found = window;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<WindowInfo> WaitForWindowNamed(pid_t pid, const std::string& name, int timeoutMs)
{
    // The whole name must match. Capturing it by reference is enough, since the predicate is not
    // used after WaitForWindow returns.
    return WaitForWindow(
        pid, [&name](const WindowInfo& window) { return window.name == name; }, timeoutMs);
}

bool WaitUntilGone(pid_t pid, WindowId window, int timeoutMs)
{
    // Gone means no longer among the process's mapped windows, so a window that is merely hidden
    // counts as well.
    return WaitUntil(
        [&] {
            for (const WindowInfo& each : VisibleWindows(pid))
                if (each.id == window)
                    return false;
            return true;
        },
        timeoutMs);
}

std::string DescribeWindows(pid_t pid)
{
    std::ostringstream text;
    const std::vector<WindowInfo> windows = VisibleWindows(pid);
    text << windows.size() << " window(s) shown:";
    for (const WindowInfo& window : windows) {
        text << "\n  " << window.id << " \"" << window.name << "\"";
        // A window can vanish between the listing and this query; its line then ends after the
        // name.
        if (std::optional<Geometry> g = WindowGeometry(window.id))
            text << " " << Describe(*g);
    }
    return text.str();
}

std::unique_ptr<Child> StartWindowedProgram(const std::string& binary,
                                            const std::vector<std::string>& environment,
                                            const std::string& stdoutPath,
                                            const std::string& stderrPath, int timeoutMs,
                                            int stdoutFd)
{
    std::unique_ptr<Child> program;
    for (int attempt = 0; attempt < 2; attempt++) {
        // On the second attempt this assignment destroys the first Child. That one has already
        // ended and been reaped, so nothing is killed.
        program = Child::Start({binary}, environment, stdoutPath, stderrPath, stdoutFd);
        if (!program)
            return nullptr;
        // The end of the program stops the wait too; otherwise a crash at start would cost the
        // whole limit.
        WaitUntil([&] { return program->HasEnded() || !VisibleWindows(program->Pid()).empty(); },
                  timeoutMs);
        // Looks for the words of Qt's X platform plugin in the program's error output, so a
        // refusal is recognized only when stderrPath names a readable file.
        const bool refused =
            ReadText(stderrPath).find("could not connect to display") != std::string::npos;
        // Only a program that has both ended and been refused is started again. In other cases it
        // is returned as it is, perhaps already ended or still without a window, so the caller
        // must check.
        if (!program->HasEnded() || !refused)
            break;
        fprintf(stderr, "note: the X server refused the program once; starting it again\n");
    }
    return program;
}

std::optional<WindowClassNames> WindowClass(WindowId window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<WindowClassNames> names;
    XClassHint hint = {};
    if (XGetClassHint(display, window, &hint)) {
        names = WindowClassNames{hint.res_name ? hint.res_name : "",
                                 hint.res_class ? hint.res_class : ""};
        // Xlib allocated both strings. They are copied into names first, because they are gone
        // after XFree.
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    XCloseDisplay(display);
    return names;
}

std::optional<Geometry> ScreenGeometry()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    const int screen = DefaultScreen(display);
    // These macros read what the server reported when the connection was opened, so each call's
    // new connection gives the size at that time.
    const Geometry geometry{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
    XCloseDisplay(display);
    return geometry;
}

bool RequestClose(WindowId window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the message data five 32-bit items, which Xlib keeps in the longs of data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events that client has selected.
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only queues the request; XSync sends it and waits until the server has handled
    // it. The status does not say that the window closed, which WaitUntilGone can find out.
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

}  // namespace e2e
