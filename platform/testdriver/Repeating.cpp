// SPDX-License-Identifier: MIT
#include "Repeating.h"

#include <QTimer>

#include "TimeScale.h"

namespace testdriver {

struct Repeating::Timer {
    QTimer timer;
    bool inside = false;
};

Repeating::Repeating(int ms, std::function<void()> call) : fTimer(std::make_unique<Timer>())
{
    Timer* state = fTimer.get();
    QObject::connect(&state->timer, &QTimer::timeout, [state, call = std::move(call)] {
        // If the call serves events, the timer can fire while it still runs; that tick is dropped,
        // not made up later.
        if (state->inside)
            return;
        state->inside = true;
        call();
        state->inside = false;
    });
    state->timer.start(Scaled(ms));
}

// Defined here because unique_ptr needs the complete Timer to delete it.
Repeating::~Repeating() = default;

}  // namespace testdriver
