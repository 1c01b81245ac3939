#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Looper.h"
#include "LooperPort.h"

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
    BMessage* current = nullptr;
    std::vector<BHandler*> handlers;

    // Whether the handler is still one of this looper's: a post may name a
    // handler that has gone since. Only compared, never followed.
    bool HasHandler(const BHandler* handler) const
    {
        for (const BHandler* own : handlers)
            if (own == handler)
                return true;
        return false;
    }

    // Queues layer-internal work for the looper's thread.
    bool PostTask(std::function<void()> task)
    {
        platform::QueueEntry entry;
        entry.task = std::move(task);
        return port->Push(std::move(entry));
    }
};

namespace platform {
// Makes the looper the calling thread's own (the application on the main thread).
void SetCurrentLooper(BLooper* looper);
// For tests: the next count looper threads cannot be made, as when the
// system is out of threads.
void RefuseThreadStarts(int count);
}  // namespace platform
