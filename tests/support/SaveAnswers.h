// SPDX-License-Identifier: MIT
// The buttons of the save question, from left to right.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "AlertDriver.h"
#include "SupportDefs.h"
#include "TestDriver.h"

namespace testsupport {

constexpr int32 kSaveCancel = 0;
constexpr int32 kSaveNo = 1;
constexpr int32 kSaveYes = 2;

// Answers the newest box as a user who wants it gone without writing: "No"
// where it offers that, else its first button. False when there was none or
// it stayed.
inline bool DeclineAlert(int timeoutMs = 5000)
{
    if (testdriver::WaitForAlert(timeoutMs).empty() && testdriver::CountAlerts() == 0)
        return false;
    const std::vector<std::string> labels = testdriver::AlertButtonsOnScreen();
    const auto no = std::find(labels.begin(), labels.end(), "No");
    return testdriver::AnswerAlert(no != labels.end() ? int32(no - labels.begin()) : 0, timeoutMs);
}

}  // namespace testsupport
