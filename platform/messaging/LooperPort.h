// SPDX-License-Identifier: MIT
// The queue of a looper. Whoever posts to a looper holds only its port, never
// the looper: once the looper has quit, the port is closed and posts fail.
// Two kinds of port: a looper thread's own queue (ThreadPort), and the
// application's, which feeds the main thread's queue (MainThread.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Message.h"

class BHandler;

namespace platform {

struct HandlerLife;

struct QueueEntry {
    std::unique_ptr<BMessage> message;
    // Checked against the looper's handlers on its own thread before use:
    // the poster may hold a handler that has gone since, and another may
    // have been made at its address. The handler's life tells them apart.
    BHandler* handler = nullptr;
    std::weak_ptr<HandlerLife> handlerLife;
    std::function<void()> task;  // layer-internal work, run instead of a message
};

struct LooperPort {
public:
    virtual ~LooperPort() = default;

    // Queues the entry and wakes the consumer. False, dropping the entry,
    // once the port is closed.
    virtual bool Push(QueueEntry entry) = 0;
    // No more entries; those queued are dropped.
    virtual void Close() = 0;
    bool IsClosed() const { return fClosed.load(); }

    // Whether a thread takes the entries: false for a looper that has not
    // run (yet), whose queue nobody reads.
    std::atomic<bool> served{false};

protected:
    std::atomic<bool> fClosed{false};
};

// The queue of a looper that runs on a thread of its own.
struct ThreadPort : LooperPort {
public:
    bool Push(QueueEntry entry) override
    {
        {
            std::lock_guard guard(fLock);
            if (fClosed.load())
                return false;
            fQueue.push_back(std::move(entry));
        }
        fWake.notify_one();
        return true;
    }

    // Waits for the next entry; none once the port is closed.
    std::optional<QueueEntry> Pop()
    {
        std::unique_lock guard(fLock);
        fWake.wait(guard, [this] { return fClosed.load() || !fQueue.empty(); });
        if (fClosed.load())
            return std::nullopt;
        QueueEntry entry = std::move(fQueue.front());
        fQueue.pop_front();
        return entry;
    }

    void Close() override
    {
        // Dropped entries are destroyed outside the lock: a task's captures
        // may post elsewhere as they go (an unanswered question's reply).
        std::deque<QueueEntry> dropped;
        {
            std::lock_guard guard(fLock);
            fClosed = true;
            dropped.swap(fQueue);
        }
        fWake.notify_all();
    }

private:
    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<QueueEntry> fQueue;
};

}  // namespace platform
