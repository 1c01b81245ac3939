// SPDX-License-Identifier: MIT
// The loopers' thread rules, checked in test and debug builds as those of
// ThreadChecks.h are: a broken rule prints the function, the rule and the
// calling thread's name, and aborts.
#pragma once

#include "ThreadChecks.h"

class BLooper;

namespace platform {

// The calling thread holds the looper's lock, or the looper has no thread
// yet: until it runs, whoever made it builds it.
bool HoldsOrBuilds(const BLooper* looper);
// The calling thread is the looper's own (the main thread for the
// application).
bool OnLooperThread(const BLooper* looper);

#ifdef NIBBLET_THREAD_CHECKS
// A window's views, its focus and its picture are the business of whoever
// holds the window's lock.
inline void AssertLockedBy(const BLooper* looper, const char* function = __builtin_FUNCTION())
{
    if (looper && !HoldsOrBuilds(looper))
        ThreadRuleBroken(function, "needs the looper's lock, which the calling thread does not hold");
}

// The loop's own steps run on the looper's thread only.
inline void AssertOnLooperThread(const BLooper* looper,
                                 const char* function = __builtin_FUNCTION())
{
    if (looper && !OnLooperThread(looper))
        ThreadRuleBroken(function, "runs on the looper's own thread only");
}
#else
inline void AssertLockedBy(const BLooper*, const char* = nullptr) {}
inline void AssertOnLooperThread(const BLooper*, const char* = nullptr) {}
#endif

}  // namespace platform
