// SPDX-License-Identifier: MIT
// A line of text that the user reads and cannot change.
#pragma once

#include <memory>
#include <string>

#include "View.h"

class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    // Safe from any thread.
    const char* Text() const;
    void SetText(const char* text);

private:
    struct Private;
    std::unique_ptr<Private> fPriv;
};
