// SPDX-License-Identifier: MIT
#include "Looper.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <condition_variable>

#include "GuardedMutex.h"
#include "LooperChecks.h"
#include "LooperPrivate.h"
#include "MainThread.h"

namespace {

std::atomic<thread_id> gNextLooperThread{1};
thread_local BLooper* tCurrentLooper = nullptr;
thread_local thread_id tCurrentThreadId = -1;

// Never destroyed: a window thread may still end its looper while the
// program's static objects are being destroyed after main has returned.
platform::GuardedMutex& gLoopersLock = *new platform::GuardedMutex;
std::vector<BLooper*>& gLoopers GUARDED_BY(gLoopersLock) = *new std::vector<BLooper*>;

// Thread starts that tests make fail, as a system out of threads does.
std::atomic<int> gStartsToRefuse{0};

// What the program keeps of a limited address space (ulimit -v, -d) when it
// starts another looper thread: the thread's stack, and room to go on and
// tell the user (a message box, a window's pictures). Right at the limit,
// allocations of the toolkit fail where nobody can answer them.
constexpr uint64_t kAddressSpaceKept = 128u << 20;

bool LeavesRoom(const pthread_attr_t* attributes)
{
    rlimit space = {}, data = {};
    const bool limitedSpace = getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
    const bool limitedData = getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
    if (!limitedSpace && !limitedData)
        return true;
    // In pages: the whole address space, resident, shared, text, 0, data
    // and stack.
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, unused = 0, writable = 0;
    FILE* statm = fopen("/proc/self/statm", "re");
    if (!statm)
        return true;
    const int read = fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared,
                            &text, &unused, &writable);
    fclose(statm);
    if (read != 6)
        return true;
    size_t stack = 0;
    pthread_attr_getstacksize(attributes, &stack);
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t needed = uint64_t(stack) + kAddressSpaceKept;
    if (limitedSpace && size * page + needed > uint64_t(space.rlim_cur))
        return false;
    if (limitedData && writable * page + needed > uint64_t(data.rlim_cur))
        return false;
    return true;
}

int CreateThread(pthread_t* thread, const pthread_attr_t* attributes, void* (*main)(void*),
                 void* argument)
{
    for (int left = gStartsToRefuse.load(); left > 0;)
        if (gStartsToRefuse.compare_exchange_weak(left, left - 1))
            return EAGAIN;
    if (!LeavesRoom(attributes))
        return ENOMEM;
    return pthread_create(thread, attributes, main, argument);
}

// Looper threads are joined, not left detached: the program must not end
// while one is still leaving, as its very last steps run the toolkit's
// clean-up of the thread, which needs the toolkit's globals. A thread that
// has finished its looper waits here to be joined. Never destroyed, as the
// loopers' registry.
struct ThreadEnds {
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    std::vector<pthread_t> ended;
};
ThreadEnds& gThreadEnds = *new ThreadEnds;

// Joins the threads that have finished their loopers: they are leaving or
// gone, so this takes no longer than their last steps.
void JoinEndedThreads()
{
    std::vector<pthread_t> ended;
    {
        std::lock_guard guard(gThreadEnds.lock);
        ended.swap(gThreadEnds.ended);
    }
    for (pthread_t thread : ended) {
        if (pthread_equal(thread, pthread_self()))
            pthread_detach(thread);
        else
            pthread_join(thread, nullptr);
    }
}

void ThreadEnded()
{
    {
        std::lock_guard guard(gThreadEnds.lock);
        gThreadEnds.running--;
        gThreadEnds.ended.push_back(pthread_self());
    }
    gThreadEnds.changed.notify_all();
    // The main thread may be waiting for the last one while it serves calls.
    platform::WakeMain();
}

// The looper thread's whole life: the loop, the hook at its end, and the
// looper's deletion.
void ThreadMain(BLooper* looper)
{
    auto* priv = platform::LooperAccess::Private(looper);
    tCurrentLooper = looper;
    tCurrentThreadId = priv->id;
    std::string name = std::string(looper->Name()).substr(0, 15);
    if (!name.empty())
        pthread_setname_np(pthread_self(), name.c_str());
    if (priv->priority < B_NORMAL_PRIORITY)
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);

    std::shared_ptr<platform::ThreadPort> port =
        std::static_pointer_cast<platform::ThreadPort>(priv->port);
    while (std::optional<platform::QueueEntry> entry = port->Pop()) {
        looper->Lock();
        if (entry->task)
            entry->task();
        else
            platform::LooperAccess::DispatchOne(looper, entry->message.get(), entry->handler);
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
    platform::GuardedLock guard(gLoopersLock);
    gLoopers.push_back(this);
}

BLooper::~BLooper()
{
    fPriv->port->Close();
    {
        platform::GuardedLock guard(gLoopersLock);
        gLoopers.erase(std::remove(gLoopers.begin(), gLoopers.end(), this), gLoopers.end());
    }
    for (BHandler* handler : fPriv->handlers)
        handler->fLooper = nullptr;
    fPriv->handlers.clear();
}

thread_id BLooper::Run()
{
    if (fPriv->running.exchange(true))
        return fPriv->id;
    fPriv->id = gNextLooperThread++;
    fPriv->port->served = true;
    // Out of threads or memory the thread cannot be made: that is an answer
    // for the caller, never an exception.
    pthread_attr_t attributes;
    pthread_t thread;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
        JoinEndedThreads();
        {
            std::lock_guard guard(gThreadEnds.lock);
            gThreadEnds.running++;
        }
        error = CreateThread(
            &thread, &attributes,
            [](void* looper) -> void* {
                ThreadMain(static_cast<BLooper*>(looper));
                ThreadEnded();
                return nullptr;
            },
            this);
        pthread_attr_destroy(&attributes);
        if (error != 0) {
            std::lock_guard guard(gThreadEnds.lock);
            gThreadEnds.running--;
        }
    }
    if (error != 0) {
        fPriv->port->served = false;
        fPriv->id = -1;
        fPriv->running = false;
        return error == EAGAIN || error == ENOMEM ? B_NO_MEMORY : B_ERROR;
    }
    return fPriv->id;
}

void platform::LooperAccess::DispatchOne(BLooper* looper, BMessage* message, BHandler* handler)
{
    AssertOnLooperThread(looper);
    AssertLockedBy(looper);
    BLooper::Private* priv = looper->fPriv.get();
    // A handler named by a messenger may have gone, or moved to another
    // looper, since the message was posted.
    if (handler && handler != looper && !priv->HasHandler(handler))
        return;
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
    platform::GuardedLock guard(gLoopersLock);
    for (BLooper* looper : gLoopers)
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

void platform::RefuseThreadStarts(int count)
{
    gStartsToRefuse = count;
}

void platform::SetCurrentLooper(BLooper* looper)
{
    tCurrentLooper = looper;
}

bool platform::WaitForLooperThreads(int timeoutMs)
{
    auto none = [] {
        std::lock_guard guard(gThreadEnds.lock);
        return gThreadEnds.running == 0;
    };
    bool all = false;
    if (platform::IsMainThread()) {
        // A window's last steps need the main thread: serve its calls.
        all = platform::ServeCallsUntil(none, timeoutMs);
    } else {
        std::unique_lock guard(gThreadEnds.lock);
        all = gThreadEnds.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                           [] { return gThreadEnds.running == 0; });
    }
    JoinEndedThreads();
    return all;
}
