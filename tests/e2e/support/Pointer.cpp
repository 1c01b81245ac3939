#include "Pointer.h"

#include <vector>

#include "ChildProcess.h"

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

}  // namespace e2e
