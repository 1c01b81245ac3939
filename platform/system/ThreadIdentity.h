// SPDX-License-Identifier: MIT
// For the kits above: threads that the layer starts without spawn_thread
// (a looper's) still have an id of the kernel kit's kind.
#pragma once

#include "OS.h"

namespace platform {

// On the thread itself, before it runs anything of the program's: the id
// that find_thread(NULL) gives on it from now on.
void AdoptThreadId(thread_id id);

}  // namespace platform
