// SPDX-License-Identifier: MIT
// The screen new windows are placed on.
#pragma once

#include "Rect.h"

class BScreen {
public:
    BScreen() = default;
    // The whole screen, in screen coordinates.
    BRect Frame() const;
    // The part that windows may use: the screen less the desktop's panels.
    BRect AvailableFrame() const;
};
