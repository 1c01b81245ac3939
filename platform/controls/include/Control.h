// SPDX-License-Identifier: MIT
// A view that invokes a message: the base of buttons and text fields.
#pragma once

#include <string>

#include "Invoker.h"
#include "View.h"

class BControl : public BView, public BInvoker {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    const char* Label() const { return fLabel.c_str(); }
    virtual void SetLabel(const char* label) { fLabel = label ? label : ""; }
    status_t Invoke(BMessage* message = nullptr) override;

private:
    std::string fLabel;
};
