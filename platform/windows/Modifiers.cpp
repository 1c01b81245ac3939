// SPDX-License-Identifier: MIT
#include "Modifiers.h"

#include <atomic>

#include "InterfaceDefs.h"

namespace {
// Answers modifiers() from the calling thread's message state while an active ModifierScope lives
// there, and otherwise from the atomic desktop state that all threads share.
std::atomic<uint32> gDesktopModifiers{0};
thread_local bool tHasMessageModifiers = false;
thread_local uint32 tMessageModifiers = 0;
}  // namespace

uint32 modifiers()
{
    return tHasMessageModifiers ? tMessageModifiers : gDesktopModifiers.load();
}

namespace platform {

void SetDesktopModifiers(uint32 modifiers)
{
    gDesktopModifiers = modifiers;
}

ModifierScope::ModifierScope(bool active, uint32 modifiers)
    : fActive(active), fPreviousSet(tHasMessageModifiers), fPrevious(tMessageModifiers)
{
    if (fActive) {
        tHasMessageModifiers = true;
        tMessageModifiers = modifiers;
    }
}

// Puts back the pair saved on entry, so nested scopes must end in reverse order.
ModifierScope::~ModifierScope()
{
    if (fActive) {
        tHasMessageModifiers = fPreviousSet;
        tMessageModifiers = fPrevious;
    }
}

}  // namespace platform
