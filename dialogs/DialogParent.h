// The way back from a dialog to the editor window that opened it. When the
// application quits while a dialog is open, the editor window may be gone
// before the dialog ends; the dialog then must neither post to it nor write
// into it. Editor windows take part from their constructor to their
// destructor.
#pragma once

#include <functional>

#include "SupportDefs.h"

class BWindow;

namespace dialogparent {

void Register(BWindow* window);
void Unregister(BWindow* window);

// Runs the call while the window is registered, and keeps it from going
// until the call has returned. False, without calling, when it is not.
bool WithParent(BWindow* window, const std::function<void()>& call);

// Posts a message with the code to the window when it is still there.
bool PostToParent(BWindow* window, uint32 what);

}  // namespace dialogparent
