// SPDX-License-Identifier: MIT
// What a window shows, read back as pixels, and the time its work takes on
// its own thread.
#include "TestDriver.h"

#include <QImage>
#include <QPixmap>
#include <QString>

#include <chrono>
#include <cstring>

#include "NativeWindow.h"
#include "WindowPrivate.h"

#include "DriverWaits.h"

namespace testdriver {

// Takes device pixels. A point outside the picture gives transparent black instead of reading past
// the array, so test alpha to tell it from a black pixel.
rgb_color Picture::AtDevice(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return rgb_color{0, 0, 0, 0};
    const uint32 pixel = argb[size_t(y) * size_t(width) + size_t(x)];
    // The pixel is 0xAARRGGBB: 0x80FF4020 gives red 255, green 64, blue 32 and alpha 128.
    return rgb_color{uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel), uint8(pixel >> 24)};
}

// Takes the window's coordinates and scales them to device pixels, cutting the fraction: at a
// ratio of 1.5, x = 3 reads column 4.
rgb_color Picture::At(int x, int y) const
{
    return AtDevice(int(x * dpr), int(y * dpr));
}

namespace {

Picture ToPicture(const QImage& source, double dpr)
{
    Picture picture;
    if (source.isNull())
        return picture;
    // One known layout whatever the source had, with colours not multiplied by alpha; AtDevice and
    // SavePng count on it.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    picture.width = image.width();
    picture.height = image.height();
    picture.dpr = dpr;
    picture.argb.resize(size_t(picture.width) * size_t(picture.height));
    // Copied row by row, since QImage sets its own distance between rows while argb holds them
    // without gaps.
    for (int y = 0; y < picture.height; y++)
        memcpy(&picture.argb[size_t(y) * size_t(picture.width)], image.constScanLine(y),
               size_t(picture.width) * 4);
    return picture;
}

}  // namespace

bool Picture::SavePng(const char* path) const
{
    // The image borrows argb's memory without a copy, so it must not outlive this picture. A row
    // is width * 4 bytes.
    QImage image(reinterpret_cast<const uchar*>(argb.data()), width, height, width * 4,
                 QImage::Format_ARGB32);
    return image.save(QString::fromUtf8(path), "PNG");
}

Picture PublishedFrame(BWindow* window)
{
    platform::NativeWindow* native = LiveNative(window);
    if (!native)
        return {};
    QImage image = native->Published();
    return ToPicture(image, image.devicePixelRatio());
}

Picture GrabWindow(BWindow* window)
{
    platform::NativeWindow* native = LiveNative(window);
    if (!native)
        return {};
    // The widget's paint waits only a little for a picture the window gave
    // up; the driver waits for it first.
    native->Surface()->KeepPicture();
    // Paints the widget anew into a pixmap, whereas PublishedFrame reads the image the window
    // published.
    QPixmap pixmap = native->grab();
    return ToPicture(pixmap.toImage(), pixmap.devicePixelRatio());
}

// 0 stands for a window that has gone as well as for one that has published nothing.
uint64 PublishCount(BWindow* window)
{
    platform::NativeWindow* native = LiveNative(window);
    return native ? native->PublishCount() : 0;
}

std::chrono::steady_clock::time_point LastPublishTime(BWindow* window)
{
    platform::NativeWindow* native = LiveNative(window);
    return native ? native->Surface()->LastPublishTime() : std::chrono::steady_clock::time_point();
}

// The three below run on the window's thread, where the window lives while
// its task runs.
double DevicePixelRatio(BWindow* window)
{
    // Stays 1 when the window has gone, as the task is then not run.
    double ratio = 1;
    RunOnLooper(window,
                [&] { ratio = platform::WindowAccess::Private(window)->canvas.DevicePixelRatio(); });
    return ratio;
}

void SetDevicePixelRatio(BWindow* window, double ratio)
{
    RunOnLooper(window, [window, ratio] {
        auto* win = platform::WindowAccess::Private(window);
        // Keeps the size and changes only the ratio; DrawAll then draws the window again at it.
        win->canvas.Resize(win->canvas.Width(), win->canvas.Height(), ratio);
        win->DrawAll();
    });
}

double TimeOnWindow(BWindow* window, const std::function<void()>& function, bool publish)
{
    double micros = 0;
    RunOnLooper(window, [&] {
        auto* win = platform::WindowAccess::Private(window);
        // The clock starts inside the task, so the time spent waiting in the looper's queue is not
        // counted. Publishing counts only when asked for.
        const auto start = std::chrono::steady_clock::now();
        function();
        if (publish)
            win->Publish();
        micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count();
    });
    return micros;
}

}  // namespace testdriver
