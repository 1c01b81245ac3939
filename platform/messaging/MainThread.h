// SPDX-License-Identifier: MIT
// Reaching the main thread, where every native object lives.
//
// What the queue keeps is in the platform's context: a post before the
// context begins or after it ends names its caller and aborts.
//
// The main thread has one queue, the toolkit's own: the application's
// messages and the layer's calls are posted events of two types, in the
// order they were posted among everything else posted there. The toolkit
// wakes a sleeping main thread once, however many posts follow before it
// looks. The application handles one message at a time: a wait of the main
// thread inside one (a window's lock) serves the layer's calls only; the
// messages that arrive meanwhile are held back, in order, until the first
// message has been handled.
#pragma once

#include <functional>
#include <memory>

#include "LooperPort.h"

namespace platform {

bool IsMainThread();

// Queues the function for the main thread and returns. It runs in order with
// everything queued there, also inside a wait of the main thread.
void RunOnMainAsync(std::function<void()> function, const char* caller = __builtin_FUNCTION());

// Queues the function for the main thread as an application message is
// queued: it runs behind the messages posted before it, and never inside a
// wait of the main thread that serves another entry.
void RunOnMainInTurn(std::function<void()> function,
                     const char* caller = __builtin_FUNCTION());

// Runs the function on the main thread and waits for it. On the main thread
// itself it runs at once (a queued call to the own thread would never run).
// Only for making and taking down native objects: ordinary dispatch posts.
void RunOnMainSync(const std::function<void()>& function);

// Wakes the main thread when it waits, so that it looks again at what it
// waits for (a thread has ended, a flag has changed).
void WakeMain();

// On the main thread: serves events and the main thread's queue until done()
// holds or the timeout (ms, negative: none) passes. Gives done()'s last
// answer. done() is asked again whenever something reached the main thread;
// whatever it depends on must post to the main thread or wake it (WakeMain).
// pollMs > 0 also asks every pollMs: only for the test driver, whose
// conditions may change without telling anyone.
bool ServeEventsUntil(const std::function<bool()>& done, int timeoutMs = -1, int pollMs = 0);

// On the main thread, once the display has gone: runs the calls queued for
// the main thread, and only those, until done() holds or the timeout (ms,
// negative: none) passes. The desktop's own events are not touched. done()
// is asked again whenever something was queued for the main thread.
bool ServeCallsUntil(const std::function<bool()>& done, int timeoutMs = -1);

// Main thread: while it lives, the main thread's queue is served as at the
// top, application messages included. For the modal loop of a question box
// on the main thread, which the application's messages reach as they would
// on the platform.
class ApplicationMessagesInside {
public:
    ApplicationMessagesInside();
    ~ApplicationMessagesInside();
    ApplicationMessagesInside(const ApplicationMessagesInside&) = delete;
    ApplicationMessagesInside& operator=(const ApplicationMessagesInside&) = delete;

private:
    int fDepth;
};

// Makes the desktop's application object when none exists yet. Needed before
// any native object; BApplication calls it.
void EnsureNativeApplication();

// The application's port: its entries go into the main thread's queue,
// behind everything posted before them, and reach deliver() one at a time on
// the main thread, never inside another entry of the queue. Once closed, what
// is still queued is dropped there.
struct MainPort : LooperPort, std::enable_shared_from_this<MainPort> {
    explicit MainPort(std::function<void(QueueEntry&)> deliver) : fDeliver(std::move(deliver))
    {
        served = true;
    }

    bool Push(QueueEntry entry) override;
    // Main thread only.
    void Close() override;
    void Deliver(QueueEntry& entry) { fDeliver(entry); }

private:
    std::function<void(QueueEntry&)> fDeliver;
};

#ifdef NIBBLET_TEST_HOOKS
// For tests: how many posts have found the main thread asleep (each woke it),
// and how often a wait of the main thread has gone to sleep.
long MainWakeups();
long MainWaitRounds();
#endif

}  // namespace platform
