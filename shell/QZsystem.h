// SPDX-License-Identifier: MIT
// The command launcher: runs a command line through the system's command
// interpreter on a short-lived thread of its own, so that no window waits
// for the program it starts.
#pragma once

#include "SupportDefs.h"

// Copies the command line for a new thread "ownthreadsystem" at
// B_LOW_PRIORITY, starts it and returns at once. When the thread cannot be
// made, nothing runs.
void QZsystem(const char* command);

// The thread's function: system() with its copy, which it then releases.
int32 QZsystemthreadproc(void* command);
