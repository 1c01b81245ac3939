// SPDX-License-Identifier: MIT
// The main of every test program: one application object for the whole run,
// made before any window; the tests serve its events while they wait, and a
// wait inside the driver that times out fails the test that called it.
#include <gtest/gtest.h>

#include "Application.h"
#include "TestProgram.h"

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    BApplication app("application/x-vnd.QZ.Nibblet-test");
    return RUN_ALL_TESTS();
}
