// SPDX-License-Identifier: MIT
// A call the main thread makes again and again while it serves events, also
// inside a wait that a call of the test made: for answering what comes up
// while that call has not returned (a question the call waits for).
#pragma once

#include <functional>
#include <memory>

namespace testdriver {

class Repeating {
public:
    // Main thread: calls call every ms (scaled as every wait of the driver)
    // from now until the object goes. A call is never made inside itself.
    Repeating(int ms, std::function<void()> call);
    ~Repeating();
    Repeating(const Repeating&) = delete;
    Repeating& operator=(const Repeating&) = delete;

private:
    struct Timer;
    std::unique_ptr<Timer> fTimer;
};

}  // namespace testdriver
