// SPDX-License-Identifier: MIT
// A labelled one-line text field. The label takes the first Divider() pixels.
#pragma once

#include <memory>

#include "Control.h"

class BTextControl : public BControl {
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    // Safe from any thread: the text as the user left it.
    const char* Text() const;
    void SetText(const char* text);
    void SetDivider(float divider);
    float Divider() const;
    void MakeFocus(bool focus = true) override;

private:
    struct Private;
    std::unique_ptr<Private> fPriv;
};
