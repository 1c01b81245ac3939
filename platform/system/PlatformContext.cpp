// SPDX-License-Identifier: MIT
#include "PlatformContext.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The one context, or none before its beginning and after its end. A plain
// pointer, trivially destroyed: reaching it is safe at any time.
std::atomic<PlatformContext*> gContext{nullptr};

}  // namespace

void PlatformContext::Begin()
{
    if (gContext.load(std::memory_order_acquire))
        return;
    gContext.store(new PlatformContext, std::memory_order_release);
}

void PlatformContext::End()
{
    PlatformContext* context = gContext.exchange(nullptr, std::memory_order_acq_rel);
    if (!context)
        return;
    std::vector<std::pair<const void*, std::unique_ptr<Part>>> parts;
    {
        GuardedLock guard(context->fLock);
        parts.swap(context->fParts);
    }
    // The last made goes first: a part may lean on one made before it.
    while (!parts.empty())
        parts.pop_back();
    delete context;
}

bool PlatformContext::Exists()
{
    return gContext.load(std::memory_order_acquire) != nullptr;
}

void PlatformContext::LetWaitersGo()
{
    PlatformContext& context = Current(__builtin_FUNCTION());
    // Parts are never removed before the end, and one may make another as
    // it lets its waiters go: the list is walked by index, outside the lock.
    for (size_t i = 0;; i++) {
        Part* part = nullptr;
        {
            GuardedLock guard(context.fLock);
            if (i >= context.fParts.size())
                return;
            part = context.fParts[i].second.get();
        }
        part->LetWaitersGo();
    }
}

PlatformContext& PlatformContext::Current(const char* function)
{
    PlatformContext* context = gContext.load(std::memory_order_acquire);
    if (!context) {
        fprintf(stderr, "%s: the platform's context is used outside the application's life\n",
                function);
        abort();
    }
    return *context;
}

PlatformContext::Part& PlatformContext::PartFor(const void* key, std::unique_ptr<Part> (*make)())
{
    GuardedLock guard(fLock);
    for (auto& [partKey, part] : fParts)
        if (partKey == key)
            return *part;
    fParts.emplace_back(key, make());
    return *fParts.back().second;
}

}  // namespace platform
