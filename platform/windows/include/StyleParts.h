// SPDX-License-Identifier: MIT
// Parts of the desktop's widget style that drawn views use: the track and
// the thumb of a vertical scroll bar. They are pictures the style rendered
// on the main thread, kept for every window to draw like its other drawing,
// so that no window's thread ever waits for the style.
#pragma once

#include "Rect.h"

class BView;

enum style_part {
    B_SCROLL_TRACK_PART = 0,
    B_SCROLL_THUMB_PART = 1,
    B_SCROLL_THUMB_PRESSED_PART = 2,
};

// Draws the part into the rectangle of the view (both edges included),
// stretched to its height and width, blended with the opacity (0 to 1).
void DrawStylePart(BView* view, style_part part, BRect rect, float opacity = 1);
