// SPDX-License-Identifier: MIT
#include "FindWorker.h"

#include <utility>

#include "Message.h"

namespace {

// Runs a file search on its own thread and turns its progress and result into messages.
// StartFindWorker packs the request into a heap-allocated FindJob and starts RunFindJob, which
// then owns the job, sends spaced-out progress while SearchFile works, and sends one closing
// report.
constexpr bigtime_t kProgressAfter = 300000;
constexpr bigtime_t kProgressEvery = 100000;

struct FindJob {
    FileSearchRequest request;
    BMessenger window;
    int32 search;
    std::shared_ptr<std::atomic<bool>> cancel;
};

int32 RunFindJob(void* data)
{
    std::unique_ptr<FindJob> job(static_cast<FindJob*>(data));
    const bigtime_t start = system_time();
    bigtime_t next = start + kProgressAfter;
    auto progress = [&](const SearchProgress& p) {
        const bigtime_t now = system_time();
        // With calls at 250, 310 and 390 ms after the start, only the one at 310 reports, and the
        // next report is due from 410 ms.
        if (now < next)
            return;
        next = now + kProgressEvery;
        BMessage report(kMsgFindProgress);
        report.AddInt32("search", job->search);
        report.AddInt64("position", int64(p.position));
        report.AddInt64("covered", int64(p.covered));
        report.AddInt64("total", int64(p.total));
        report.AddInt64("read", int64(p.bytesRead));
        report.AddInt64("elapsed", int64(now - start));
        job->window.SendMessage(&report);
    };
    const FileSearchResult result = SearchFile(job->request, *job->cancel, progress);
    BMessage done(kMsgFindDone);
    done.AddInt32("search", job->search);
    done.AddInt32("end", int32(result.end));
    done.AddInt64("position", int64(result.position));
    done.AddInt32("error", int32(result.error));
    // Fails quietly when the window has gone.
    job->window.SendMessage(&done);
    return 0;
}

}  // namespace

thread_id StartFindWorker(FileSearchRequest request, BMessenger window, int32 search,
                          std::shared_ptr<std::atomic<bool>> cancel)
{
    auto* job = new FindJob{std::move(request), std::move(window), search, std::move(cancel)};
    const thread_id thread = spawn_thread(RunFindJob, "find", B_NORMAL_PRIORITY, job);
    if (thread < 0 || resume_thread(thread) != B_OK) {
        // RunFindJob never ran, so the job must be freed here. After a successful start it belongs
        // to the thread and may already be gone.
        delete job;
        return thread < 0 ? thread : B_ERROR;
    }
    return thread;
}
