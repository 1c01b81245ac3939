// SPDX-License-Identifier: MIT
#include "ThreadChecks.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// Keeps which thread was marked as the main one, in atomics that any thread may read, and ends the
// process with a message when a rule is broken.
std::atomic<bool> gMarked{false};
std::atomic<std::thread::id> gMainThread{};

}  // namespace

void MarkMainThread()
{
    // The id goes in before the flag, so a thread that sees gMarked true reads the id as well.
    gMainThread = std::this_thread::get_id();
    gMarked = true;
}

bool MainThreadMarked()
{
    return gMarked.load();
}

bool OnMarkedMainThread()
{
    return gMarked.load() && gMainThread.load() == std::this_thread::get_id();
}

void ThreadRuleBroken(const char* function, const char* rule)
{
    // Linux names threads in at most 15 bytes and the terminating zero.
    char name[16] = "?";
    pthread_getname_np(pthread_self(), name, sizeof name);
    fprintf(stderr, "Nibblet: thread rule broken: %s %s (called on thread \"%s\")\n",
            function ? function : "?", rule, name);
    fflush(stderr);
    abort();
}

}  // namespace platform
