/*
 * Keeps a mutex-guarded list of registered windows, and runs calls on a window under the same lock
 * that its removal needs.
 */
#include "DialogParent.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Window.h"

namespace dialogparent {

namespace {

std::mutex gLock;
std::vector<BWindow*> gParents;

}  // namespace

void Register(BWindow* window)
{
    std::lock_guard guard(gLock);
    gParents.push_back(window);
}

void Unregister(BWindow* window)
{
    std::lock_guard guard(gLock);
    gParents.erase(std::remove(gParents.begin(), gParents.end(), window), gParents.end());
}

bool WithParent(BWindow* window, const std::function<void()>& call)
{
    std::lock_guard guard(gLock);
    if (!window || std::find(gParents.begin(), gParents.end(), window) == gParents.end())
        return false;
    // Runs with gLock held, so Unregister waits for it; the call must not enter these functions
    // again, as the mutex is not recursive.
    call();
    return true;
}

bool PostToParent(BWindow* window, uint32 what)
{
    // Posting only queues the message; it never waits for the window's lock.
    return WithParent(window, [window, what] { window->PostMessage(what); });
}

}  // namespace dialogparent
