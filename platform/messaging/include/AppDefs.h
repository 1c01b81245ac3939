// SPDX-License-Identifier: MIT
// Message codes of the system.
#pragma once

#include "SupportDefs.h"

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
    // "be:wheel_delta_x", "be:wheel_delta_y": floats in notches, positive
    // down and right; "be:wheel_pixels_y" too when the device counts pixels.
    B_MOUSE_WHEEL_CHANGED = FourCC('_', 'M', 'W', 'C'),
    B_WINDOW_RESIZED = FourCC('_', 'W', 'R', 'S'),
    B_WINDOW_ACTIVATED = FourCC('_', 'A', 'C', 'T'),
};
