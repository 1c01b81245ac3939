// SPDX-License-Identifier: MIT
// How the program ends when it is not asked to: a reader of its output that
// has gone, ending signals, and the display going away.
#pragma once

namespace platform {

// Once, as the application starts: a write to a closed pipe fails instead of
// ending the program, the loss of the display is noticed before the
// desktop's toolkit ends the program, and the end of the desktop session
// reaches the windows (SessionEnding.h).
void InstallEndingHandlers();

// On the main thread, once the display has gone: marks it lost, asks every
// window to quit (each on its own thread, where an editor window writes back
// or keeps its bytes) and waits for them, at most timeoutMs, serving the
// calls their threads make on the main thread without touching the display.
// Gives whether every window has gone. The caller then lets the program end.
bool EndAfterDisplayLoss(int timeoutMs);

}  // namespace platform
