// SPDX-License-Identifier: MIT
// A push button that sends its message to its window when clicked.
#pragma once

#include "Control.h"

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    // The default button of its window is drawn as such; the window decides
    // which keys press it.
    void MakeDefault(bool flag);
    bool IsDefault() const { return fDefault; }

private:
    bool fDefault = false;
};
