// SPDX-License-Identifier: MIT
// A check box with a label: a click turns it on or off and sends its message
// to its window.
#pragma once

#include <memory>

#include "Control.h"

enum { B_CONTROL_OFF = 0, B_CONTROL_ON = 1 };

class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    // Safe from any thread: as the user left it, or as last set.
    int32 Value() const;
    void SetValue(int32 value);
    // A disabled box shows greyed and takes no clicks.
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

private:
    struct Private;
    std::unique_ptr<Private> fPriv;
};
