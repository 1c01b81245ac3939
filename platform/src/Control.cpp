/*
 * A view that is also an invoker: its default looper is the window it is in, and a null label
 * becomes empty.
 */
#include "Control.h"

#include "Window.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr),
      fLabel(label ? label : "")
{
}

BControl::~BControl() = default;

status_t BControl::Invoke(BMessage* message)
{
    return BInvoker::Invoke(message);
}

BLooper* BControl::_DefaultLooper() const
{
    return Window();
}
