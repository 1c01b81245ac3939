// SPDX-License-Identifier: MIT
// What the layer may do with a messenger that its users may not: make one
// for a looper from its port alone, without touching the looper.
#pragma once

#include <memory>

#include "LooperPort.h"
#include "Messenger.h"

namespace platform {

struct MessengerAccess {
    static BMessenger Make(BLooper* looper, std::shared_ptr<LooperPort> port);
    // The target's port while it exists; nothing once it has gone.
    static std::shared_ptr<LooperPort> PortOf(const BMessenger& messenger);
};

}  // namespace platform
