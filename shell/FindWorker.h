// SPDX-License-Identifier: MIT
// The thread a search runs on: never the window's, never the main thread.
// It reads only the file and its own copy of the request, and reports to the
// editor window by message: progress from 300 ms on, at most ten times a
// second, and the end.
#pragma once

#include <atomic>
#include <memory>

#include "FileSearch.h"
#include "MessageCodes.h"
#include "Messenger.h"
#include "OS.h"
#include "SupportDefs.h"

// Reports: int32 "search" names the search; progress carries int64
// "position", "covered", "total", "read" and "elapsed" (microseconds); the
// end int32 "end" (a SearchEnd), int64 "position" and int32 "error".
// (kMsgFindProgress and kMsgFindDone, MessageCodes.h)

// Starts the search; the thread's id, or a negative value when no thread
// could be made (nothing runs then). Setting cancel ends it before its next
// block.
thread_id StartFindWorker(FileSearchRequest request, BMessenger window, int32 search,
                          std::shared_ptr<std::atomic<bool>> cancel);
