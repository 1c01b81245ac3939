// SPDX-License-Identifier: MIT
// The pointer as the desktop moves it: motion and button events made with
// XTest through xdotool, at screen coordinates. The X server delivers them in
// the order they are made, keys included, so a test can follow a drag with a
// shortcut without waiting in between.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
std::string Describe(const ScreenPoint& point);

// X button numbers: 1 primary (left), 2 middle, 3 secondary (right).
constexpr int kPrimaryButton = 1;
constexpr int kSecondaryButton = 3;

// Each call returns once the X server has taken the events; whether a
// program has handled them is for the caller to observe.
bool MovePointerTo(ScreenPoint point);
bool PressButton(int button);
bool ReleaseButton(int button);
// Moves there, then presses and releases the button.
bool ClickAt(ScreenPoint point, int button = kPrimaryButton);

// Chooses an item of a menu bar as a user does: a click on the menu's title,
// at titleOffset from the top left of the window's content; once the menu is
// up, Down to the item'th entry (from 1, separators skipped) and Return.
// False when the menu did not come up within timeoutMs.
bool ChooseFromMenu(pid_t pid, unsigned long window, ScreenPoint titleOffset, int item,
                    int timeoutMs);

}  // namespace e2e
