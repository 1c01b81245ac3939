/*
 * Keeps a message and a target, and on Invoke() posts a stamped copy of the message there.
 * SetTarget() stores the pair as given; Target() works out the looper afresh on each call, so
 * Invoke() follows a handler that has joined a looper since.
 */
#include "Invoker.h"

#include "Handler.h"
#include "Looper.h"
#include "Message.h"
#include "OS.h"

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message)
{
    SetTarget(handler, looper);
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
    // Resetting to the message already held would delete it and leave a dangling pointer.
    if (message != fMessage.get())
        fMessage.reset(message);
    return B_OK;
}

uint32 BInvoker::Command() const
{
    return fMessage ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
    // A handler that already belongs to a looper must be that looper's.
    if (handler && looper && handler->Looper() && handler->Looper() != looper) {
        // A refused pair also drops the previous target, so Target() then falls back to
        // _DefaultLooper().
        fHandler = nullptr;
        fLooper = nullptr;
        return B_BAD_VALUE;
    }
    fHandler = const_cast<BHandler*>(handler);
    fLooper = const_cast<BLooper*>(looper);
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    BLooper* targetLooper = fLooper;
    if (fHandler && fHandler->Looper())
        targetLooper = fHandler->Looper();
    if (!fHandler && !fLooper)
        targetLooper = _DefaultLooper();
    if (looper)
        *looper = targetLooper;
    return fHandler ? fHandler : targetLooper;
}

status_t BInvoker::Invoke(BMessage* message)
{
    const BMessage* source = message ? message : fMessage.get();
    if (!source)
        return B_BAD_VALUE;
    BLooper* looper = nullptr;
    BHandler* handler = Target(&looper);
    if (!looper)
        return B_BAD_HANDLER;

    BMessage copy(*source);
    // A name can hold several values, so an old "when" or "source" goes first. The stored message
    // stays unstamped.
    copy.RemoveName("when");
    copy.AddInt64("when", system_time());
    copy.RemoveName("source");
    copy.AddPointer("source", _Source());
    return looper->PostMessage(&copy, handler == looper ? nullptr : handler);
}
