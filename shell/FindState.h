// SPDX-License-Identifier: MIT
// What Find keeps per editor window: the last pattern, the running search
// and the keys that wait for it, and the last match.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "FindPattern.h"
#include "Message.h"
#include "OS.h"
#include "SupportDefs.h"

struct FindState {
    FindSettings last;
    bool haveLast = false;

    // The running search, if any: its thread, how to stop it, its number
    // (reports of older searches are dropped), and how long its pattern is.
    thread_id worker = -1;
    std::shared_ptr<std::atomic<bool>> cancel;
    int32 search = 0;
    // Read from any thread: tests wait on it while the window tells.
    std::atomic<bool> running{false};
    off_t patternsize = 0;
    std::string patterntext;  // as typed, for the "Not found" box
    // Keys typed while the search runs, handled after it.
    std::deque<BMessage> heldkeys;

    off_t matchfirst = -1;
    off_t matchlast = -1;

    // Stops the search and waits for its thread: one block at most.
    void Stop()
    {
        if (cancel)
            cancel->store(true);
        if (worker >= 0) {
            status_t ignored = 0;
            wait_for_thread(worker, &ignored);
        }
        worker = -1;
        cancel.reset();
        running = false;
    }
    ~FindState() { Stop(); }
};
