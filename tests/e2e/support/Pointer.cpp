// SPDX-License-Identifier: MIT
#include "Pointer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "ChildProcess.h"
#include "Desktop.h"

namespace e2e {

namespace {

constexpr int kToolTimeoutMs = 5000;

// The events of one call go out in order on one connection; the query at the
// end is a round trip, so the server has taken them before the next call
// starts. (mousemove --sync would do that for the motion, but hangs until its
// timeout when the pointer is already where it is sent.)
bool Xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    arguments.push_back("getmouselocation");
    return RunTool(arguments, kToolTimeoutMs).exitCode == 0;
}

}  // namespace

std::string Describe(const ScreenPoint& point)
{
    return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
}

bool MovePointerTo(ScreenPoint point)
{
    return Xdotool({"mousemove", std::to_string(point.x), std::to_string(point.y)});
}

bool PressButton(int button)
{
    return Xdotool({"mousedown", std::to_string(button)});
}

bool ReleaseButton(int button)
{
    return Xdotool({"mouseup", std::to_string(button)});
}

bool ClickAt(ScreenPoint point, int button)
{
    return Xdotool({"mousemove", std::to_string(point.x), std::to_string(point.y), "click",
                    std::to_string(button)});
}

bool ChooseFromMenu(pid_t pid, unsigned long window, ScreenPoint titleOffset, int item,
                    int timeoutMs)
{
    const std::optional<Geometry> area = WindowGeometry(window);
    if (!area)
        return false;
    std::vector<WindowId> before;
    for (const WindowInfo& each : VisibleWindows(pid))
        before.push_back(each.id);
    if (!ClickAt({area->x + titleOffset.x, area->y + titleOffset.y}))
        return false;
    // Keys sent before the menu is up would reach the window under it.
    const std::optional<WindowInfo> menu = WaitForWindow(
        pid,
        [&](const WindowInfo& each) {
            return std::find(before.begin(), before.end(), each.id) == before.end();
        },
        timeoutMs);
    if (!menu)
        return false;
    std::vector<std::string> keys(size_t(item), "Down");
    keys.push_back("Return");
    return PressKeys(keys) && WaitUntilGone(pid, menu->id, timeoutMs);
}

}  // namespace e2e
