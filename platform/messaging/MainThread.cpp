// SPDX-License-Identifier: MIT
#include "MainThread.h"

#include <QApplication>

#include <malloc.h>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>

#include "NativeStart.h"
#include "ThreadChecks.h"

namespace platform {

namespace {

// The desktop's application object wants argc and argv that outlive it.
int gArgc = 1;
char gArgv0[] = "Nibblet";
char* gArgv[] = {gArgv0, nullptr};

struct MainEntry {
    QueueEntry entry;
    std::shared_ptr<MainPort> application;  // none: a call of the layer
};

// The main thread's queue. Never destroyed: window threads may still post
// to it while the program's static objects go after main has returned.
struct MainQueue {
    std::mutex lock;
    std::condition_variable queued;  // for ServeCallsUntil, which runs no desktop loop
    std::deque<MainEntry> entries;
    size_t calls = 0;  // entries that are calls of the layer
    // The main thread looks at the queue again only when woken: after it
    // drained what it could, until the next post wakes it.
    bool asleep = true;
};
MainQueue& gQueue = *new MainQueue;
std::atomic<long> gWakeups{0};
std::atomic<long> gWaitRounds{0};

// Main thread only: how deep the main thread is inside entries of the queue.
// Application entries run only at depth 0, one at a time.
int gDepth = 0;

// How many entries one desktop event runs before it lets the desktop's own
// events (input, painting) in.
constexpr int kBatch = 64;

void DrainFromEvent();

// Posts the one desktop event that drains the queue. The caller has taken
// the queue out of its sleep.
void PostWake()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        gWakeups++;
        QMetaObject::invokeMethod(app, &DrainFromEvent, Qt::QueuedConnection);
    }
}

void Push(MainEntry entry)
{
    bool wake = false;
    {
        std::lock_guard guard(gQueue.lock);
        if (!entry.application)
            gQueue.calls++;
        gQueue.entries.push_back(std::move(entry));
        if (gQueue.asleep && QCoreApplication::instance()) {
            gQueue.asleep = false;
            wake = true;
        }
    }
    gQueue.queued.notify_all();
    if (wake)
        PostWake();
}

// The next entry the main thread may run now: any at depth 0, calls only
// inside another entry.
std::optional<MainEntry> Take(bool all)
{
    std::lock_guard guard(gQueue.lock);
    if (all) {
        if (gQueue.entries.empty())
            return std::nullopt;
        MainEntry entry = std::move(gQueue.entries.front());
        gQueue.entries.pop_front();
        if (!entry.application)
            gQueue.calls--;
        return entry;
    }
    if (gQueue.calls == 0)
        return std::nullopt;
    for (auto it = gQueue.entries.begin(); it != gQueue.entries.end(); ++it) {
        if (it->application)
            continue;
        MainEntry entry = std::move(*it);
        gQueue.entries.erase(it);
        gQueue.calls--;
        return entry;
    }
    return std::nullopt;
}

void Run(MainEntry& entry)
{
    gDepth++;
    if (!entry.application) {
        if (entry.entry.task)
            entry.entry.task();
    } else if (!entry.application->IsClosed()) {
        entry.application->Deliver(entry.entry);
    }
    gDepth--;
}

// Runs what may run now; at most limit entries (negative: all there are).
void Drain(int limit)
{
    for (int n = 0; limit < 0 || n < limit; n++) {
        std::optional<MainEntry> entry = Take(gDepth == 0);
        if (!entry)
            return;
        Run(*entry);
    }
}

// Marks the queue asleep when nothing is left that may run now. False when
// there is: the caller goes on draining.
bool FallAsleep()
{
    std::lock_guard guard(gQueue.lock);
    const bool more = gDepth == 0 ? !gQueue.entries.empty() : gQueue.calls > 0;
    if (more)
        return false;
    gQueue.asleep = true;
    return true;
}

void DrainFromEvent()
{
    Drain(kBatch);
    if (!FallAsleep()) {
        // More than one batch: the desktop's events come first, then the rest.
        PostWake();
    }
}

}  // namespace

void EnsureNativeApplication()
{
    if (QCoreApplication::instance())
        return;
    // Every window has a thread, and glibc would give each thread a malloc
    // arena of its own that reserves 64 MB of address space: 77 MB per
    // window, 5.6 GB for 64 of them, measured. The threads share two arenas
    // instead; they allocate little.
    mallopt(M_ARENA_MAX, 2);
    auto* app = StartNativeApplication(gArgc, gArgv);
    MarkMainThread();
    app->setQuitOnLastWindowClosed(false);
    // Whatever was queued before the application object existed.
    std::lock_guard guard(gQueue.lock);
    if (!gQueue.entries.empty() && gQueue.asleep) {
        gQueue.asleep = false;
        PostWake();
    }
}

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnMainAsync(std::function<void()> function)
{
    if (!QCoreApplication::instance())
        return;
    MainEntry entry;
    entry.entry.task = std::move(function);
    Push(std::move(entry));
}

void RunOnMainInTurn(std::function<void()> function)
{
    // Never destroyed, as the queue.
    static std::shared_ptr<MainPort>* const port = new std::shared_ptr<MainPort>(
        std::make_shared<MainPort>([](QueueEntry& entry) { entry.task(); }));
    QueueEntry entry;
    entry.task = std::move(function);
    (*port)->Push(std::move(entry));
}

void RunOnMainSync(const std::function<void()>& function)
{
    if (IsMainThread() || !QCoreApplication::instance()) {
        function();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    RunOnMainAsync([&function, &done] {
        function();
        done.set_value();
    });
    finished.wait();
}

void WakeMain()
{
    RunOnMainAsync([] {});
}

bool ServeEventsUntil(const std::function<bool()>& done, int timeoutMs, int pollMs)
{
    AssertMainThread();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    QEventLoop loop;
    // A timer at the deadline wakes the wait to end it. Its firing is the
    // end, even when the desktop's timers fire a little early.
    QTimer end;
    bool expired = false;
    if (timeoutMs >= 0) {
        end.setSingleShot(true);
        end.setTimerType(Qt::PreciseTimer);
        QObject::connect(&end, &QTimer::timeout, [&expired] { expired = true; });
        end.start(timeoutMs);
    }
    QTimer poll;
    if (pollMs > 0)
        poll.start(pollMs);
    for (;;) {
        Drain(-1);
        if (done())
            return true;
        if (timeoutMs >= 0 && (expired || Clock::now() >= deadline))
            return false;
        if (!FallAsleep())
            continue;
        // Woken by any desktop event, the queue's among them.
        gWaitRounds++;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool ServeCallsUntil(const std::function<bool()>& done, int timeoutMs)
{
    AssertMainThread();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // Calls only: the application's messages stay queued.
        for (;;) {
            std::optional<MainEntry> entry = Take(false);
            if (!entry)
                break;
            Run(*entry);
        }
        if (done())
            return true;
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return false;
        std::unique_lock guard(gQueue.lock);
        auto queued = [] { return gQueue.calls > 0; };
        if (timeoutMs < 0)
            gQueue.queued.wait(guard, queued);
        else
            gQueue.queued.wait_until(guard, deadline, queued);
    }
}

bool MainPort::Push(QueueEntry entry)
{
    if (IsClosed())
        return false;
    MainEntry queued;
    queued.entry = std::move(entry);
    queued.application = shared_from_this();
    platform::Push(std::move(queued));
    return true;
}

void MainPort::Close()
{
    AssertMainThread();
    // Entries still queued are dropped as the queue reaches them.
    fClosed = true;
}

ApplicationMessagesInside::ApplicationMessagesInside() : fDepth(gDepth)
{
    AssertMainThread();
    gDepth = 0;
    // The loop about to run looks at the queue when woken: wake it for what
    // waits already.
    bool wake = false;
    {
        std::lock_guard guard(gQueue.lock);
        if (gQueue.entries.empty()) {
            gQueue.asleep = true;
        } else {
            gQueue.asleep = false;
            wake = true;
        }
    }
    if (wake)
        PostWake();
}

ApplicationMessagesInside::~ApplicationMessagesInside()
{
    gDepth = fDepth;
}

long MainWakeups()
{
    return gWakeups.load();
}

long MainWaitRounds()
{
    return gWaitRounds.load();
}

}  // namespace platform
