// SPDX-License-Identifier: MIT
// Threads of the kernel kit on POSIX threads. A spawned thread exists from
// spawn_thread on, so that a failure to make it is reported there, and waits
// until resume_thread lets it run its function.
#include "OS.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ThreadIdentity.h"

namespace {

struct ThreadRecord {
    thread_id id = -1;
    thread_func function = nullptr;
    void* data = nullptr;
    std::string name;
    int32 priority = B_NORMAL_PRIORITY;
    bool resumed = false;
    bool finished = false;
    status_t exitValue = 0;
};

// Ids of our threads start far above those of loopers, which count from 1, so
// that the two never name the same thread.
constexpr thread_id kFirstThreadId = 0x100000;
// Ended threads are remembered, so that a wait after the end still gives the
// exit value; only the newest of them, so that launching never grows memory.
constexpr size_t kEndedKept = 256;

// Never destroyed: a spawned thread may still end while the program's static
// objects are being destroyed after main has returned.
std::mutex& gLock = *new std::mutex;
std::condition_variable& gChanged = *new std::condition_variable;
std::unordered_map<thread_id, std::shared_ptr<ThreadRecord>>& gThreads =
    *new std::unordered_map<thread_id, std::shared_ptr<ThreadRecord>>;
std::deque<thread_id>& gEnded = *new std::deque<thread_id>;
thread_id gNextId = kFirstThreadId;
thread_local thread_id tOwnId = -1;

// Below normal priority a thread is nicer to the others: B_LOW_PRIORITY (5)
// gives nice 10, the lowest priorities the nicest value 19.
int NiceFor(int32 priority)
{
    return std::min(19, 2 * (B_NORMAL_PRIORITY - priority));
}

void ForgetOldestEnded()
{
    while (gEnded.size() > kEndedKept) {
        gThreads.erase(gEnded.front());
        gEnded.pop_front();
    }
}

void* ThreadMain(void* argument)
{
    auto* handOver = static_cast<std::shared_ptr<ThreadRecord>*>(argument);
    std::shared_ptr<ThreadRecord> record = std::move(*handOver);
    delete handOver;
    tOwnId = record->id;
    // The priority is a scheduling hint; a refusal changes nothing else.
    if (record->priority < B_NORMAL_PRIORITY)
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), NiceFor(record->priority));
    {
        std::unique_lock guard(gLock);
        gChanged.wait(guard, [&] { return record->resumed; });
    }
    const status_t result = record->function(record->data);
    {
        std::lock_guard guard(gLock);
        record->finished = true;
        record->exitValue = result;
        gEnded.push_back(record->id);
        ForgetOldestEnded();
    }
    gChanged.notify_all();
    return nullptr;
}

std::shared_ptr<ThreadRecord> Find(thread_id id)
{
    auto it = gThreads.find(id);
    return it == gThreads.end() ? nullptr : it->second;
}

}  // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
    if (!function)
        return B_BAD_VALUE;
    auto record = std::make_shared<ThreadRecord>();
    record->function = function;
    record->data = data;
    record->name = std::string(name ? name : "").substr(0, 15);
    record->priority = priority;
    {
        std::lock_guard guard(gLock);
        record->id = gNextId;
        gNextId = gNextId == INT32_MAX ? kFirstThreadId : gNextId + 1;
        gThreads[record->id] = record;
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody has to join: waiting goes through the record.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    auto* handOver = new std::shared_ptr<ThreadRecord>(record);
    const int error = pthread_create(&thread, &attributes, ThreadMain, handOver);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete handOver;
        std::lock_guard guard(gLock);
        gThreads.erase(record->id);
        return error == EAGAIN ? B_NO_MEMORY : B_ERROR;
    }
    if (!record->name.empty())
        pthread_setname_np(thread, record->name.c_str());
    return record->id;
}

status_t resume_thread(thread_id thread)
{
    {
        std::lock_guard guard(gLock);
        std::shared_ptr<ThreadRecord> record = Find(thread);
        if (!record || record->finished)
            return B_BAD_THREAD_ID;
        if (record->resumed)
            return B_BAD_VALUE;  // already running
        record->resumed = true;
    }
    gChanged.notify_all();
    return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
    std::unique_lock guard(gLock);
    std::shared_ptr<ThreadRecord> record = Find(thread);
    if (!record)
        return B_BAD_THREAD_ID;
    if (record->id == tOwnId)
        return B_BAD_THREAD_ID;  // a thread cannot outlive itself
    // Waiting for a thread that was never started starts it, as it would
    // otherwise never end.
    if (!record->resumed) {
        record->resumed = true;
        gChanged.notify_all();
    }
    gChanged.wait(guard, [&] { return record->finished; });
    if (exitValue)
        *exitValue = record->exitValue;
    return B_OK;
}

thread_id find_thread(const char* name)
{
    if (!name) {
        if (tOwnId >= 0)
            return tOwnId;
        return thread_id(syscall(SYS_gettid));
    }
    std::lock_guard guard(gLock);
    thread_id best = B_NAME_NOT_FOUND;
    for (const auto& [id, record] : gThreads)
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

void platform::AdoptThreadId(thread_id id)
{
    tOwnId = id;
}
