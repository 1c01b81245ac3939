// SPDX-License-Identifier: MIT
// One item of a menu. Its shortcut is Ctrl with the item's character, or a
// function key with the modifiers given.
#pragma once

#include <atomic>
#include <string>

#include "Invoker.h"

// Adds a label, a shortcut, an optional submenu and two state flags to an invoker. The flags are
// atomic, so they can be read while another thread sets them; the label and the pointers are plain
// fields without that protection.
class BMenu;
namespace platform {
struct MenuAccess;
}

class BMenuItem : public BInvoker {
public:
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
    ~BMenuItem() override;

    const char* Label() const { return fLabel.c_str(); }
    BMenu* Submenu() const { return fSubmenu; }
    BMenu* Menu() const { return fMenu; }
    char Shortcut(uint32* modifiers = nullptr) const;
    // A second Ctrl shortcut for the same item (Ctrl+Y beside Ctrl+Shift+Z),
    // with further modifiers as for the first. Set before the menu is shown.
    void SetSecondShortcut(char shortcut, uint32 modifiers = 0);
    char SecondShortcut(uint32* modifiers = nullptr) const;
    // A function key (1 to 12) as the shortcut, with exactly the modifiers
    // given (0: the key alone). Set before the menu is shown.
    void SetFunctionKey(int32 number, uint32 modifiers = 0);
    // The function key's number, 0 for none.
    int32 FunctionKey(uint32* modifiers = nullptr) const;
    // In a radio menu every item is one of the choices unless it is set
    // apart: a toggle beside them, whose mark its handler keeps.
    void SetRadioMember(bool member) { fRadioMember = member; }
    bool IsRadioMember() const { return fRadioMember; }

    // Safe from any thread; the native item follows.
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return fMarked.load(); }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled.load(); }
    bool IsSeparator() const { return fSeparator; }

    status_t Invoke(BMessage* message = nullptr) override;

protected:
    struct SeparatorTag {};
    // The tag selects this constructor over the public ones; being protected, it is reached
    // through a derived class.
    explicit BMenuItem(SeparatorTag);

private:
    friend struct platform::MenuAccess;

    std::string fLabel;
    BMenu* fSubmenu = nullptr;
    BMenu* fMenu = nullptr;
    char fShortcut = 0;
    uint32 fModifiers = 0;
    char fSecondShortcut = 0;
    uint32 fSecondModifiers = 0;
    int32 fFunctionKey = 0;
    uint32 fFunctionModifiers = 0;
    std::atomic<bool> fMarked{false};
    std::atomic<bool> fEnabled{true};
    bool fSeparator = false;
    bool fRadioMember = true;
};

class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem() : BMenuItem(SeparatorTag{}) {}
};
