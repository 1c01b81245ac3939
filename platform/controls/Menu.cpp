// SPDX-License-Identifier: MIT
#include "Menu.h"

#include <cstring>

#include "MenuItem.h"
#include "MenuNative.h"

namespace platform {

// Keeps a menu's items in order and links menus into a tree through the item that holds each
// submenu. Supermenu() goes up through that item, and TopMenu() repeats the step to the root. A
// menu owns its items and deletes them with itself.
BMenu* TopMenu(BMenu* menu)
{
    while (menu && menu->Supermenu())
        menu = menu->Supermenu();
    return menu;
}

void MenuAccess::SetSuperitem(BMenu* menu, BMenuItem* item)
{
    menu->fSuperitem = item;
}

}  // namespace platform

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, 0), fLayout(layout)
{
}

BMenu::~BMenu()
{
    for (BMenuItem* item : fItems)
        delete item;
}

bool BMenu::AddItem(BMenuItem* item)
{
    // An item already in a menu is refused, as both menus would delete it; a refused item stays
    // with the caller.
    if (!item || item->Menu())
        return false;
    fItems.push_back(item);
    platform::MenuAccess::SetMenu(item, this);
    platform::MenuChanged(this);
    return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
    if (!submenu || submenu->Superitem())
        return false;
    return AddItem(new BMenuItem(submenu));
}

bool BMenu::AddSeparatorItem()
{
    return AddItem(new BSeparatorItem());
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
    if (index < 0 || size_t(index) >= fItems.size())
        return nullptr;
    return fItems[size_t(index)];
}

BMenuItem* BMenu::FindItem(const char* label) const
{
    if (!label)
        return nullptr;
    for (BMenuItem* item : fItems) {
        if (!item->IsSeparator() && strcmp(item->Label(), label) == 0)
            return item;
        // Depth first: a match inside this submenu wins over an equal label further down in this
        // menu.
        if (item->Submenu())
            if (BMenuItem* found = item->Submenu()->FindItem(label))
                return found;
    }
    return nullptr;
}

BMenuItem* BMenu::FindMarked() const
{
    // This level only: marks inside submenus are not looked at.
    for (BMenuItem* item : fItems)
        if (item->IsMarked())
            return item;
    return nullptr;
}

BMenu* BMenu::Supermenu() const
{
    return fSuperitem ? fSuperitem->Menu() : nullptr;
}
