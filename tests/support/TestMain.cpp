// The main of every test program: one application object for the whole run,
// made before any window; the tests serve its events while they wait.
#include <cstdlib>

#include <gtest/gtest.h>

#include "Application.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", getenv("DISPLAY") ? "xcb" : "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    BApplication app("application/x-vnd.QZ.Nibblet-test");
    return RUN_ALL_TESTS();
}
