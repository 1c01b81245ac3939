// SPDX-License-Identifier: MIT
#include "Looper.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <string>
#include <unordered_map>

#include "LooperPrivate.h"
#include "MainThread.h"

namespace {

std::atomic<thread_id> gNextLooperThread{1};
thread_local BLooper* tCurrentLooper = nullptr;
thread_local thread_id tCurrentThreadId = -1;

// Never destroyed: a window thread may still end its looper while the
// program's static objects are being destroyed after main has returned.
std::mutex& gLoopersLock = *new std::mutex;
std::vector<BLooper*>& gLoopers = *new std::vector<BLooper*>;

// The looper whose lock the main thread waits for, if any: its thread wakes
// the main thread when it lets the lock go. Only compared, never followed.
std::atomic<const void*> gMainWaitsFor{nullptr};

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
    // The threads running loopers, by id, with their loopers' names: a
    // thread that does not end is named.
    std::unordered_map<thread_id, std::string> running;
    std::vector<pthread_t> ended;
};
ThreadEnds& gThreadEnds = *new ThreadEnds;

#ifndef NDEBUG
// How long a debug build waits at the end for a looper thread that does not
// end before it names the thread and aborts.
constexpr int kOverdueMs = 60000;
#endif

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

void ThreadEnded(thread_id id)
{
    {
        std::lock_guard guard(gThreadEnds.lock);
        gThreadEnds.running.erase(id);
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
    std::lock_guard guard(gLoopersLock);
    gLoopers.push_back(this);
}

BLooper::~BLooper()
{
    fPriv->port->Close();
    {
        std::lock_guard guard(gLoopersLock);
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
    const thread_id id = fPriv->id;
    if (error == 0) {
        JoinEndedThreads();
        {
            std::lock_guard guard(gThreadEnds.lock);
            gThreadEnds.running[id] = Name();
        }
        error = CreateThread(
            &thread, &attributes,
            [](void* looper) -> void* {
                const thread_id id = platform::LooperAccess::Private(static_cast<BLooper*>(looper))->id;
                ThreadMain(static_cast<BLooper*>(looper));
                ThreadEnded(id);
                return nullptr;
            },
            this);
        pthread_attr_destroy(&attributes);
        if (error != 0) {
            std::lock_guard guard(gThreadEnds.lock);
            gThreadEnds.running.erase(id);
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
        // The main thread never blocks on a window: the window may be waiting
        // for it. It serves its queue meanwhile, and the window's thread
        // wakes it when it lets the lock go (Unlock).
        Private* priv = fPriv.get();
        if (!priv->lock.try_lock()) {
            const void* outer = gMainWaitsFor.exchange(priv);
            platform::ServeEventsUntil([priv] {
                gMainWaitsFor = priv;
                std::atomic_thread_fence(std::memory_order_seq_cst);
                return priv->lock.try_lock();
            });
            gMainWaitsFor = outer;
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
    if (!fPriv->lock.try_lock_for(std::chrono::microseconds(timeout)))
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
    if (!last)
        return;
    // The looper may be gone from here on (another thread's Quit): priv is
    // only compared.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (gMainWaitsFor.load() == priv && !platform::IsMainThread())
        platform::WakeMain();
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
    std::lock_guard guard(gLoopersLock);
    for (BLooper* looper : gLoopers)
        if (looper->fPriv->id == thread)
            return looper;
    return nullptr;
}

BLooper* BLooper::CurrentLooper()
{
    return tCurrentLooper;
}

void platform::RefuseThreadStarts(int count)
{
    gStartsToRefuse = count;
}

void platform::SetCurrentLooper(BLooper* looper)
{
    tCurrentLooper = looper;
}

void platform::QuitLooperThreads()
{
    std::lock_guard guard(gLoopersLock);
    for (BLooper* looper : gLoopers) {
        // Under the registry's lock the looper is still there: its
        // destructor leaves the registry first.
        auto* priv = LooperAccess::Private(looper);
        if (priv->running.load())
            priv->PostTask([priv] { priv->quitting = true; });
    }
}

bool platform::WaitForLooperThreads(int timeoutMs)
{
    auto none = [] {
        std::lock_guard guard(gThreadEnds.lock);
        return gThreadEnds.running.empty();
    };
    // Without a timeout the wait is for certain. A thread that never ends
    // is a bug, which a debug build names and ends on after a long while
    // instead of hanging.
    const bool certain = timeoutMs < 0;
#ifndef NDEBUG
    if (certain)
        timeoutMs = kOverdueMs;
#endif
    bool all = false;
    if (platform::IsMainThread()) {
        // A window's last steps need the main thread: serve its calls.
        all = platform::ServeCallsUntil(none, timeoutMs);
    } else {
        std::unique_lock guard(gThreadEnds.lock);
        auto ended = [] { return gThreadEnds.running.empty(); };
        if (timeoutMs < 0)
            gThreadEnds.changed.wait(guard, ended);
        else
            all = gThreadEnds.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), ended);
        all = gThreadEnds.running.empty();
    }
    if (!all && certain) {
        std::lock_guard guard(gThreadEnds.lock);
        for (const auto& [id, name] : gThreadEnds.running)
            fprintf(stderr, "looper thread %d \"%s\" did not end\n", int(id), name.c_str());
        abort();
    }
    JoinEndedThreads();
    return all;
}
