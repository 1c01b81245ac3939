#include "MainThread.h"

#include <QApplication>

#include <malloc.h>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "NativeStart.h"

namespace platform {

namespace {

// The desktop's application object wants argc and argv that outlive it.
int gArgc = 1;
char gArgv0[] = "Nibblet";
char* gArgv[] = {gArgv0, nullptr};

// Calls for the main thread wait in a queue of our own. The event loop runs
// them, and so does every wait of the main thread (ServeEventsUntil): a wait
// inside the handling of a posted event would otherwise never see them, as
// the desktop's loop does not deliver posted events again while it is in
// the middle of delivering one.
std::mutex gCallsLock;
std::condition_variable gCallsQueued;
std::deque<std::function<void()>> gCalls;

void RunQueuedCalls()
{
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard guard(gCallsLock);
            if (gCalls.empty())
                return;
            call = std::move(gCalls.front());
            gCalls.pop_front();
        }
        call();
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
    app->setQuitOnLastWindowClosed(false);
}

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnMainAsync(std::function<void()> function)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    {
        std::lock_guard guard(gCallsLock);
        gCalls.push_back(std::move(function));
    }
    gCallsQueued.notify_all();
    QMetaObject::invokeMethod(app, &RunQueuedCalls, Qt::QueuedConnection);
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

bool ServeEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    QEventLoop loop;
    for (;;) {
        RunQueuedCalls();
        if (done())
            return true;
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return false;
        // Other threads finish without posting to us: wake up now and then.
        QTimer::singleShot(1, &loop, [] {});
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool ServeCallsUntil(const std::function<bool()>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        RunQueuedCalls();
        if (done())
            return true;
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return false;
        // Threads that end post nothing: look again now and then.
        std::unique_lock guard(gCallsLock);
        gCallsQueued.wait_for(guard, std::chrono::milliseconds(5), [] { return !gCalls.empty(); });
    }
}

}  // namespace platform
