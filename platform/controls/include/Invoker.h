// SPDX-License-Identifier: MIT
// Sends a copy of its message to a target when invoked.
#pragma once

#include <memory>

#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;
namespace platform {
struct InvokerAccess;
}

class BInvoker {
public:
    BInvoker();
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    virtual ~BInvoker();

    // The invoker owns the message.
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const;
    uint32 Command() const;

    // With a handler alone, its looper; with neither, the subclass's default.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    BHandler* Target(BLooper** looper = nullptr) const;

    // Posts a copy of the message (or of the one given) with "when" and the
    // pointer "source" added.
    virtual status_t Invoke(BMessage* message = nullptr);

private:
    friend struct platform::InvokerAccess;

    struct Private;
    std::unique_ptr<Private> fPriv;
};
