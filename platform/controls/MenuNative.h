// SPDX-License-Identifier: MIT
// The native side of menus: which action shows which item, and how the
// native menus follow changes of ours.
#pragma once

class QAction;
class BMenu;
class BMenuItem;

namespace platform {

// What the layer does with menus and items that applications do not.
struct MenuAccess {
    static void SetMenu(BMenuItem* item, BMenu* menu);
    static void SetSuperitem(BMenu* menu, BMenuItem* item);
    // The user chose the item: radio marks, then Invoke.
    static void Chosen(BMenuItem* item);
};

// Main thread: the action shows the item from now on.
void LinkItemAction(BMenuItem* item, QAction* action);
// Any thread; the item's destructor calls it.
void UnlinkItem(const BMenuItem* item);
// Main thread: the action shows the item's mark and whether it is enabled.
void SyncItemAction(const BMenuItem* item);
// Any thread: SyncItemAction now on the main thread, else queued for it.
void SyncItemActionSoon(const BMenuItem* item);
// Main thread: the user triggered the action. The item is chosen only while
// the action still shows it, so that a late action never reaches an item
// that has gone.
void ActionTriggered(BMenuItem* item, const QAction* action);
// Main thread: the action that shows the item now, or NULL.
QAction* ActionOf(const BMenuItem* item);
// Whether choosing the item moves its menu's radio mark.
bool InRadioGroup(const BMenuItem* item);

// The menu at the top of the menu's chain of supermenus (the bar, if any).
BMenu* TopMenu(BMenu* menu);
// Any thread: when the menu's bar is in a window, its native form is built
// again so that it shows an item added late.
void MenuChanged(BMenu* menu);

}  // namespace platform
