// Placing the native widgets of views (buttons, text fields) in their
// window's native form.
#pragma once

#include <QRect>

#include "View.h"

namespace platform {

// The widget's rectangle for the view's frame, in window coordinates.
inline QRect NativeRect(const BView* view)
{
    const BRect frame = view->Frame();
    const BPoint origin = view->_WindowOrigin();
    return QRect(int(origin.x), int(origin.y), frame.IntegerWidth() + 1,
                 frame.IntegerHeight() + 1);
}

}  // namespace platform
