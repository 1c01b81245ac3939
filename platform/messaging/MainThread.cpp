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
#include "Threads.h"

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

// The desktop's application object wants argc and argv that outlive it; it
// is never destroyed. Plain arrays, trivially destroyed.
int gArgc = 1;
char gArgv0[] = "Nibblet";
char* gArgv[] = {gArgv0, nullptr};

// What the main thread's entries need besides the toolkit's own queue, in
// the platform's context: every thread that posts is joined before the
// context ends. Made on the main thread once the desktop's application
// object exists.
struct MainThread : PlatformContext::Part {
    MainThread();
    ~MainThread() override;

    // Lives on the main thread and receives the entries; its going drops
    // the entries still posted to it.
    MainReceiver* receiver = nullptr;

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

    // The port of RunOnMainInTurn.
    std::shared_ptr<MainPort> inTurn;
};

MainThread& Main(const char* function = __builtin_FUNCTION())
{
    return PlatformContext::Get<MainThread>(function);
}

MainThread::MainThread()
{
    AssertMainThread();
    receiver = new MainReceiver;
#ifdef NIBBLET_TEST_HOOKS
    // Connected through the receiver: the connections go with it.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver,
                         [this] { asleep = true; });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, receiver,
                         [this] { asleep = false; });
    }
#endif
    inTurn = std::make_shared<MainPort>([](QueueEntry& entry) { entry.task(); });
}

MainThread::~MainThread()
{
    AssertMainThread();
    delete receiver;
}

void Run(MainThread& state, MainEntry& entry)
{
    state.depth++;
    if (!entry.application) {
        if (entry.entry.task)
            entry.entry.task();
    } else if (!entry.application->IsClosed()) {
        entry.application->Deliver(entry.entry);
    }
    state.depth--;
}

// Runs the application entries held back while the main thread was deeper.
void RunHeld(MainThread& state)
{
    while (state.depth == 0 && !state.held.empty()) {
        MainEntry entry = std::move(state.held.front());
        state.held.pop_front();
        Run(state, entry);
    }
}

bool MainReceiver::event(QEvent* event)
{
    if (event->type() != kCallEvent && event->type() != kMessageEvent)
        return QObject::event(event);
    MainThread& state = Main();
    MainEntry& entry = static_cast<MainEvent*>(event)->Take();
    if (entry.application)
        state.held.push_back(std::move(entry));
    else
        Run(state, entry);
    RunHeld(state);
    return true;
}

bool Push(MainEntry entry, const char* function)
{
    MainThread& state = Main(function);
    const bool call = !entry.application;
#ifdef NIBBLET_TEST_HOOKS
    if (state.asleep.exchange(false))
        state.wakeups++;
#endif
    QCoreApplication::postEvent(state.receiver, new MainEvent(std::move(entry)));
    if (call) {
        state.callsPosted++;
        if (state.callWaiters.load() > 0) {
            // Taken so that a waiter between its look and its sleep hears it.
            { std::lock_guard guard(state.callLock); }
            state.callPosted.notify_all();
        }
    }
    return true;
}

}  // namespace

void EnsureNativeApplication()
{
    if (QCoreApplication::instance()) {
        // An application made again, in a context of its own.
        PlatformContext::Begin();
        Main();
        return;
    }
    // Every window has a thread, and glibc would give each thread a malloc
    // arena of its own that reserves 64 MB of address space: 77 MB per
    // window, 5.6 GB for 64 of them, measured. The threads share two arenas
    // instead; they allocate little.
    mallopt(M_ARENA_MAX, 2);
    // Before the toolkit's application object, as before any looper.
    PlatformContext::Begin();
    auto* app = StartNativeApplication(gArgc, gArgv);
    MarkMainThread();
    app->setQuitOnLastWindowClosed(false);
    // A thread that ends wakes the main thread, which may wait for it.
    SetThreadEndedHook(&WakeMain);
    Main();
}

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnMainAsync(std::function<void()> function, const char* caller)
{
    MainEntry entry;
    entry.entry.task = std::move(function);
    Push(std::move(entry), caller);
}

void RunOnMainInTurn(std::function<void()> function, const char* caller)
{
    QueueEntry entry;
    entry.task = std::move(function);
    Main(caller).inTurn->Push(std::move(entry));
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
    MainThread& state = Main();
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
        QCoreApplication::sendPostedEvents(state.receiver, 0);
        // Entries held back from a deeper wait that has ended.
        RunHeld(state);
        if (done())
            return true;
        if (timeoutMs >= 0 && (expired || Clock::now() >= deadline))
            return false;
        // Woken by any desktop event, the entries among them.
#ifdef NIBBLET_TEST_HOOKS
        state.waitRounds++;
#endif
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool ServeCallsUntil(const std::function<bool()>& done, int timeoutMs)
{
    AssertMainThread();
    MainThread& state = Main();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // One level deeper: the application's entries stay where they are.
    state.depth++;
    state.callWaiters++;
    bool result = false;
    for (;;) {
        const unsigned long seen = state.callsPosted.load();
        QCoreApplication::sendPostedEvents(state.receiver, kCallEvent);
        if (done()) {
            result = true;
            break;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            break;
        std::unique_lock guard(state.callLock);
        auto posted = [&state, seen] { return state.callsPosted.load() != seen; };
        if (timeoutMs < 0)
            state.callPosted.wait(guard, posted);
        else
            state.callPosted.wait_until(guard, deadline, posted);
    }
    state.callWaiters--;
    state.depth--;
    return result;
}

bool MainPort::Push(QueueEntry entry)
{
    if (IsClosed())
        return false;
    MainEntry queued;
    queued.entry = std::move(entry);
    queued.application = shared_from_this();
    return platform::Push(std::move(queued), __builtin_FUNCTION());
}

void MainPort::Close()
{
    AssertMainThread();
    // Entries still queued are dropped as they arrive.
    fClosed = true;
}

ApplicationMessagesInside::ApplicationMessagesInside() : fDepth(Main().depth)
{
    AssertMainThread();
    MainThread& state = Main();
    state.depth = 0;
    // What was held back before the loop about to run gets its turn there.
    if (!state.held.empty())
        RunOnMainAsync([] {});
}

ApplicationMessagesInside::~ApplicationMessagesInside()
{
    Main().depth = fDepth;
}

#ifdef NIBBLET_TEST_HOOKS
long MainWakeups()
{
    return Main().wakeups.load();
}

long MainWaitRounds()
{
    return Main().waitRounds.load();
}
#endif

}  // namespace platform
