// SPDX-License-Identifier: MIT
// Message boxes that tell the user something, answered from a test.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Window.h"
#include "Message.h"
#include "TestDriver.h"
#include "Waits.h"

namespace testsupport {

// Waits until the window has handled everything queued before the call,
// answering with their first button the boxes that come meanwhile: a box
// holds its window's thread until it is answered. Gives their texts.
inline std::vector<std::string> AnswerBoxesUntilIdle(BWindow* looper)
{
    std::vector<std::string> told;
    // A box is posted by the message that finds the need for it, so it can
    // queue up behind a first probe: only two probes in a row handled
    // without a box mean that none is coming. A window that kept on telling
    // would be a fault of its own.
    int clean = 0;
    for (int round = 0; round < 20; round++) {
        if (testdriver::CountAlerts() == 0) {
            BMessage probe(FourCC('T', 'I', 'D', 'L'));
            EXPECT_WAIT(testdriver::PostAndWait(looper, &probe));
        }
        const int open = testdriver::CountAlerts();
        if (open == 0) {
            if (++clean == 2)
                return told;
            continue;
        }
        clean = 0;
        told.push_back(testdriver::WaitForAlert());
        EXPECT_WAIT(testdriver::AnswerAlert(0));
        // An answered box is gone from the count a little later.
        testsupport::WaitFor([open] { return testdriver::CountAlerts() < open; },
                             "an answered box to go");
    }
    ADD_FAILURE() << "boxes kept coming";
    return told;
}

// Boxes told: exactly one, saying that the file at path could not be read.
inline void ExpectToldNotRead(const std::vector<std::string>& told, const std::string& path)
{
    ASSERT_EQ(told.size(), 1u) << "the user was not told once that " << path
                               << " could not be read";
    EXPECT_EQ(told[0].rfind("\"" + path + "\" could not be read:\n", 0), 0u) << told[0];
}

}  // namespace testsupport
