// SPDX-License-Identifier: MIT
// One choice of several: the radio buttons of a window exclude each other,
// so that turning one on turns the others off. A click sends its message.
#pragma once

#include <memory>

#include "CheckBox.h"
#include "Control.h"

class BRadioButton : public BControl {
public:
    BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BRadioButton() override;

    // Safe from any thread.
    int32 Value() const;
    // On the window's thread: B_CONTROL_ON turns the window's other radio
    // buttons off.
    void SetValue(int32 value);

private:
    void TurnOffOthers(BView* view);

    struct Private;
    std::unique_ptr<Private> fPriv;
};
