// SPDX-License-Identifier: MIT
// More of the question boxes than TestDriver.h offers: what the user sees
// and the keys the user presses. Main thread; waits serve events.
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace testdriver {

// The newest alert's button labels from left to right on screen; empty when
// none is open.
std::vector<std::string> AlertButtonsOnScreen();
// The key the newest alert's button at index shows underlined in its label
// (as the toolkit marks it); empty when it has none.
std::string AlertButtonKey(int32 button);
// Presses the key (B_ENTER, B_ESCAPE, B_TAB, or a printable ASCII character)
// in the newest alert, as the keyboard's auto-repeat does when asked, and
// waits up to timeoutMs for the box to go: false when it stayed (or there was
// none).
bool AlertKey(uint32 key, int timeoutMs = 5000, bool autoRepeat = false);
// Clicks a button of the alert at index (0 the oldest open one); false when
// there is none or the box did not go.
bool AnswerAlertAt(int alert, int32 button, int timeoutMs = 5000);

// Closes the newest alert as its close box does, and waits up to timeoutMs
// for it to go: false when it stayed (or there was none).
bool CloseAlert(int timeoutMs = 5000);

// The open alerts' texts and buttons, for a failure message.
std::string DescribeAlerts();

}  // namespace testdriver
