// SPDX-License-Identifier: MIT
// An address for messages: a handler and its looper. It holds the looper's
// queue weakly, never the looper: once the target has quit, sending fails
// and touches nothing of it.
#pragma once

#include <memory>

#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

namespace platform {
struct HandlerLife;
struct LooperPort;
struct MessengerAccess;
}  // namespace platform

class BMessenger {
public:
    BMessenger() = default;
    // On the target's thread, or while its lock is held, or before it runs:
    // the handler must be alive while the messenger is made.
    explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
                        status_t* result = nullptr);

    // Whether it was made for a target. A valid messenger may still fail to
    // send: its target may have quit since.
    bool IsValid() const { return fLooper != nullptr; }
    // Whether the target still takes messages: its looper runs, and the
    // handler it names is still there.
    bool IsTargetAlive() const;
    // Queues a copy of the message. B_BAD_HANDLER without a target, B_ERROR
    // once it has quit. A handler that has left its looper by the time the
    // message arrives does not get it.
    status_t SendMessage(uint32 command) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr) const;
    // Where the messenger points. The objects may be gone, and others made
    // at their addresses since: compare messengers, not these.
    BLooper* Target(BHandler** handler) const;

    // The same target: the same looper's queue and the same handler, never
    // merely objects at the same addresses.
    bool operator==(const BMessenger& other) const;

private:
    friend struct platform::MessengerAccess;
    std::weak_ptr<platform::LooperPort> fPort;
    // Empty when the target is the looper itself.
    std::weak_ptr<platform::HandlerLife> fHandlerLife;
    BHandler* fHandler = nullptr;
    BLooper* fLooper = nullptr;
};
