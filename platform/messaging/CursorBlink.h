// SPDX-License-Identifier: MIT
// Text cursors blink while the user works with them, and stop blinking (they
// stay shown) after a while without input, as the desktop's own text fields
// do. A blinking cursor wakes the program twice a second for as long as a
// text field has the focus: an open dialog would never let it sleep.
#pragma once

namespace platform {

// Main thread, once the application object exists.
void StopCursorBlinkingWhenIdle();

}  // namespace platform
