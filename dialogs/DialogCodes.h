// SPDX-License-Identifier: MIT
// Message codes of the two dialogs: their buttons, and the report that each
// dialog's end sends to the editor window that opened it.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
    kMsgDialogOK = FourCC('F', 'S', 'O', 'K'),
    kMsgDialogCancel = FourCC('F', 'S', 'C', 'A'),
    kMsgFileSizeDone = FourCC('F', 'S', 'R', 'M'),
    kMsgFilePosDone = FourCC('F', 'P', 'R', 'M'),
};

// The Find dialog: what to find, to the editor window that opened it, with
// the string "text" and the bools "hex", "matchcase" and "backwards".
enum : uint32 {
    kMsgFindRun = FourCC('F', 'D', 'G', 'O'),
};
