#include "MainThread.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <future>

namespace platform {

namespace {

// The desktop's application object wants argc and argv that outlive it.
int gArgc = 1;
char gArgv0[] = "Nibblet";
char* gArgv[] = {gArgv0, nullptr};

}  // namespace

void EnsureNativeApplication()
{
    if (QCoreApplication::instance())
        return;
    auto* app = new QApplication(gArgc, gArgv);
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
    QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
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
