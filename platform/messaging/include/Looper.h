// SPDX-License-Identifier: MIT
// A message loop on a thread of its own, with a queue and a lock. The thread
// holds the lock while it dispatches each message.
#pragma once

#include <memory>

#include "Handler.h"
#include "Message.h"
#include "OS.h"

namespace platform {
struct LooperAccess;
}

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY);
    ~BLooper() override;

    // Starts the looper's thread; the caller must hold the lock, which the
    // call hands over to the new thread. When no thread can be made (out of
    // threads or memory) it gives B_NO_MEMORY or B_ERROR and the looper
    // stays as it was, not running: Quit() then deletes it at once.
    virtual thread_id Run();
    // On the looper's own thread: ends the loop after the current message and
    // deletes the looper. From another thread, with the lock held: asks the
    // loop to end, and returns.
    virtual void Quit();
    virtual bool QuitRequested();

    // Queues a copy of the message for the handler (NULL: the looper itself).
    // B_ERROR once the looper has quit.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr,
                         BHandler* replyTo = nullptr);

    // Hands a message to its handler. B_QUIT_REQUESTED asks QuitRequested
    // and quits when it answers true.
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    void MessageReceived(BMessage* message) override;

    // The message being dispatched, while it is; NULL otherwise.
    BMessage* CurrentMessage() const;

    // Waits for the lock, except on the main thread, which never waits for
    // a looper: there it takes a lock that no other thread holds and gives
    // false for one that another holds (a broken rule, which test and debug
    // builds stop at). What the main thread needs of a running window it
    // posts to the window.
    bool Lock();
    void Unlock();
    bool IsLocked() const;  // by the calling thread
    // As Lock, waiting at most the timeout (microseconds) for the lock; on
    // the main thread B_TIMED_OUT at once for a lock another thread holds.
    status_t LockWithTimeout(bigtime_t timeout);

    thread_id Thread() const;
    bool IsRunning() const;

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;

    // The looper whose thread is the calling one, or NULL.
    static BLooper* LooperForThread(thread_id thread);
    static BLooper* CurrentLooper();

private:
    friend struct platform::LooperAccess;

    struct Private;
    std::unique_ptr<Private> fPriv;
};
