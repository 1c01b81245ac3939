// SPDX-License-Identifier: MIT
#include "Invoker.h"

#include <functional>

#include "Handler.h"
#include "Looper.h"
#include "LooperPrivate.h"
#include "Message.h"
#include "InvokerPrivate.h"
#include "OS.h"

namespace {

// A handler or looper named by the target, with its life held weakly: once
// it has gone the target is gone, even when another object has been made at
// its address since.
struct Named {
    BHandler* object = nullptr;
    std::weak_ptr<platform::HandlerLife> life;

    explicit Named(const BHandler* handler = nullptr) : object(const_cast<BHandler*>(handler))
    {
        if (handler)
            life = platform::LooperAccess::LifeOf(handler);
    }
    bool Set() const { return object != nullptr; }
    bool Gone() const { return object && life.expired(); }
};

}  // namespace

struct BInvoker::Private {
    std::unique_ptr<BMessage> message;
    Named handler;
    Named looper;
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
    // The invoker owns its message. Resetting to the pointer already held would delete it and
    // leave it dangling.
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
        fPriv->handler = Named();
        fPriv->looper = Named();
        return B_BAD_VALUE;
    }
    fPriv->handler = Named(handler);
    fPriv->looper = Named(looper);
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    if (looper)
        *looper = nullptr;
    // A target that has gone is none: neither the object now at its
    // address nor the default.
    if (fPriv->handler.Gone() || fPriv->looper.Gone())
        return nullptr;
    BHandler* handler = fPriv->handler.object;
    auto* targetLooper = static_cast<BLooper*>(fPriv->looper.object);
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

    // Stamping a copy leaves the source message unchanged for the next call. Old values are
    // removed first, so that each name holds just the new one.
    BMessage copy(*source);
    copy.RemoveName("when");
    copy.AddInt64("when", system_time());
    copy.RemoveName("source");
    copy.AddPointer("source", fPriv->source ? fPriv->source : this);
    return looper->PostMessage(&copy, handler == looper ? nullptr : handler);
}
