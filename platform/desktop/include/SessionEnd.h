// SPDX-License-Identifier: MIT
// What a window hears when the desktop session ends. Each message is
// dispatched to the window on its own thread, as any message is; a window
// that holds nothing of the user's may ignore all three.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
    // The session is about to end and the user may be asked: a window with
    // unsaved changes asks its save question now. It answers by adding
    // "answer" (int32, one of the answers below) to the message it was
    // handed; no answer means it had nothing to ask.
    B_SESSION_END_REQUESTED = FourCC('_', 'S', 'E', 'R'),
    // Every window has answered and none cancelled: a window that answered
    // B_SESSION_DISCARD drops its changes now, unless they changed since.
    B_SESSION_DISCARD_CHANGES = FourCC('_', 'S', 'D', 'C'),
    // The session ends and nobody may be asked: the window writes what its
    // AutoSave covers, keeps the other changes in a recovery file and says
    // so on standard error. "final" (bool): the program ends next, and the
    // changes leave the window with that; otherwise the session may go on,
    // and they stay in the window too.
    B_SESSION_ENDS_UNATTENDED = FourCC('_', 'S', 'E', 'U'),
};

// The answers to B_SESSION_END_REQUESTED, numbered as the save question's
// buttons are.
enum : int32 {
    B_SESSION_CANCEL = 0,   // the session must not end: the changes stay
    B_SESSION_DISCARD = 1,  // drop the changes once the session ends
    B_SESSION_SAVED = 2,    // the changes are written (or kept safe)
};
