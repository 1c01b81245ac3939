// SPDX-License-Identifier: MIT
// A menu: items in order, separators, submenus; in radio mode choosing an
// item marks it and unmarks the others.
#pragma once

#include <vector>

#include "InterfaceDefs.h"
#include "View.h"

// Keeps a menu's items as raw pointers in one vector, whose order is the index order and whose
// destruction alone frees no item. Marks live in the items; the menu holds just the radio flag.
class BMenuItem;
namespace platform {
struct MenuAccess;
}

class BMenu : public BView {
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BMenu() override;

    bool AddItem(BMenuItem* item);
    bool AddItem(BMenu* submenu);
    bool AddSeparatorItem();
    int32 CountItems() const { return int32(fItems.size()); }
    BMenuItem* ItemAt(int32 index) const;
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindMarked() const;

    // Changes the flag alone: marks already set stay as they are, even if several items carry one.
    virtual void SetRadioMode(bool on) { fRadioMode = on; }
    bool IsRadioMode() const { return fRadioMode; }
    menu_layout Layout() const { return fLayout; }
    BMenuItem* Superitem() const { return fSuperitem; }
    BMenu* Supermenu() const;

private:
    friend struct platform::MenuAccess;

    std::vector<BMenuItem*> fItems;
    menu_layout fLayout;
    bool fRadioMode = false;
    BMenuItem* fSuperitem = nullptr;
};
