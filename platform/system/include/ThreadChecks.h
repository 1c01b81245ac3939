// SPDX-License-Identifier: MIT
// The layer's thread rules, checked where they apply. In test and debug
// builds a call on the wrong thread prints the function, the rule and the
// calling thread's name on standard error and aborts the program, so that a
// broken rule shows where it was broken instead of as a rare race later.
// Release builds (NDEBUG) leave the checks out.
//
// The caller's name comes from __builtin_FUNCTION() in the default argument,
// which both GCC and Clang fill in at the call.
#pragma once

#if !defined(NDEBUG) && !defined(NIBBLET_NO_THREAD_CHECKS)
#define NIBBLET_THREAD_CHECKS 1
#endif

namespace platform {

// The calling thread is the main thread from now on: the one that made the
// toolkit's application object, where every native object lives.
void MarkMainThread();
bool MainThreadMarked();
// Whether the calling thread is the one marked.
bool OnMarkedMainThread();

// Prints "function: rule (on thread "name")" on standard error and aborts.
[[noreturn]] void ThreadRuleBroken(const char* function, const char* rule);

#ifdef NIBBLET_THREAD_CHECKS
// Native objects (the toolkit's widgets, dialogs, timers, the clipboard) are
// touched on the main thread only.
inline void AssertMainThread(const char* function = __builtin_FUNCTION())
{
    // Before the application object nothing native exists to guard.
    if (MainThreadMarked() && !OnMarkedMainThread())
        ThreadRuleBroken(function, "runs on the main thread only");
}

// What blocks its thread (a question box waited for) never runs on the
// main thread, which must go on serving every window.
inline void AssertNotMainThread(const char* function = __builtin_FUNCTION())
{
    if (OnMarkedMainThread())
        ThreadRuleBroken(function, "never runs on the main thread");
}
#else
inline void AssertMainThread(const char* = nullptr) {}
inline void AssertNotMainThread(const char* = nullptr) {}
#endif

}  // namespace platform
