// Message codes of the system.
#pragma once

#include "SupportDefs.h"

// Each code packs four characters into one uint32, the type that BMessenger::SendMessage() takes
// as a command. The values must stay distinct, since a receiver has only the number to tell
// messages apart.
enum : uint32 {
    B_QUIT_REQUESTED = FourCC('_', 'Q', 'R', 'Q'),
    B_READY_TO_RUN = FourCC('_', 'R', 'T', 'R'),
    B_REFS_RECEIVED = FourCC('R', 'R', 'C', 'V'),
    B_CANCEL = FourCC('_', 'C', 'N', 'C'),
    B_SIMPLE_DATA = FourCC('D', 'A', 'T', 'A'),
    B_KEY_DOWN = FourCC('_', 'K', 'Y', 'D'),
    B_KEY_UP = FourCC('_', 'K', 'Y', 'U'),
    B_MOUSE_DOWN = FourCC('_', 'M', 'D', 'N'),
    B_MOUSE_UP = FourCC('_', 'M', 'U', 'P'),
    B_MOUSE_MOVED = FourCC('_', 'M', 'M', 'V'),
    B_WINDOW_RESIZED = FourCC('_', 'W', 'R', 'S'),
    B_WINDOW_ACTIVATED = FourCC('_', 'A', 'C', 'T'),
};
