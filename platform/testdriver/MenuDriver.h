// SPDX-License-Identifier: MIT
// What the desktop shows of menu items, and choosing them. Main thread.
#pragma once

class BMenuItem;
class BWindow;

namespace testdriver {

// 1 when the item's native entry shows a check mark, 0 when not, -1 when the
// item has no native entry.
int NativeMark(const BMenuItem* item);

// Chooses the item of the window's menu bar through its native entry, as a
// click on it does, and waits until the window has handled what it sent.
// False when the item has no native entry or the window has gone.
bool ChooseItem(BWindow* window, BMenuItem* item);

}  // namespace testdriver
