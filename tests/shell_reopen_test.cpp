// SPDX-License-Identifier: MIT
// Closing the last editor window asks the program's application to quit. In
// a test program the application stays, and the next test opens a window of
// its own at once: that window must not be caught by the quit of the window
// before it, which the application may finish only after that window has
// gone (its last steps still need the main thread).
#include <string>

#include <gtest/gtest.h>

#include "MessageCodes.h"
#include "TempFile.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using shelltest::IsAlive;

TEST(Reopen, AWindowOpenedRightAfterTheLastOneClosedStays)
{
    testsupport::TempDir dir;
    const std::string path = dir.WritePattern("data.bin", 4096);
    // Whether the quit ends before or after the closed window is seen gone
    // depends on the threads: many rounds, so that a quit left over for the
    // next window shows.
    for (int round = 0; round < 40; round++) {
        ASSERT_EQ(windows.load(), 0);
        { Editor closing(path); }
        Editor next(path);
        // Whatever the application still had to do is done.
        ASSERT_WAIT(testdriver::WaitIdle(be_app));
        ASSERT_TRUE(IsAlive(next.window)) << "round " << round;
        BMessage message(kMsgUnselect);
        ASSERT_TRUE(testdriver::PostAndWait(next.window, &message)) << "round " << round;
    }
}

}  // namespace
