// SPDX-License-Identifier: MIT
// The main of every end-to-end test program. Unlike the headless tests it
// makes no application object: the program under test runs in processes of
// its own, and an application object here would take over SIGTERM and SIGINT
// (posting a quit to a loop that never runs), so that the test could no
// longer be stopped, and would connect to the test's X server for nothing.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "ChildProcess.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "No DISPLAY: end-to-end tests run under an X server (run-under-xvfb.sh)\n");
        return 1;
    }
    // Programs that a launcher starts detached become ours, so that every
    // test can see them end and end them itself.
    e2e::BecomeSubreaper();
    return RUN_ALL_TESTS();
}
