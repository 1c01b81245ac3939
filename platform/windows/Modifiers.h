// SPDX-License-Identifier: MIT
// Which modifier keys modifiers() reports.
#pragma once

#include "SupportDefs.h"

namespace platform {

// The last state the desktop reported, from the main thread.
void SetDesktopModifiers(uint32 modifiers);

// While a window dispatches an input message, modifiers() on its thread
// answers with the state that came with that message.
class ModifierScope {
public:
    explicit ModifierScope(bool active, uint32 modifiers);
    ~ModifierScope();

private:
    bool fActive;
    bool fPreviousSet;
    uint32 fPrevious;
};

}  // namespace platform
