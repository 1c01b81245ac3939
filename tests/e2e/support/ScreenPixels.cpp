// SPDX-License-Identifier: MIT
#include "ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

// Opens a display connection for each call, copies a rectangle of the root window into a
// ScreenImage and closes the connection again, whether or not the image came.
std::optional<ScreenImage> GrabScreen(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return std::nullopt;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    std::optional<ScreenImage> result;
    if (image) {
        ScreenImage picture{x, y, width, height, {}};
        picture.rgb.resize(size_t(width) * size_t(height));
        for (int row = 0; row < height; row++)
            for (int column = 0; column < width; column++) {
                const unsigned long pixel = XGetPixel(image, column, row);
                // Dividing by the mask itself scales any channel width to 0..255 without a shift:
                // with a green mask of 0xFF00, a masked 0x8000 gives 32768 * 255 / 65280 = 128.
                const uint32_t r = uint32_t((pixel & image->red_mask) * 255 / image->red_mask);
                const uint32_t g =
                    uint32_t((pixel & image->green_mask) * 255 / image->green_mask);
                const uint32_t b = uint32_t((pixel & image->blue_mask) * 255 / image->blue_mask);
                picture.rgb[size_t(row) * size_t(width) + size_t(column)] =
                    (r << 16) | (g << 8) | b;
            }
        XDestroyImage(image);
        // Set only after a full copy, so a failed XGetImage leaves nullopt.
        result = std::move(picture);
    }
    XCloseDisplay(display);
    return result;
}

}  // namespace e2e
