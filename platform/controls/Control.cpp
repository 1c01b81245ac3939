// SPDX-License-Identifier: MIT
#include "Control.h"

#include "InvokerPrivate.h"
#include "Window.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr),
      fLabel(label ? label : "")
{
    // A control's messages go to its window and name the control as a view.
    platform::InvokerAccess::SetDefaults(
        this, [this] { return Window(); }, static_cast<const BView*>(this));
}

BControl::~BControl() = default;

status_t BControl::Invoke(BMessage* message)
{
    return BInvoker::Invoke(message);
}
