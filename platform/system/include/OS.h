// SPDX-License-Identifier: MIT
// Threads of the kernel kit.
#pragma once

#include "SupportDefs.h"

typedef int32 thread_id;
typedef int32 (*thread_func)(void* data);

enum {
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
};

// Makes a thread that waits to be started by resume_thread. Priorities below
// B_NORMAL_PRIORITY run the thread at a lower scheduling priority.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits for a started thread to end and gives its return value.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
thread_id find_thread(const char* name);  // NULL: the calling thread
status_t snooze(bigtime_t microseconds);
bigtime_t system_time();  // microseconds since boot
