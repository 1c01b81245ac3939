// SPDX-License-Identifier: MIT
// Colours and the two fill patterns the views use.
#pragma once

#include "SupportDefs.h"

struct rgb_color {
    uint8 red = 0;
    uint8 green = 0;
    uint8 blue = 0;
    uint8 alpha = 255;

    constexpr bool operator==(const rgb_color&) const = default;
};

constexpr rgb_color make_color(uint8 r, uint8 g, uint8 b, uint8 a = 255)
{
    return rgb_color{r, g, b, a};
}

// Which of the view's two colours a fill or stroke uses.
enum pattern { B_SOLID_HIGH, B_SOLID_LOW };
