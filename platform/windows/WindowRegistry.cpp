// SPDX-License-Identifier: MIT
#include "WindowRegistry.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "GuardedMutex.h"
#include "LooperPrivate.h"
#include "MainThread.h"
#include "MessengerAccess.h"
#include "Window.h"
#include "WindowInternal.h"

namespace platform {

namespace {

struct Registered {
    BWindow* window;  // only compared
    std::weak_ptr<LooperPort> port;
};

// Never destroyed: a window thread may still unregister its window while the
// program's static objects are being destroyed after main has returned.
GuardedMutex& gLock = *new GuardedMutex;
std::vector<Registered>& gWindows GUARDED_BY(gLock) = *new std::vector<Registered>;
std::function<void()>& gWhenNoneLeft GUARDED_BY(gLock) = *new std::function<void()>;
std::atomic<int> gExtraWindows{0};

}  // namespace

void RegisterWindow(BWindow* window)
{
    std::shared_ptr<LooperPort> port = LooperAccess::Private(window)->port;
    GuardedLock guard(gLock);
    gWindows.push_back({window, port});
    gWhenNoneLeft = nullptr;
}

void UnregisterWindow(BWindow* window)
{
    bool found = false;
    {
        GuardedLock guard(gLock);
        found = std::erase_if(gWindows, [window](const Registered& r) { return r.window == window; })
            > 0;
        // Under the lock: whoever sees the last window gone also finds what
        // the call posts already queued.
        if (gWindows.empty() && gWhenNoneLeft)
            std::exchange(gWhenNoneLeft, nullptr)();
    }
    // A wait of the main thread may be waiting for the window to go.
    if (found && !IsMainThread())
        WakeMain();
}

bool IsWindowAlive(const BMessenger& window)
{
    // The window's queue is its identity: a window made at the address of
    // one that has gone has a queue of its own.
    std::shared_ptr<LooperPort> port = MessengerAccess::PortOf(window);
    if (!port)
        return false;
    GuardedLock guard(gLock);
    return std::any_of(gWindows.begin(), gWindows.end(), [&port](const Registered& r) {
        return !r.port.owner_before(port) && !port.owner_before(r.port);
    });
}

std::vector<BMessenger> WindowMessengers()
{
    GuardedLock guard(gLock);
    std::vector<BMessenger> messengers;
    messengers.reserve(gWindows.size());
    for (const Registered& r : gWindows)
        if (std::shared_ptr<LooperPort> port = r.port.lock())
            messengers.push_back(MessengerAccess::Make(r.window, std::move(port)));
    return messengers;
}

std::vector<BWindow*> WindowsSnapshot()
{
    GuardedLock guard(gLock);
    std::vector<BWindow*> windows;
    windows.reserve(gWindows.size());
    for (const Registered& r : gWindows)
        windows.push_back(r.window);
    return windows;
}

int CountWindows()
{
    GuardedLock guard(gLock);
    return int(gWindows.size());
}

void WhenNoWindowsLeft(std::function<void()> call)
{
    {
        GuardedLock guard(gLock);
        if (!gWindows.empty()) {
            gWhenNoneLeft = std::move(call);
            return;
        }
        gWhenNoneLeft = nullptr;
    }
    call();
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
