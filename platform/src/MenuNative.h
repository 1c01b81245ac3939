// The native side of menus: which action shows which item, and how the
// native menus follow changes of ours.
#pragma once

class QAction;
class BMenu;
class BMenuItem;

namespace platform {

// Main thread: the action shows the item from now on.
void LinkItemAction(BMenuItem* item, QAction* action);
// Any thread; the item's destructor calls it.
void UnlinkItem(const BMenuItem* item);
// Main thread: the action shows the item's mark and whether it is enabled.
void SyncItemAction(const BMenuItem* item);
// Any thread: SyncItemAction now on the main thread, else queued for it.
void SyncItemActionSoon(const BMenuItem* item);

// The menu at the top of the menu's chain of supermenus (the bar, if any).
BMenu* TopMenu(BMenu* menu);
// Any thread: when the menu's bar already has its native form, it is built
// again so that it shows an item added late.
void MenuChanged(BMenu* menu);

}  // namespace platform
