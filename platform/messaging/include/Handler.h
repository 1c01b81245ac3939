// SPDX-License-Identifier: MIT
// The receiver of messages: a looper hands each message to a handler's
// MessageReceived; what a handler does not know goes to its next handler.
#pragma once

#include <memory>
#include <string>

#include "SupportDefs.h"

class BLooper;
class BMessage;

namespace platform {
struct HandlerLife;
struct LooperAccess;
}  // namespace platform

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();

    // Passes the message to the next handler; with none, drops it.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return fLooper; }
    void SetNextHandler(BHandler* handler) { fNextHandler = handler; }
    BHandler* NextHandler() const { return fNextHandler; }
    const char* Name() const { return fName.c_str(); }
    void SetName(const char* name) { fName = name ? name : ""; }

private:
    friend class BLooper;
    friend struct platform::LooperAccess;
    std::string fName;
    // Ends with the handler. Messengers and posts hold it weakly: that is
    // how they know their handler from a new one at the same address.
    std::shared_ptr<platform::HandlerLife> fLife;
    BLooper* fLooper = nullptr;
    BHandler* fNextHandler = nullptr;
};
