// SPDX-License-Identifier: MIT
// The answers that threads wait for while their question boxes are open, in
// the platform's context. Once the display has gone, or the application
// ends, nobody can answer: every waiting question gives -1, and later ones
// give it at once.
#pragma once

#include <atomic>
#include <future>
#include <memory>

#include "SupportDefs.h"

namespace platform {

// An answer that a thread waits for. It is given once: by the box, or with
// -1 when nobody can answer any more.
struct PendingAnswer {
    std::promise<int32> promise;
    std::atomic<bool> given{false};

    void Give(int32 index)
    {
        if (!given.exchange(true))
            promise.set_value(index);
    }
};

// A new answer to wait for, known to the context until it is given; none
// when no question can be answered any more.
std::shared_ptr<PendingAnswer> WaitForAnswer();

}  // namespace platform
