// SPDX-License-Identifier: MIT
#include "MenuItem.h"

#include <QAction>
#include <QPointer>

#include <cctype>
#include <mutex>
#include <unordered_map>

#include "GuardedMutex.h"
#include "InvokerPrivate.h"
#include "MainThread.h"
#include "Menu.h"
#include "MenuNative.h"
#include "Message.h"
#include "PlatformContext.h"
#include "ThreadChecks.h"
#include "Window.h"

namespace {

// Which action shows which item, in the platform's context. An item is in
// the table only while it lives, so a queued update or a late action finds
// either the item or nothing. Recursive: a choice made under the lock marks
// items, which updates their actions.
struct ItemLinks : platform::PlatformContext::Part {
    platform::GuardedRecursiveMutex lock;
    std::unordered_map<const BMenuItem*, QPointer<QAction>> links GUARDED_BY(lock);
};

ItemLinks& Links(const char* function = __builtin_FUNCTION())
{
    return platform::PlatformContext::Get<ItemLinks>(function);
}

// An item's messages go to the window whose menu bar holds it.
void SetItemDefaults(BMenuItem* item)
{
    platform::InvokerAccess::SetDefaults(
        item,
        [item]() -> BLooper* {
            BMenu* top = platform::TopMenu(item->Menu());
            return top ? top->Window() : nullptr;
        },
        nullptr);
}

}  // namespace

namespace platform {

void LinkItemAction(BMenuItem* item, QAction* action)
{
    AssertMainThread();
    ItemLinks& table = Links();
    platform::GuardedLock guard(table.lock);
    table.links[item] = action;
}

void UnlinkItem(const BMenuItem* item)
{
    // A menu that no window owns may delete its items after the
    // application has gone: their links went with the context.
    if (!PlatformContext::Exists())
        return;
    ItemLinks& table = Links();
    platform::GuardedLock guard(table.lock);
    table.links.erase(item);
}

void SyncItemAction(const BMenuItem* item)
{
    AssertMainThread();
    ItemLinks& table = Links();
    platform::GuardedLock guard(table.lock);
    auto it = table.links.find(item);
    if (it == table.links.end() || !it->second)
        return;
    QAction* action = it->second;
    const bool marked = item->IsMarked();
    // Only marked items and the items of radio menus show a check indicator,
    // as on the platform; the mark itself is always ours, never Qt's.
    const bool radio = platform::InRadioGroup(item);
    action->setCheckable(marked || radio);
    action->setChecked(marked);
    action->setEnabled(item->IsEnabled());
}

void SyncItemActionSoon(const BMenuItem* item)
{
    if (IsMainThread())
        SyncItemAction(item);
    else
        RunOnMainAsync([item] { SyncItemAction(item); });
}

void ActionTriggered(BMenuItem* item, const QAction* action)
{
    AssertMainThread();
    // Held while the item is chosen: its destructor waits for the choice.
    ItemLinks& table = Links();
    platform::GuardedLock guard(table.lock);
    auto it = table.links.find(item);
    if (it == table.links.end() || it->second != action)
        return;
    // Qt has just toggled a checkable action by itself: show our mark again
    // before the item is chosen.
    SyncItemAction(item);
    MenuAccess::Chosen(item);
}

QAction* ActionOf(const BMenuItem* item)
{
    AssertMainThread();
    ItemLinks& table = Links();
    platform::GuardedLock guard(table.lock);
    auto it = table.links.find(item);
    return it == table.links.end() ? nullptr : it->second.data();
}

bool InRadioGroup(const BMenuItem* item)
{
    return item->Menu() && item->Menu()->IsRadioMode() && !item->IsSeparator()
           && item->IsRadioMember();
}

void MenuAccess::SetMenu(BMenuItem* item, BMenu* menu)
{
    item->fMenu = menu;
}

void MenuAccess::Chosen(BMenuItem* item)
{
    // Radio marks first, so that whoever handles the message sees them.
    BMenu* menu = item->fMenu;
    if (menu && InRadioGroup(item)) {
        for (int32 i = 0; i < menu->CountItems(); i++) {
            BMenuItem* other = menu->ItemAt(i);
            if (InRadioGroup(other))
                other->SetMarked(other == item);
        }
    }
    if (item->Message())
        item->Invoke();
}

}  // namespace platform

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr), fLabel(label ? label : ""), fShortcut(shortcut),
      fModifiers(shortcut ? modifiers | B_COMMAND_KEY : modifiers)
{
    SetItemDefaults(this);
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BInvoker(message, nullptr), fLabel(submenu ? submenu->Name() : ""), fSubmenu(submenu)
{
    SetItemDefaults(this);
    if (submenu)
        platform::MenuAccess::SetSuperitem(submenu, this);
}

BMenuItem::BMenuItem(SeparatorTag) : fSeparator(true)
{
    SetItemDefaults(this);
}

BMenuItem::~BMenuItem()
{
    platform::UnlinkItem(this);
    delete fSubmenu;
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
    if (modifiers)
        *modifiers = fModifiers;
    return fShortcut;
}

void BMenuItem::SetSecondShortcut(char shortcut, uint32 modifiers)
{
    fSecondShortcut = shortcut;
    fSecondModifiers = shortcut ? modifiers | B_COMMAND_KEY : 0;
}

char BMenuItem::SecondShortcut(uint32* modifiers) const
{
    if (modifiers)
        *modifiers = fSecondModifiers;
    return fSecondShortcut;
}

void BMenuItem::SetFunctionKey(int32 number, uint32 modifiers)
{
    fFunctionKey = number >= 1 && number <= 12 ? number : 0;
    fFunctionModifiers = fFunctionKey ? modifiers : 0;
}

int32 BMenuItem::FunctionKey(uint32* modifiers) const
{
    if (modifiers)
        *modifiers = fFunctionModifiers;
    return fFunctionKey;
}

void BMenuItem::SetMarked(bool marked)
{
    fMarked.store(marked);
    platform::SyncItemActionSoon(this);
}

void BMenuItem::SetEnabled(bool enabled)
{
    fEnabled.store(enabled);
    platform::SyncItemActionSoon(this);
}

status_t BMenuItem::Invoke(BMessage* message)
{
    return BInvoker::Invoke(message);
}
