// SPDX-License-Identifier: MIT
// What other parts of the layer may ask of windows and the application.
#pragma once

class BWindow;

namespace platform {

// On a window's thread: publish what the window has drawn so far, before the
// caller blocks (a question box waits for the user). Elsewhere: nothing.
void PublishBeforeBlocking();

// Native windows that are not BWindows but count as the application's
// windows (the open panel): add or remove one.
void AddExtraWindow(int delta);

// The native form of a window, or nullptr; main thread only.
class NativeWindow;
NativeWindow* NativeOf(BWindow* window);

// How many windows have been asked to show or activate and are not yet shown.
int PendingShows();

}  // namespace platform
