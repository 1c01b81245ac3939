// SPDX-License-Identifier: MIT
// What the layer's invokers (controls, menu items) set up that applications
// do not: where their messages go by default and what they name as source.
#pragma once

#include <functional>

#include "Invoker.h"

namespace platform {

struct InvokerAccess {
    // The looper that gets the messages while no target is set, and the
    // pointer put into each message as "source".
    static void SetDefaults(BInvoker* invoker, std::function<BLooper*()> defaultLooper,
                            const void* source);
};

}  // namespace platform
