// An address for messages: a handler and its looper.
#pragma once

#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    BMessenger() = default;
    explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
                        status_t* result = nullptr);

    // Looks at the looper alone, so a default-constructed messenger is not valid.
    bool IsValid() const { return fLooper != nullptr; }
    status_t SendMessage(uint32 command) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr) const;
    BLooper* Target(BHandler** handler) const;

private:
    // Plain pointers that the messenger doesn't own: it declares no destructor and deletes neither
    // of them.
    BHandler* fHandler = nullptr;
    BLooper* fLooper = nullptr;
};
