// SPDX-License-Identifier: MIT
#include "MainThread.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "NativeStart.h"
#include "PlatformContext.h"
#include "ThreadChecks.h"

namespace platform {

namespace {

// The two kinds of entry, each a posted event of its own type: a call of
// the layer, and an application message (or a call in turn with them).
constexpr QEvent::Type kCallEvent = QEvent::Type(QEvent::User + 0x4e42);
constexpr QEvent::Type kMessageEvent = QEvent::Type(QEvent::User + 0x4e43);

struct MainEntry {
    QueueEntry entry;
    std::shared_ptr<MainPort> application;  // none: a call of the layer
};

// The entry goes from its poster to the main thread through the toolkit's
// locked list of posted events. The toolkit is not built with the thread
// sanitizer, which cannot see that lock: the handing over is marked here as
// well, at the cost of one atomic store and load.
class MainEvent : public QEvent {
public:
    explicit MainEvent(MainEntry queued)
        : QEvent(queued.application ? kMessageEvent : kCallEvent), fEntry(std::move(queued))
    {
        fHandedOver.store(true, std::memory_order_release);
    }
    ~MainEvent() override { Take(); }

    // On the main thread.
    MainEntry& Take()
    {
        [[maybe_unused]] const bool handedOver = fHandedOver.load(std::memory_order_acquire);
        return fEntry;
    }

private:
    MainEntry fEntry;
    std::atomic<bool> fHandedOver{false};
};

// Lives on the main thread and receives the entries.
class MainReceiver : public QObject {
public:
    bool event(QEvent* event) override;
};

// What the main thread's entries need besides the toolkit's own queue.
// Never destroyed: looper threads are joined before the application object
// goes, but a spawned thread may still post while the program's static
// objects go after main has returned, and so may a window thread when the
// program ends on the loss of its display.
struct MainThread {
    // The desktop's application object wants argc and argv that outlive it.
    int argc = 1;
    char argv0[8] = "Nibblet";
    char* argv[2] = {argv0, nullptr};

    // Made with the application object, on the main thread; posts find it
    // there from then on.
    std::atomic<MainReceiver*> receiver{nullptr};

    // Main thread only: how deep the main thread is inside entries.
    // Application entries run only at depth 0, one at a time; those that
    // arrive deeper (inside a wait) are held here, in their order, and run
    // as soon as the main thread is back at depth 0.
    int depth = 0;
    std::deque<MainEntry> held;

#ifdef NIBBLET_TEST_HOOKS
    // Set while the main thread's event loop is about to sleep or sleeps;
    // the post that finds it set is the one that wakes the thread.
    std::atomic<bool> asleep{false};
    std::atomic<long> wakeups{0};
    std::atomic<long> waitRounds{0};
#endif

    // For ServeCallsUntil, which runs no desktop loop: every call counts
    // here, and a thread waiting in it is woken.
    std::atomic<unsigned long> callsPosted{0};
    std::atomic<int> callWaiters{0};
    std::mutex callLock;
    std::condition_variable callPosted;

    // The port of RunOnMainInTurn, made with the receiver.
    std::shared_ptr<MainPort> inTurn;
};
// Outlives the platform's context: threads nothing joins (alerts, finds) may post after it.
MainThread& gMain = *new MainThread;

void Run(MainEntry& entry)
{
    gMain.depth++;
    if (!entry.application) {
        if (entry.entry.task)
            entry.entry.task();
    } else if (!entry.application->IsClosed()) {
        entry.application->Deliver(entry.entry);
    }
    gMain.depth--;
}

// Runs the application entries held back while the main thread was deeper.
void RunHeld()
{
    while (gMain.depth == 0 && !gMain.held.empty()) {
        MainEntry entry = std::move(gMain.held.front());
        gMain.held.pop_front();
        Run(entry);
    }
}

bool MainReceiver::event(QEvent* event)
{
    if (event->type() != kCallEvent && event->type() != kMessageEvent)
        return QObject::event(event);
    MainEntry& entry = static_cast<MainEvent*>(event)->Take();
    if (entry.application)
        gMain.held.push_back(std::move(entry));
    else
        Run(entry);
    RunHeld();
    return true;
}

bool Push(MainEntry entry)
{
    MainReceiver* receiver = gMain.receiver.load();
    if (!receiver)
        return false;
    const bool call = !entry.application;
#ifdef NIBBLET_TEST_HOOKS
    if (gMain.asleep.exchange(false))
        gMain.wakeups++;
#endif
    QCoreApplication::postEvent(receiver, new MainEvent(std::move(entry)));
    if (call) {
        gMain.callsPosted++;
        if (gMain.callWaiters.load() > 0) {
            // Taken so that a waiter between its look and its sleep hears it.
            { std::lock_guard guard(gMain.callLock); }
            gMain.callPosted.notify_all();
        }
    }
    return true;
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
    // Before the toolkit's application object, as before any looper.
    PlatformContext::Begin();
    auto* app = StartNativeApplication(gMain.argc, gMain.argv);
    MarkMainThread();
    app->setQuitOnLastWindowClosed(false);
#ifdef NIBBLET_TEST_HOOKS
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                         [] { gMain.asleep = true; });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake,
                         [] { gMain.asleep = false; });
    }
#endif
    gMain.inTurn = std::make_shared<MainPort>([](QueueEntry& entry) { entry.task(); });
    gMain.receiver = new MainReceiver;
}

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnMainAsync(std::function<void()> function)
{
    MainEntry entry;
    entry.entry.task = std::move(function);
    Push(std::move(entry));
}

void RunOnMainInTurn(std::function<void()> function)
{
    if (!gMain.receiver.load())
        return;
    QueueEntry entry;
    entry.task = std::move(function);
    gMain.inTurn->Push(std::move(entry));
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
        // Everything posted to the main thread so far runs before done() is
        // asked: the toolkit delivers posted events in their turn among its
        // sources, not always in the round they came in, and a wait for the
        // answer to a post must find what was posted before it handled.
        if (MainReceiver* receiver = gMain.receiver.load())
            QCoreApplication::sendPostedEvents(receiver, 0);
        // Entries held back from a deeper wait that has ended.
        RunHeld();
        if (done())
            return true;
        if (timeoutMs >= 0 && (expired || Clock::now() >= deadline))
            return false;
        // Woken by any desktop event, the entries among them.
#ifdef NIBBLET_TEST_HOOKS
        gMain.waitRounds++;
#endif
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool ServeCallsUntil(const std::function<bool()>& done, int timeoutMs)
{
    AssertMainThread();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // One level deeper: the application's entries stay where they are.
    gMain.depth++;
    gMain.callWaiters++;
    bool result = false;
    for (;;) {
        const unsigned long seen = gMain.callsPosted.load();
        if (MainReceiver* receiver = gMain.receiver.load())
            QCoreApplication::sendPostedEvents(receiver, kCallEvent);
        if (done()) {
            result = true;
            break;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            break;
        std::unique_lock guard(gMain.callLock);
        auto posted = [seen] { return gMain.callsPosted.load() != seen; };
        if (timeoutMs < 0)
            gMain.callPosted.wait(guard, posted);
        else
            gMain.callPosted.wait_until(guard, deadline, posted);
    }
    gMain.callWaiters--;
    gMain.depth--;
    return result;
}

bool MainPort::Push(QueueEntry entry)
{
    if (IsClosed())
        return false;
    MainEntry queued;
    queued.entry = std::move(entry);
    queued.application = shared_from_this();
    return platform::Push(std::move(queued));
}

void MainPort::Close()
{
    AssertMainThread();
    // Entries still queued are dropped as they arrive.
    fClosed = true;
}

ApplicationMessagesInside::ApplicationMessagesInside() : fDepth(gMain.depth)
{
    AssertMainThread();
    gMain.depth = 0;
    // What was held back before the loop about to run gets its turn there.
    if (!gMain.held.empty())
        RunOnMainAsync([] {});
}

ApplicationMessagesInside::~ApplicationMessagesInside()
{
    gMain.depth = fDepth;
}

#ifdef NIBBLET_TEST_HOOKS
long MainWakeups()
{
    return gMain.wakeups.load();
}

long MainWaitRounds()
{
    return gMain.waitRounds.load();
}
#endif

}  // namespace platform
