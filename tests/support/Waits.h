// SPDX-License-Identifier: MIT
// Waits whose result is checked where they are made: a timeout fails the
// test at the caller's line, with what was waited for and what the program
// shows (its windows and their titles, the question boxes, the open panel).
#pragma once

#include <functional>
#include <source_location>
#include <string>

#include <gtest/gtest.h>

#include "TestDriver.h"
#include "TimeScale.h"

namespace testsupport {

// What the program shows now, for a failure message.
inline std::string StateReport()
{
    return "\nstate at timeout:\n" + testdriver::DescribeState();
}

// Serves events until the condition holds; on timeout the test fails at the
// caller's line. what says what was waited for.
inline bool WaitFor(const std::function<bool()>& condition, const std::string& what,
                    int timeoutMs = 5000,
                    std::source_location here = std::source_location::current())
{
    if (testdriver::WaitUntil(condition, timeoutMs))
        return true;
    ADD_FAILURE_AT(here.file_name(), int(here.line()))
        << "timed out after " << testdriver::Scaled(timeoutMs) << " ms waiting for " << what
        << StateReport();
    return false;
}

// The window has gone (closed, quit); on timeout the test fails here.
inline bool WaitGone(BWindow* window, int timeoutMs = 5000,
                     std::source_location here = std::source_location::current())
{
    return WaitFor([window] { return !testdriver::IsAlive(window); }, "a window to go",
                   timeoutMs, here);
}

// Makes the driver's own timeouts (after input, a resize) fail the test at
// the line that called it. The main of every test program installs it.
inline void ReportDriverTimeoutsAsFailures()
{
    testdriver::SetTimeoutReporter([](const std::string& what, const std::source_location& here) {
        ADD_FAILURE_AT(here.file_name(), int(here.line()))
            << "timed out waiting for " << what << StateReport();
    });
}

}  // namespace testsupport

// A driver call that waits (WaitUntil, WaitIdle, PostAndWait, RunOnLooper,
// AnswerAlert ...) and must succeed: on false, fails here with the call's
// text and the program's state.
#define EXPECT_WAIT(call) EXPECT_TRUE(call) << testsupport::StateReport()
#define ASSERT_WAIT(call) ASSERT_TRUE(call) << testsupport::StateReport()
