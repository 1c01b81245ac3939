// SPDX-License-Identifier: MIT
// The application's windows, in the order they were made. Other threads get
// messengers to them, never the windows themselves: a window's own thread
// deletes it when it quits.
#pragma once

#include <functional>
#include <vector>

#include "Messenger.h"

class BWindow;

namespace platform {

// From the window's constructor to its end; Unregister wakes the main thread,
// which may wait for a window to go.
void RegisterWindow(BWindow* window);
void UnregisterWindow(BWindow* window);
// Whether the window a messenger names is still there (not merely one made at
// its address since).
bool IsWindowAlive(const BMessenger& window);
// Messengers to the windows still there, oldest first.
std::vector<BMessenger> WindowMessengers();
// The windows still there, oldest first. Only to compare or count: any of
// them may be gone as soon as the list is made. For the test driver.
std::vector<BWindow*> WindowsSnapshot();
int CountWindows();
// Runs the call once no window is left: at once when there is none, else on
// the thread that unregisters the last one, under the registry's lock (it
// may post, nothing more). A window made meanwhile drops the call, as does
// the next call asked for.
void WhenNoWindowsLeft(std::function<void()> call);
int CountExtraWindows();

}  // namespace platform
