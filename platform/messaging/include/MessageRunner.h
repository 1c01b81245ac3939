// SPDX-License-Identifier: MIT
// Sends a message to a target again and again, interval microseconds apart,
// count times (or until it goes when count is negative). Its own thread
// waits between the sends; the target gets the messages in its queue as any
// other.
#pragma once

#include <memory>

#include "Messenger.h"
#include "SupportDefs.h"

class BMessage;

class BMessageRunner {
public:
    BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                   int32 count = -1);
    // Stops the sending; no message is sent once it has returned.
    ~BMessageRunner();

    BMessageRunner(const BMessageRunner&) = delete;
    BMessageRunner& operator=(const BMessageRunner&) = delete;

    // B_OK once the sending has started; B_ERROR when no thread
    // could be made, B_BAD_VALUE for no message or a target of none.
    status_t InitCheck() const;

private:
    struct Private;
    std::unique_ptr<Private> fPriv;
};
