// SPDX-License-Identifier: MIT
// The editor windows of a hand-over are made on the application's thread
// only, where the application also asks the windows that never ran when it
// quits: a hand-over planted on another thread is stopped before it makes a
// window.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Application.h"
#include "Entry.h"
#include "HandOver.h"
#include "Message.h"
#include "TempFile.h"
#include "ThreadChecks.h"
#include "WindowFrames.h"

#ifdef NIBBLET_THREAD_CHECKS

TEST(HandOverThread, AHandOverOnAnotherThreadIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir dir;
    const std::string file = dir.WritePattern("data.bin", 10);
    BMessage refs(B_REFS_RECEIVED);
    entry_ref ref(file.c_str());
    refs.AddRef("refs", &ref);
    EXPECT_DEATH(
        {
            std::thread other([&refs] {
                pthread_setname_np(pthread_self(), "planted");
                OpenHandedOverFiles(&refs, [] { return CascadedFrame(0); });
            });
            other.join();
        },
        "thread rule broken: OpenHandedOverFiles runs on the main thread only \\(called on "
        "thread \"planted\"\\)");
}

#endif  // NIBBLET_THREAD_CHECKS
