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
#include "PlatformContext.h"
#include "Window.h"
#include "WindowInternal.h"

namespace platform {

namespace {

struct Registered {
    BWindow* window;  // only compared
    std::weak_ptr<LooperPort> port;
};

// The windows there are, in the platform's context: every window thread is
// joined before the context ends.
struct WindowList : PlatformContext::Part {
    GuardedMutex lock;
    std::vector<Registered> windows GUARDED_BY(lock);
    std::function<void()> whenNoneLeft GUARDED_BY(lock);
};

WindowList& Windows(const char* function = __builtin_FUNCTION())
{
    return PlatformContext::Get<WindowList>(function);
}

std::atomic<int> gExtraWindows{0};

}  // namespace

void RegisterWindow(BWindow* window)
{
    std::shared_ptr<LooperPort> port = LooperAccess::Private(window)->port;
    WindowList& list = Windows();
    GuardedLock guard(list.lock);
    list.windows.push_back({window, port});
    list.whenNoneLeft = nullptr;
}

void UnregisterWindow(BWindow* window)
{
    bool found = false;
    {
        WindowList& list = Windows();
        GuardedLock guard(list.lock);
        found = std::erase_if(list.windows,
                              [window](const Registered& r) { return r.window == window; })
            > 0;
        // Under the lock: whoever sees the last window gone also finds what
        // the call posts already queued.
        if (list.windows.empty() && list.whenNoneLeft)
            std::exchange(list.whenNoneLeft, nullptr)();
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
    WindowList& list = Windows();
    GuardedLock guard(list.lock);
    return std::any_of(list.windows.begin(), list.windows.end(), [&port](const Registered& r) {
        return !r.port.owner_before(port) && !port.owner_before(r.port);
    });
}

std::vector<BMessenger> WindowMessengers()
{
    WindowList& list = Windows();
    GuardedLock guard(list.lock);
    std::vector<BMessenger> messengers;
    messengers.reserve(list.windows.size());
    for (const Registered& r : list.windows)
        if (std::shared_ptr<LooperPort> port = r.port.lock())
            messengers.push_back(MessengerAccess::Make(r.window, std::move(port)));
    return messengers;
}

std::vector<BWindow*> WindowsSnapshot()
{
    WindowList& list = Windows();
    GuardedLock guard(list.lock);
    std::vector<BWindow*> windows;
    windows.reserve(list.windows.size());
    for (const Registered& r : list.windows)
        windows.push_back(r.window);
    return windows;
}

int CountWindows()
{
    WindowList& list = Windows();
    GuardedLock guard(list.lock);
    return int(list.windows.size());
}

void WhenNoWindowsLeft(std::function<void()> call)
{
    {
        WindowList& list = Windows();
        GuardedLock guard(list.lock);
        if (!list.windows.empty()) {
            list.whenNoneLeft = std::move(call);
            return;
        }
        list.whenNoneLeft = nullptr;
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
