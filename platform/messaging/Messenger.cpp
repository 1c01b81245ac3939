// SPDX-License-Identifier: MIT
#include "Messenger.h"

#include "Handler.h"
#include "Looper.h"
#include "LooperPrivate.h"
#include "Message.h"
#include "MessengerAccess.h"

// Addresses a looper, or one handler in it, through weak references to the looper's port and the
// handler's life. The constructor reads both objects, so they must exist at that moment;
// afterwards sending and the alive test use the port and compare the stored pointers without
// following them. A message is copied into a queue entry and pushed to the port.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
    status_t error = B_OK;
    if (handler) {
        BLooper* own = handler->Looper();
        if (!own)
            error = B_BAD_HANDLER;  // not added to any looper yet
        else if (looper && looper != own)
            error = B_BAD_VALUE;
        else {
            fHandler = const_cast<BHandler*>(handler);
            fLooper = own;
            if (handler != own)
                fHandlerLife = platform::LooperAccess::LifeOf(handler);
        }
    } else if (looper) {
        fLooper = const_cast<BLooper*>(looper);
    } else {
        error = B_BAD_VALUE;
    }
    if (fLooper)
        fPort = platform::LooperAccess::Private(fLooper)->port;
    if (result)
        *result = error;
}

namespace {

// Compares the owners rather than the locked pointers, so two references to different objects stay
// unequal after both have expired; two empty ones are equal.
template <typename T>
bool SameOwner(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

// The answer describes this moment only: the target may go before a following SendMessage.
bool BMessenger::IsTargetAlive() const
{
    std::shared_ptr<platform::LooperPort> port = fPort.lock();
    if (!port || port->IsClosed())
        return false;
    return !fHandler || fHandler == fLooper || !fHandlerLife.expired();
}

bool BMessenger::operator==(const BMessenger& other) const
{
    // A looper's own messengers hold no handler's life.
    return SameOwner(fPort, other.fPort) && SameOwner(fHandlerLife, other.fHandlerLife);
}

status_t BMessenger::SendMessage(uint32 command) const
{
    BMessage message(command);
    return SendMessage(&message);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo) const
{
    if (!message)
        return B_BAD_VALUE;
    if (!fLooper)
        return B_BAD_HANDLER;
    std::shared_ptr<platform::LooperPort> port = fPort.lock();
    if (!port)
        return B_ERROR;
    platform::QueueEntry entry;
    // The queue owns a copy, so the caller keeps its message and may change it at once. B_OK means
    // queued, not handled.
    entry.message = std::make_unique<BMessage>(*message);
    // The handler is checked on the looper's thread when the message arrives.
    entry.handler = fHandler == fLooper ? nullptr : fHandler;
    // Travels with the entry because the bare handler pointer cannot show whether its object still
    // exists.
    entry.handlerLife = fHandlerLife;
    return port->Push(std::move(entry)) ? B_OK : B_ERROR;
}

BLooper* BMessenger::Target(BHandler** handler) const
{
    if (handler)
        *handler = fHandler;
    return fLooper;
}

namespace platform {

BMessenger MessengerAccess::Make(BLooper* looper, std::shared_ptr<LooperPort> port)
{
    BMessenger messenger;
    messenger.fLooper = looper;
    messenger.fPort = std::move(port);
    return messenger;
}

std::shared_ptr<LooperPort> MessengerAccess::PortOf(const BMessenger& messenger)
{
    return messenger.fPort.lock();
}

}  // namespace platform
