#include "WindowRegistry.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "WindowInternal.h"

namespace platform {

namespace {
// Never destroyed: a window thread may still unregister its window while the
// program's static objects are being destroyed after main has returned.
std::mutex& gLock = *new std::mutex;
std::vector<BWindow*>& gWindows = *new std::vector<BWindow*>;
std::atomic<int> gExtraWindows{0};
}  // namespace

void RegisterWindow(BWindow* window)
{
    std::lock_guard guard(gLock);
    gWindows.push_back(window);
}

void UnregisterWindow(BWindow* window)
{
    std::lock_guard guard(gLock);
    gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), window), gWindows.end());
}

bool IsWindowAlive(BWindow* window)
{
    std::lock_guard guard(gLock);
    return std::find(gWindows.begin(), gWindows.end(), window) != gWindows.end();
}

std::vector<BWindow*> WindowsSnapshot()
{
    std::lock_guard guard(gLock);
    return gWindows;
}

void AddExtraWindow(int delta)
{
    gExtraWindows += delta;
}

int CountExtraWindows()
{
    return gExtraWindows.load();
}

}  // namespace platform
