// SPDX-License-Identifier: MIT
// What the question boxes do once the display has gone (Alert.cpp): for the
// desktop kit, which notices the loss, and for tests.
#pragma once

namespace platform {

// Whether the display has gone. From then on every question box answers -1
// at once, without being shown.
bool DisplayLost();
// Marks the display lost and answers every question that is waiting with -1.
void AnswerQuestionsDisplayLost();

}  // namespace platform
