// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Looper.h"
#include "LooperPort.h"
#include "Threads.h"

namespace platform {

// What a kind of looper does around its loop besides handling messages: a
// window publishes what it drew and tears down its views.
struct LooperHooks {
    // On the looper's thread with the lock held, after every message and task.
    virtual void AfterDispatch() = 0;
    // With the lock held, once the loop has ended or a looper that never ran
    // quits; the looper is deleted next.
    virtual void LoopEnded() = 0;

protected:
    ~LooperHooks() = default;
};

}  // namespace platform

struct BLooper::Private {
    // A thread's own queue; the application's feeds the main thread's.
    std::shared_ptr<platform::LooperPort> port = std::make_shared<platform::ThreadPort>();
    std::recursive_timed_mutex lock;
    std::atomic<std::thread::id> owner{};
    int lockDepth = 0;  // touched only by the owner
    thread_id id = -1;
    int32 priority = B_NORMAL_PRIORITY;
    std::atomic<bool> running{false};
    std::atomic<bool> quitting{false};
    // In the list of loopers, which lives in the platform's context.
    std::atomic<bool> listed{false};
    BMessage* current = nullptr;
    std::vector<BHandler*> handlers;
    // Set by the kind of looper that has any, before its thread runs.
    platform::LooperHooks* hooks = nullptr;

    // Whether the handler is still one of this looper's, the very one the
    // post named: it may have gone since, and a new handler may have been
    // made at its address. Only the looper's own handlers are followed.
    bool HasHandler(const BHandler* handler, const std::weak_ptr<platform::HandlerLife>& life) const;

    // Queues layer-internal work for the looper's thread.
    bool PostTask(std::function<void()> task)
    {
        platform::QueueEntry entry;
        entry.task = std::move(task);
        return port->Push(std::move(entry));
    }
};

namespace platform {

struct LooperAccess {
    static BLooper::Private* Private(const BLooper* looper) { return looper->fPriv.get(); }
    // The handler's life, which a post or a messenger holds weakly.
    static std::weak_ptr<HandlerLife> LifeOf(const BHandler* handler) { return handler->fLife; }
    // Hands the entry's message to its handler (none: the looper), as the
    // current message. A handler that has left the looper since the post,
    // or gone, gets nothing.
    static void DispatchOne(BLooper* looper, QueueEntry& entry);
};

// Takes the looper out of the list of loopers, if it is there still.
void LeaveLooperList(BLooper* looper);
// At the end of the platform's context: loopers that never ran and have not
// been deleted leave the list, which goes with the context, so that their
// destructors later do not reach it.
void ForgetLoopersLeft();
// Whether the looper is in the list; false once the context has ended.
inline bool InLooperList(const BLooper* looper)
{
    return LooperAccess::Private(looper)->listed.load();
}

// Makes the looper the calling thread's own (the application on the main thread).
void SetCurrentLooper(BLooper* looper);
// Asks every looper that runs on a thread of its own to end its loop after
// the message in hand, asking nobody: for the end of the program.
void QuitLooperThreads();
// Waits until every looper thread has finished (at most the timeout, in ms;
// negative: for certain) and joins those that have: before the program
// ends, none may still be leaving. True when none is left running. A wait
// for certain that does not end is a bug: a debug build names the threads
// and aborts after a long while.
bool WaitForLooperThreads(int timeoutMs);
// As the application ends: lets every thread go that waits for what nobody
// gives now (PlatformContext::LetWaitersGo), quits the looper threads and
// waits for certain until every thread has ended, spawned threads too, and
// is joined. Threads never resumed end without running.
void EndAllThreads();
#ifdef NIBBLET_TEST_HOOKS
// For tests: how long a wait for certain lasts before it aborts.
void SetLooperThreadsOverdue(int ms);
#endif
}  // namespace platform
