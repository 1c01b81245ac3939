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
