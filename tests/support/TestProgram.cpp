// SPDX-License-Identifier: MIT
#include "TestProgram.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "TimeScale.h"
#include "Waits.h"

namespace testsupport {

// Sets up the environment before any application object exists; the final 0 keeps a platform
// already chosen.
void InitTestProgram(int* argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", getenv("DISPLAY") ? "xcb" : "offscreen", 0);
    ::testing::InitGoogleTest(argc, argv);
    ReportDriverTimeoutsAsFailures();
}

unsigned AlarmSeconds(unsigned seconds)
{
    const double scaled = double(seconds) * testdriver::TimeScale();
    // 10 seconds at scale 1.5 give 16; alarm(0) would set no alarm.
    return scaled >= 1e6 ? 1000000u : unsigned(scaled) + 1;
}

}  // namespace testsupport
