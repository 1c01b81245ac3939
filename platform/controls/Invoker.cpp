// SPDX-License-Identifier: MIT
#include "Invoker.h"

#include <functional>

#include "Handler.h"
#include "Looper.h"
#include "Message.h"
#include "InvokerPrivate.h"
#include "OS.h"

struct BInvoker::Private {
    std::unique_ptr<BMessage> message;
    BHandler* handler = nullptr;
    BLooper* looper = nullptr;
    std::function<BLooper*()> defaultLooper;  // where messages go without a target
    const void* source = nullptr;             // NULL: the invoker itself
};

void platform::InvokerAccess::SetDefaults(BInvoker* invoker,
                                          std::function<BLooper*()> defaultLooper,
                                          const void* source)
{
    invoker->fPriv->defaultLooper = std::move(defaultLooper);
    invoker->fPriv->source = source;
}

BInvoker::BInvoker() : fPriv(std::make_unique<Private>()) {}

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fPriv(std::make_unique<Private>())
{
    fPriv->message.reset(message);
    SetTarget(handler, looper);
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
    if (message != fPriv->message.get())
        fPriv->message.reset(message);
    return B_OK;
}

BMessage* BInvoker::Message() const
{
    return fPriv->message.get();
}

uint32 BInvoker::Command() const
{
    return fPriv->message ? fPriv->message->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
    // A handler that already belongs to a looper must be that looper's.
    if (handler && looper && handler->Looper() && handler->Looper() != looper) {
        fPriv->handler = nullptr;
        fPriv->looper = nullptr;
        return B_BAD_VALUE;
    }
    fPriv->handler = const_cast<BHandler*>(handler);
    fPriv->looper = const_cast<BLooper*>(looper);
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    BHandler* handler = fPriv->handler;
    BLooper* targetLooper = fPriv->looper;
    if (handler && handler->Looper())
        targetLooper = handler->Looper();
    if (!handler && !targetLooper && fPriv->defaultLooper)
        targetLooper = fPriv->defaultLooper();
    if (looper)
        *looper = targetLooper;
    return handler ? handler : targetLooper;
}

status_t BInvoker::Invoke(BMessage* message)
{
    const BMessage* source = message ? message : fPriv->message.get();
    if (!source)
        return B_BAD_VALUE;
    BLooper* looper = nullptr;
    BHandler* handler = Target(&looper);
    if (!looper)
        return B_BAD_HANDLER;

    BMessage copy(*source);
    copy.RemoveName("when");
    copy.AddInt64("when", system_time());
    copy.RemoveName("source");
    copy.AddPointer("source", fPriv->source ? fPriv->source : this);
    return looper->PostMessage(&copy, handler == looper ? nullptr : handler);
}
