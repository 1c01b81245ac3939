// SPDX-License-Identifier: MIT
// What every test program does first, whether it uses the common main
// (TestMain.cpp) or a main of its own that makes its own application object.
#pragma once

namespace testsupport {

// The display (X when there is one, else offscreen, unless the caller chose),
// GoogleTest's flags, and the test driver's timeouts failing the test that
// called it.
void InitTestProgram(int* argc, char** argv);

// Seconds for alarm(), times the time scale: a bound for a test that runs an
// application's loop, so that one that never returns ends instead of hanging.
unsigned AlarmSeconds(unsigned seconds);

}  // namespace testsupport
