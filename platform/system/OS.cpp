// SPDX-License-Identifier: MIT
// Threads of the kernel kit on POSIX threads, and the layer's one table of
// threads: looper threads are made here too. A thread exists from its spawn
// on, so that a failure to make it is reported there, and waits until
// resume_thread lets it run its function. Every thread is joined once it has
// ended, never left detached.
#include "OS.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "PlatformContext.h"
#include "Threads.h"

namespace {

struct ThreadTable;

struct ThreadRecord {
    thread_id id = -1;
    std::function<int32()> body;
    std::string name;
    int32 priority = B_NORMAL_PRIORITY;
    bool looper = false;
    bool resumed = false;
    // Never resumed when the application ended: it ends without its body.
    bool cancelled = false;
    bool finished = false;
    status_t exitValue = 0;
    ThreadTable* table = nullptr;  // outlives the thread
};

// Ended threads are remembered, so that a wait after the end still gives the
// exit value; only the newest of them, so that launching never grows memory.
constexpr size_t kEndedKept = 256;

// In the platform's context: every thread is joined before the context ends,
// so none can reach the table after it has gone.
struct ThreadTable : platform::PlatformContext::Part {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<thread_id, std::shared_ptr<ThreadRecord>> threads;
    std::deque<thread_id> ended;
    // Threads that have ended and wait to be joined.
    std::vector<pthread_t> toJoin;
    int running = 0;  // threads not ended yet
    int loopers = 0;  // of those, looper threads
    thread_id nextId = 1;

    ~ThreadTable() override;
};

ThreadTable& Table(const char* function = __builtin_FUNCTION())
{
    return platform::PlatformContext::Get<ThreadTable>(function);
}

thread_local thread_id tOwnId = -1;
std::atomic<void (*)()> gThreadEnded{nullptr};

#ifdef NIBBLET_TEST_HOOKS
// Looper thread starts that tests make fail, as a system out of threads does.
std::atomic<int> gStartsToRefuse{0};
#endif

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

// Below normal priority a thread is nicer to the others: B_LOW_PRIORITY (5)
// gives nice 10, the lowest priorities the nicest value 19.
int NiceFor(int32 priority)
{
    return std::min(19, 2 * (B_NORMAL_PRIORITY - priority));
}

void ForgetOldestEnded(ThreadTable& table)
{
    while (table.ended.size() > kEndedKept) {
        table.threads.erase(table.ended.front());
        table.ended.pop_front();
    }
}

void JoinAll(std::vector<pthread_t> ended)
{
    for (pthread_t thread : ended) {
        if (pthread_equal(thread, pthread_self()))
            pthread_detach(thread);
        else
            pthread_join(thread, nullptr);
    }
}

// A thread still running would reach the table after it has gone: a bug,
// named here rather than left to corrupt memory.
ThreadTable::~ThreadTable()
{
    {
        std::lock_guard guard(lock);
        for (const auto& [id, record] : threads) {
            if (record->finished)
                continue;
            fprintf(stderr, "thread %d \"%s\" still runs as the application ends\n", int(id),
                    record->name.c_str());
            abort();
        }
    }
    JoinAll(std::move(toJoin));
}

void* ThreadMain(void* argument)
{
    auto* handOver = static_cast<std::shared_ptr<ThreadRecord>*>(argument);
    std::shared_ptr<ThreadRecord> record = std::move(*handOver);
    delete handOver;
    ThreadTable& table = *record->table;
    tOwnId = record->id;
    if (!record->name.empty())
        pthread_setname_np(pthread_self(), record->name.c_str());
    // The priority is a scheduling hint; a refusal changes nothing else.
    if (record->priority < B_NORMAL_PRIORITY)
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), NiceFor(record->priority));
    bool cancelled = false;
    {
        std::unique_lock guard(table.lock);
        table.changed.wait(guard, [&] { return record->resumed || record->cancelled; });
        cancelled = !record->resumed;
    }
    const status_t result = cancelled ? B_ERROR : record->body();
    record->body = nullptr;
    {
        std::lock_guard guard(table.lock);
        record->finished = true;
        record->exitValue = result;
        table.ended.push_back(record->id);
        table.toJoin.push_back(pthread_self());
        table.running--;
        if (record->looper)
            table.loopers--;
        ForgetOldestEnded(table);
    }
    table.changed.notify_all();
    // The thread is joined only after this: the table, and whatever the
    // hook reaches, is still there.
    if (void (*hook)() = gThreadEnded.load())
        hook();
    return nullptr;
}

std::shared_ptr<ThreadRecord> Find(ThreadTable& table, thread_id id)
{
    auto it = table.threads.find(id);
    return it == table.threads.end() ? nullptr : it->second;
}

int Counted(const ThreadTable& table, platform::ThreadKind kind)
{
    return kind == platform::ThreadKind::kLoopers ? table.loopers : table.running;
}

}  // namespace

namespace platform {

thread_id SpawnThread(std::function<int32()> body, const char* name, int32 priority,
                      ThreadOptions options)
{
    ThreadTable& table = Table();
    JoinEndedThreads();
    auto record = std::make_shared<ThreadRecord>();
    record->body = std::move(body);
    record->name = std::string(name ? name : "").substr(0, 15);
    record->priority = priority;
    record->looper = options.looper;
    record->table = &table;
    {
        std::lock_guard guard(table.lock);
        record->id = table.nextId;
        table.nextId = table.nextId == INT32_MAX ? 1 : table.nextId + 1;
        table.threads[record->id] = record;
        table.running++;
        if (record->looper)
            table.loopers++;
    }

    // Out of threads or memory the thread cannot be made: that is an answer
    // for the caller, never an exception.
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    pthread_t thread;
    if (error == 0) {
        if (options.looper) {
#ifdef NIBBLET_TEST_HOOKS
            for (int left = gStartsToRefuse.load(); left > 0 && error == 0;)
                if (gStartsToRefuse.compare_exchange_weak(left, left - 1))
                    error = EAGAIN;
#endif
            if (error == 0 && !LeavesRoom(&attributes))
                error = ENOMEM;
        }
        auto* handOver = new std::shared_ptr<ThreadRecord>(record);
        if (error == 0)
            error = pthread_create(&thread, &attributes, ThreadMain, handOver);
        if (error != 0)
            delete handOver;
        pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
        std::lock_guard guard(table.lock);
        table.threads.erase(record->id);
        table.running--;
        if (record->looper)
            table.loopers--;
        return error == EAGAIN || error == ENOMEM ? B_NO_MEMORY : B_ERROR;
    }
    return record->id;
}

void SetThreadEndedHook(void (*hook)())
{
    gThreadEnded = hook;
}

int CountThreads(ThreadKind kind)
{
    ThreadTable& table = Table();
    std::lock_guard guard(table.lock);
    return Counted(table, kind);
}

bool WaitForNoThreads(ThreadKind kind, int timeoutMs)
{
    ThreadTable& table = Table();
    std::unique_lock guard(table.lock);
    auto none = [&table, kind] { return Counted(table, kind) == 0; };
    if (timeoutMs < 0) {
        table.changed.wait(guard, none);
        return true;
    }
    return table.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), none);
}

std::vector<std::string> ThreadNames(ThreadKind kind)
{
    ThreadTable& table = Table();
    std::lock_guard guard(table.lock);
    std::vector<std::string> names;
    for (const auto& [id, record] : table.threads)
        if ((record->looper || kind == ThreadKind::kAll) && !record->finished)
            names.push_back(std::to_string(id) + " \"" + record->name + "\"");
    return names;
}

void CancelUnstartedThreads()
{
    ThreadTable& table = Table();
    {
        std::lock_guard guard(table.lock);
        for (const auto& [id, record] : table.threads)
            if (!record->resumed)
                record->cancelled = true;
    }
    table.changed.notify_all();
}

void JoinEndedThreads()
{
    ThreadTable& table = Table();
    std::vector<pthread_t> ended;
    {
        std::lock_guard guard(table.lock);
        ended.swap(table.toJoin);
    }
    JoinAll(std::move(ended));
}

#ifdef NIBBLET_TEST_HOOKS
void RefuseThreadStarts(int count)
{
    gStartsToRefuse = count;
}
#endif

}  // namespace platform

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
    if (!function)
        return B_BAD_VALUE;
    return platform::SpawnThread([function, data] { return function(data); }, name, priority, {});
}

status_t resume_thread(thread_id thread)
{
    ThreadTable& table = Table();
    {
        std::lock_guard guard(table.lock);
        std::shared_ptr<ThreadRecord> record = Find(table, thread);
        if (!record || record->finished || record->cancelled)
            return B_BAD_THREAD_ID;
        if (record->resumed)
            return B_BAD_VALUE;  // already running
        record->resumed = true;
    }
    table.changed.notify_all();
    return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
    ThreadTable& table = Table();
    std::unique_lock guard(table.lock);
    std::shared_ptr<ThreadRecord> record = Find(table, thread);
    if (!record)
        return B_BAD_THREAD_ID;
    if (record->id == tOwnId)
        return B_BAD_THREAD_ID;  // a thread cannot outlive itself
    // Waiting for a thread that was never started starts it, as it would
    // otherwise never end.
    if (!record->resumed && !record->cancelled) {
        record->resumed = true;
        table.changed.notify_all();
    }
    table.changed.wait(guard, [&] { return record->finished; });
    if (exitValue)
        *exitValue = record->exitValue;
    return B_OK;
}

thread_id find_thread(const char* name)
{
    if (!name)
        return tOwnId >= 0 ? tOwnId : thread_id(syscall(SYS_gettid));
    ThreadTable& table = Table();
    std::lock_guard guard(table.lock);
    thread_id best = B_NAME_NOT_FOUND;
    for (const auto& [id, record] : table.threads)
        if (!record->finished && record->name == name && (best < 0 || id < best))
            best = id;
    return best;
}

status_t snooze(bigtime_t microseconds)
{
    if (microseconds <= 0)
        return B_OK;
    timespec rest{time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
    return B_OK;
}

bigtime_t system_time()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
