// The queue of a looper. The desktop side posts input into it, so it is
// shared: once the looper has quit, the port is closed and posts are dropped.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Message.h"

class BHandler;

namespace platform {

struct QueueEntry {
    std::unique_ptr<BMessage> message;
    BHandler* handler = nullptr;
    std::function<void()> task;  // layer-internal work, run instead of a message
};

struct LooperPort {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<QueueEntry> queue;
    bool closed = false;

    bool Push(QueueEntry entry)
    {
        {
            std::lock_guard guard(lock);
            if (closed)
                return false;
            queue.push_back(std::move(entry));
        }
        wake.notify_one();
        return true;
    }

    // Waits for the next entry; none once the port is closed.
    std::optional<QueueEntry> Pop()
    {
        std::unique_lock guard(lock);
        wake.wait(guard, [this] { return closed || !queue.empty(); });
        if (closed)
            return std::nullopt;
        QueueEntry entry = std::move(queue.front());
        queue.pop_front();
        return entry;
    }

    void Close()
    {
        std::deque<QueueEntry> dropped;
        {
            std::lock_guard guard(lock);
            closed = true;
            dropped.swap(queue);
        }
        wake.notify_all();
    }
};

}  // namespace platform
