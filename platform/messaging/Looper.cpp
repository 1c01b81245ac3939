// SPDX-License-Identifier: MIT
#include "Looper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GuardedMutex.h"
#include "LooperChecks.h"
#include "LooperPrivate.h"
#include "MainThread.h"
#include "PlatformContext.h"

namespace {

thread_local BLooper* tCurrentLooper = nullptr;

// Every looper there is, in the platform's context: a looper's thread is
// joined before the context ends.
struct LooperList : platform::PlatformContext::Part {
    platform::GuardedMutex lock;
    std::vector<BLooper*> loopers GUARDED_BY(lock);
};

LooperList& Loopers(const char* function = __builtin_FUNCTION())
{
    return platform::PlatformContext::Get<LooperList>(function);
}

#if !defined(NDEBUG) || defined(NIBBLET_TEST_HOOKS)
// How long a debug build waits at the end for a looper thread that does not
// end before it names the thread and aborts; tests may shorten it.
std::atomic<int> gOverdueMs{60000};
#endif

// The looper thread's whole life: the loop, the hook at its end, and the
// looper's deletion.
void ThreadMain(BLooper* looper)
{
    auto* priv = platform::LooperAccess::Private(looper);
    tCurrentLooper = looper;

    std::shared_ptr<platform::ThreadPort> port =
        std::static_pointer_cast<platform::ThreadPort>(priv->port);
    while (std::optional<platform::QueueEntry> entry = port->Pop()) {
        looper->Lock();
        if (entry->task)
            entry->task();
        else
            platform::LooperAccess::DispatchOne(looper, *entry);
        if (priv->hooks)
            priv->hooks->AfterDispatch();
        const bool quit = priv->quitting.load();
        looper->Unlock();
        if (quit)
            break;
    }
    port->Close();
    looper->Lock();
    if (priv->hooks)
        priv->hooks->LoopEnded();
    looper->Unlock();
    tCurrentLooper = nullptr;
    delete looper;
}

}  // namespace

BLooper::BLooper(const char* name, int32 priority) : BHandler(name), fPriv(std::make_unique<Private>())
{
    fPriv->priority = priority;
    AddHandler(this);
    LooperList& list = Loopers();
    platform::GuardedLock guard(list.lock);
    list.loopers.push_back(this);
    fPriv->listed = true;
}

BLooper::~BLooper()
{
    fPriv->port->Close();
    platform::LeaveLooperList(this);
    for (BHandler* handler : fPriv->handlers)
        handler->fLooper = nullptr;
    fPriv->handlers.clear();
}

thread_id BLooper::Run()
{
    if (fPriv->running.exchange(true))
        return fPriv->id;
    fPriv->port->served = true;
    // The main thread may wait for the last thread to end.
    platform::SetThreadEndedHook(&platform::WakeMain);
    // Out of threads or memory the thread cannot be made: that is an answer
    // for the caller, never an exception.
    const thread_id id = platform::SpawnThread(
        [this] {
            ThreadMain(this);
            return int32(0);
        },
        Name(), fPriv->priority, {.looper = true});
    if (id < 0) {
        fPriv->port->served = false;
        fPriv->running = false;
        return id;
    }
    fPriv->id = id;
    resume_thread(id);
    return fPriv->id;
}

bool BLooper::Private::HasHandler(const BHandler* handler,
                                  const std::weak_ptr<platform::HandlerLife>& life) const
{
    for (const BHandler* own : handlers) {
        if (own != handler)
            continue;
        // The same address; the same handler only with the same life.
        const std::weak_ptr<platform::HandlerLife> ownLife = platform::LooperAccess::LifeOf(own);
        return !life.owner_before(ownLife) && !ownLife.owner_before(life);
    }
    return false;
}

void platform::LooperAccess::DispatchOne(BLooper* looper, QueueEntry& entry)
{
    AssertOnLooperThread(looper);
    AssertLockedBy(looper);
    BLooper::Private* priv = looper->fPriv.get();
    BHandler* handler = entry.handler;
    // A handler named by a messenger may have gone, or moved to another
    // looper, since the message was posted.
    if (handler && handler != looper && !priv->HasHandler(handler, entry.handlerLife))
        return;
    BMessage* message = entry.message.get();
    BMessage* previous = priv->current;
    priv->current = message;
    looper->DispatchMessage(message, handler ? handler : looper);
    priv->current = previous;
}

void BLooper::Quit()
{
    if (!fPriv->running.load()) {
        // Never started: nothing runs on it, so it goes at once.
        while (IsLocked())
            Unlock();
        if (fPriv->hooks)
            fPriv->hooks->LoopEnded();
        delete this;
        return;
    }
    if (CurrentLooper() == this) {
        fPriv->quitting = true;
        return;
    }
    // From another thread: the loop ends when it reaches this entry.
    platform::AssertLockedBy(this);
    Private* priv = fPriv.get();
    priv->PostTask([priv] { priv->quitting = true; });
    if (IsLocked())
        Unlock();
}

bool BLooper::QuitRequested()
{
    return true;
}

status_t BLooper::PostMessage(uint32 command)
{
    BMessage message(command);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
    if (!message)
        return B_BAD_VALUE;
    if (handler && handler->Looper() != this)
        return B_BAD_HANDLER;
    platform::QueueEntry entry;
    entry.message = std::make_unique<BMessage>(*message);
    entry.handler = handler;
    if (handler)
        entry.handlerLife = handler->fLife;
    // A looper that has quit takes nothing any more.
    return fPriv->port->Push(std::move(entry)) ? B_OK : B_ERROR;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const
{
    return fPriv->current;
}

bool BLooper::Lock()
{
    if (platform::IsMainThread() && !IsLocked()) {
        // The main thread never waits for a looper's lock: the looper's
        // thread may be waiting for the main thread. What the main thread
        // needs of a running window it posts there; it locks only what no
        // other thread holds (the application, a window it builds or one
        // that never ran). A lock held elsewhere is refused, not waited for.
        if (!fPriv->lock.try_lock()) {
#ifdef NIBBLET_THREAD_CHECKS
            platform::ThreadRuleBroken("BLooper::Lock",
                                       "on the main thread found the lock held by another "
                                       "thread; the main thread never waits for it");
#endif
            return false;
        }
    } else {
        fPriv->lock.lock();
    }
    fPriv->owner = std::this_thread::get_id();
    fPriv->lockDepth++;
    return true;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
    // As Lock: the main thread takes a lock that is free or gives up at
    // once, whatever the timeout.
    const bool locked = platform::IsMainThread() || timeout <= 0
        ? fPriv->lock.try_lock()
        : fPriv->lock.try_lock_for(std::chrono::microseconds(timeout));
    if (!locked)
        return B_TIMED_OUT;
    fPriv->owner = std::this_thread::get_id();
    fPriv->lockDepth++;
    return B_OK;
}

void BLooper::Unlock()
{
    if (!IsLocked())
        return;
    Private* priv = fPriv.get();
    const bool last = --priv->lockDepth == 0;
    if (last)
        priv->owner = std::thread::id();
    priv->lock.unlock();
}

bool BLooper::IsLocked() const
{
    return fPriv->owner.load() == std::this_thread::get_id();
}

thread_id BLooper::Thread() const
{
    return fPriv->id;
}

bool BLooper::IsRunning() const
{
    return fPriv->running.load();
}

void BLooper::AddHandler(BHandler* handler)
{
    if (!handler || handler->fLooper == this)
        return;
    handler->fLooper = this;
    fPriv->handlers.push_back(handler);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    auto& list = fPriv->handlers;
    auto it = std::find(list.begin(), list.end(), handler);
    if (it == list.end())
        return false;
    list.erase(it);
    handler->fLooper = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const
{
    return int32(fPriv->handlers.size());
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
    LooperList& list = Loopers();
    platform::GuardedLock guard(list.lock);
    for (BLooper* looper : list.loopers)
        if (looper->fPriv->id == thread)
            return looper;
    return nullptr;
}

BLooper* BLooper::CurrentLooper()
{
    return tCurrentLooper;
}

bool platform::HoldsOrBuilds(const BLooper* looper)
{
    return looper->IsLocked() || !looper->IsRunning();
}

bool platform::OnLooperThread(const BLooper* looper)
{
    return BLooper::CurrentLooper() == looper;
}

void platform::SetCurrentLooper(BLooper* looper)
{
    tCurrentLooper = looper;
}

void platform::QuitLooperThreads()
{
    LooperList& list = Loopers();
    platform::GuardedLock guard(list.lock);
    for (BLooper* looper : list.loopers) {
        // Under the registry's lock the looper is still there: its
        // destructor leaves the registry first.
        auto* priv = LooperAccess::Private(looper);
        if (priv->running.load())
            priv->PostTask([priv] { priv->quitting = true; });
    }
}

void platform::LeaveLooperList(BLooper* looper)
{
    auto* priv = LooperAccess::Private(looper);
    if (!priv->listed.exchange(false))
        return;
    LooperList& list = Loopers();
    platform::GuardedLock guard(list.lock);
    std::erase(list.loopers, looper);
}

void platform::ForgetLoopersLeft()
{
    LooperList& list = Loopers();
    platform::GuardedLock guard(list.lock);
    for (BLooper* looper : list.loopers)
        LooperAccess::Private(looper)->listed = false;
    list.loopers.clear();
}

#ifdef NIBBLET_TEST_HOOKS
void platform::SetLooperThreadsOverdue(int ms)
{
    gOverdueMs = ms;
}
#endif

namespace {

// Waits until no thread of the kind is left (at most the timeout; negative:
// for certain) and joins those that have ended.
bool WaitForThreadsOf(platform::ThreadKind kind, int timeoutMs, const char* what)
{
    auto none = [kind] { return platform::CountThreads(kind) == 0; };
    // Without a timeout the wait is for certain. A thread that never ends
    // is a bug, which a debug build names and ends on after a long while
    // instead of hanging.
    const bool certain = timeoutMs < 0;
#if !defined(NDEBUG) || defined(NIBBLET_TEST_HOOKS)
    if (certain)
        timeoutMs = gOverdueMs.load();
#endif
    bool all = false;
    if (platform::IsMainThread()) {
        // A window's last steps need the main thread: serve its calls.
        all = platform::ServeCallsUntil(none, timeoutMs);
    } else {
        all = platform::WaitForNoThreads(kind, timeoutMs);
    }
    if (!all && certain) {
        for (const std::string& name : platform::ThreadNames(kind))
            fprintf(stderr, "%s %s did not end\n", what, name.c_str());
        abort();
    }
    platform::JoinEndedThreads();
    return all;
}

}  // namespace

bool platform::WaitForLooperThreads(int timeoutMs)
{
    return WaitForThreadsOf(ThreadKind::kLoopers, timeoutMs, "looper thread");
}

void platform::EndAllThreads()
{
    // What threads wait for that nobody gives now (answers to questions) is
    // given, so that they go on to their end.
    PlatformContext::LetWaitersGo();
    QuitLooperThreads();
    WaitForLooperThreads(-1);
    CancelUnstartedThreads();
    WaitForThreadsOf(ThreadKind::kAll, -1, "thread");
}
