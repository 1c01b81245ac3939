// SPDX-License-Identifier: MIT
#include "MessageRunner.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "Message.h"

// Sends copies of one message to a target at a fixed interval from a thread of its own. The
// constructor copies the message into that thread, which sleeps on the condition variable between
// sends; the destructor sets stop under the lock, wakes the thread and joins it.
struct BMessageRunner::Private {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
    status_t status = B_BAD_VALUE;
};

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32 count)
    : fPriv(std::make_unique<Private>())
{
    // These cases start no thread and leave the status at B_BAD_VALUE.
    if (message == nullptr || !target.IsValid() || count == 0)
        return;
    const auto period = std::chrono::microseconds(interval > 0 ? interval : 1);
    Private* priv = fPriv.get();
    try {
        priv->thread = std::thread([priv, target, copy = BMessage(*message), period, count] {
            int32 left = count;
            std::unique_lock guard(priv->lock);
            while (left != 0) {
                // True means stop was set; false means a full period passed, so the first message
                // also waits one period.
                if (priv->wake.wait_for(guard, period, [priv] { return priv->stop; }))
                    return;
                BMessage sent(copy);
                // A target that has quit takes no more.
                if (target.SendMessage(&sent) != B_OK)
                    return;
                // A negative count is never lowered, so it repeats until stopped or refused.
                if (left > 0)
                    left--;
            }
        });
        priv->status = B_OK;
    } catch (const std::system_error&) {
        priv->status = B_ERROR;
    }
}

BMessageRunner::~BMessageRunner()
{
    {
        std::lock_guard guard(fPriv->lock);
        fPriv->stop = true;
    }
    fPriv->wake.notify_all();
    if (fPriv->thread.joinable())
        fPriv->thread.join();
}

status_t BMessageRunner::InitCheck() const
{
    return fPriv->status;
}
