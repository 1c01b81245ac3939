// SPDX-License-Identifier: MIT
// The program under test as the end-to-end tests start it: its names, how
// long it may take, and where the build put it.
#pragma once

#include <string>

namespace e2e {

// The signature the program answers to on the session bus.
inline constexpr const char* kSignature = "application/x-vnd.QZ.Nibblet";
// The title of its open panel.
inline constexpr const char* kPanelTitle = "Open";
// Sanitizers make the first start slow, and other tests may run at the
// same time: generous bounds, but bounds (times the time scale, as all).
inline constexpr int kStartMs = 30000;
inline constexpr int kReactMs = 10000;

// The built program and the start script's command, from NIBBLET_BINARY and
// NIBBLET_OPEN_WITH. Fails the test and gives false when either is no
// executable.
bool FindProgram(std::string* binary, std::string* openWith);

}  // namespace e2e
