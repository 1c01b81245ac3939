// SPDX-License-Identifier: MIT
// Where new editor windows go: 523 x 292, 25 pixels further right and down
// for each step.
#pragma once

#include "Rect.h"
#include "SupportDefs.h"

// (25k + 50, 25k + 50, 25k + 573, 25k + 342) for k = 1, 2, ... while the
// frame stays inside the area; the next one that would leave it starts again
// at the first place, 25 pixels further right for each round, so that every
// window's menu bar is on the screen. Computed without overflow for any k.
BRect CascadedFrame(int32 k, BRect area);
// The same on the screen's available area.
BRect CascadedFrame(int32 k);

// A frame 180 x 80 centred on the given frame: the dialogs' place.
BRect CenteredDialogFrame(BRect parent);
