// SPDX-License-Identifier: MIT
// The layer's one kind of thread: spawned threads and looper threads share
// one table and one run of ids, and every thread of ours is joined, not left
// detached. The table is in the platform's context, and every thread is
// joined for certain before the context ends: a thread's very last steps run
// the toolkit's clean-up of the thread, which needs the toolkit's globals,
// and record its end in the table. Before that, a spawned thread is joined
// once it has ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "OS.h"

namespace platform {

struct ThreadOptions {
    // A looper's thread: joined before the program ends, it keeps room in a
    // limited address space, and tests can have its start refused.
    bool looper = false;
};

// Makes a thread that waits for resume_thread to run its body; its id, or
// B_NO_MEMORY / B_ERROR when none can be made.
thread_id SpawnThread(std::function<int32()> body, const char* name, int32 priority,
                      ThreadOptions options);

// Called on a thread once it is counted as ended, before it is joined: the
// layer above wakes a main thread that waits for it. Set once, before any
// thread runs.
void SetThreadEndedHook(void (*hook)());

enum class ThreadKind { kLoopers, kAll };

// Threads of the kind that have not ended yet, and their names.
int CountThreads(ThreadKind kind);
// Waits until none of the kind is left (at most the timeout, in ms;
// negative: none). True when none is.
bool WaitForNoThreads(ThreadKind kind, int timeoutMs);
std::vector<std::string> ThreadNames(ThreadKind kind);

// As the application ends: threads that were spawned and never resumed end
// without running their bodies, so that they can be joined.
void CancelUnstartedThreads();

// Joins the threads that have ended: they are leaving or gone, so this takes
// no longer than their last steps.
void JoinEndedThreads();

#ifdef NIBBLET_TEST_HOOKS
// For tests: the next count looper threads cannot be made, as when the
// system is out of threads.
void RefuseThreadStarts(int count);
#endif

}  // namespace platform
