// SPDX-License-Identifier: MIT
// Pixels of the X screen as the desktop shows them, read back with Xlib from
// the test's own X server.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace e2e {

struct ScreenImage {
    int x = 0;  // screen position of the top left pixel
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row

    // The pixel at a screen position inside the image.
    uint32_t At(int screenX, int screenY) const
    {
        return rgb[size_t(screenY - y) * size_t(width) + size_t(screenX - x)];
    }
};

// The rectangle of the screen; nullopt when the display cannot be read.
std::optional<ScreenImage> GrabScreen(int x, int y, int width, int height);

}  // namespace e2e
