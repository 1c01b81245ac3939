// SPDX-License-Identifier: MIT
// The X desktop as the tests see it, through xdotool: the windows of a
// process, their names, places and the focus; keys typed with XTest, as a
// keyboard types them. Each test program has an X server of its own.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class Child;

using WindowId = unsigned long;

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Geometry&) const = default;
};
std::string Describe(const Geometry& geometry);

struct WindowInfo {
    WindowId id = 0;
    std::string name;
};

// The mapped windows of the process, with their names.
std::vector<WindowInfo> VisibleWindows(pid_t pid);
// Every mapped window of the display.
std::vector<WindowId> AllVisibleWindows();
std::optional<Geometry> WindowGeometry(WindowId window);
// The root window's size: the screen of the tests' X server.
std::optional<Geometry> ScreenGeometry();
std::optional<pid_t> WindowPid(WindowId window);
WindowId FocusedWindow();
// Gives the window the keyboard focus, as a window manager would on a click.
bool FocusWindow(WindowId window);

// xdotool key syntax: "Return", "ctrl+x", "shift+Tab" ...
bool PressKeys(const std::vector<std::string>& keys);
bool TypeText(const std::string& text);
// Parks the pointer where no window of the tests lies: a pointer over an
// editor window changes its title.
bool MovePointerAway();

// Polls until the condition holds, at most timeoutMs times the tests' time
// scale (TimeScale.h), as every bound below.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs = 40);

// Polls for a mapped window of the process that the predicate accepts.
std::optional<WindowInfo> WaitForWindow(pid_t pid,
                                        const std::function<bool(const WindowInfo&)>& accept,
                                        int timeoutMs);
std::optional<WindowInfo> WaitForWindowNamed(pid_t pid, const std::string& name, int timeoutMs);
bool WaitUntilGone(pid_t pid, WindowId window, int timeoutMs);

// A readable list of the process's windows, for failure messages.
std::string DescribeWindows(pid_t pid);

// Starts a program with windows and waits until it shows one or ends (at
// most timeoutMs). Under heavy load the X server has been seen to turn a new
// client away now and then; that is no fault of the program, so one refused
// start is tried again. NULL when the program cannot be started at all.
std::unique_ptr<Child> StartWindowedProgram(const std::string& binary,
                                            const std::vector<std::string>& environment,
                                            const std::string& stdoutPath,
                                            const std::string& stderrPath, int timeoutMs,
                                            int stdoutFd = -1);

// The window's WM_CLASS: its instance and class names, by which desktops
// match windows to their application's entry; none when it has no such
// property or is gone.
struct WindowClassNames {
    std::string instance;
    std::string name;
};
std::optional<WindowClassNames> WindowClass(WindowId window);

// Asks the window to close as a window manager does when its close box is
// clicked: a WM_DELETE_WINDOW message of the WM_PROTOCOLS kind.
bool RequestClose(WindowId window);

}  // namespace e2e
