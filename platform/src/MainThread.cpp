#include "MainThread.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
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

}  // namespace platform
