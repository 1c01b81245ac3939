// The main of every test program: one application object for the whole run,
// made before any window; the tests serve its events while they wait, and a
// wait inside the driver that times out fails the test that called it.
#include <cstdlib>

#include <gtest/gtest.h>

#include "Application.h"
#include "Waits.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", getenv("DISPLAY") ? "xcb" : "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::ReportDriverTimeoutsAsFailures();
    BApplication app("application/x-vnd.QZ.Nibblet-test");
    return RUN_ALL_TESTS();
}
