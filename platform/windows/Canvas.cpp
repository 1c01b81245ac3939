// SPDX-License-Identifier: MIT
// The canvas's picture, its clip, and fills, lines and images.
#include "Canvas.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "CanvasPixels.h"

namespace platform {

namespace {

// From how many device rows on an opaque fill waits for its rows to be used.
constexpr int kDeferredRows = 64;

// Where an image's mapped pixels lie, for the image's cleanup.
struct Mapping {
    void* address;
    size_t length;
};

void Unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->address, mapping->length);
    delete mapping;
}

}  // namespace

QImage MappedImage(int width, int height)
{
    const qsizetype stride = qsizetype(width) * 4;
    // The pixels start a cache line into the mapping: rows of two pictures
    // at the same place in their pages would slow the copy from one to the
    // other (the processor takes a store for a load four kilobytes apart).
    constexpr size_t kOffset = 64;
    const size_t length = kOffset + size_t(stride) * size_t(height);
    // Every page is written at once below: the kernel gives them all in one
    // go rather than one fault at a time.
    void* address = width > 0 && height > 0
        ? mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE,
               -1, 0)
        : MAP_FAILED;
    QImage image;
    if (address != MAP_FAILED) {
        image = QImage(static_cast<uchar*>(address) + kOffset, width, height, stride,
                       QImage::Format_RGB32, Unmap, new Mapping{address, length});
    } else {
        // Without a mapping of its own the image lives on the heap: it still
        // shows right, it only keeps its memory once let go.
        image = QImage(width, height, QImage::Format_RGB32);
    }
    image.fill(Qt::white);
    return image;
}

std::atomic<bool> gReferenceDrawing{false};

void SetReferenceDrawing(bool on)
{
    gReferenceDrawing.store(on, std::memory_order_relaxed);
}

Canvas::~Canvas()
{
    if (!GivenUp())
        Finish();
    Release();
}

void Canvas::HoldPicture()
{
    fPicture->lock.lock();
    fHeld = true;
    if (GivenUp())
        MakePicture();
}

void Canvas::MakePicture()
{
    fImage = MappedImage(int(std::ceil(fWidth * fRatio)), int(std::ceil(fHeight * fRatio)));
    fImage.setDevicePixelRatio(fRatio);
    fBits = fImage.bits();
    fStride = fImage.bytesPerLine();
    fBytes = fImage.sizeInBytes();
    fPending[2] = fPending[3] = 0;
    fClipApplied = false;
    fDirty = true;
    fFresh = true;
    fAllChanged = true;
    fChanged.clear();
    UpdateDeviceClip();
}

bool Canvas::GiveUp(const std::function<bool()>& mayGiveUp)
{
    if (fHeld || fImage.isNull())
        return false;
    Hold();
    if (!mayGiveUp()) {
        Release();
        return false;
    }
    // A fill that waited was written by the last publish: nothing of the
    // picture is kept.
    fPending[2] = fPending[3] = 0;
    if (fPainter) {
        fPainter->end();
        fPainter.reset();
    }
    fImage = QImage();
    fBits = nullptr;
    fStride = 0;
    fBytes = 0;
    fClipApplied = false;
    fDirty = false;
    fAllChanged = false;
    fChanged.clear();
    UpdateDeviceClip();
    Release();
    return true;
}

void Canvas::Release()
{
    if (!fHeld)
        return;
    fHeld = false;
    fPicture->lock.unlock();
}

void Canvas::Resize(int width, int height, double devicePixelRatio)
{
    // Held without making a picture given up again: one of the new size
    // follows.
    if (!fHeld) {
        fPicture->lock.lock();
        fHeld = true;
    }
    // No screen shows more than this many pixels a side: a window sized
    // past every screen keeps a picture of the part that can be shown, and
    // its memory stays bounded (at most 256 MiB) whatever size it passes.
    constexpr double kMaxDevicePixels = 8192;
    if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio))
        devicePixelRatio = 1;
    const int most = std::max(1, int(kMaxDevicePixels / devicePixelRatio));
    width = std::clamp(width, 1, most);
    height = std::clamp(height, 1, most);
    if (width == fWidth && height == fHeight && devicePixelRatio == fRatio && !fImage.isNull())
        return;
    const bool givenUp = GivenUp();
    if (!givenUp)
        Finish();
    QImage image = MappedImage(int(std::ceil(width * devicePixelRatio)),
                               int(std::ceil(height * devicePixelRatio)));
    image.setDevicePixelRatio(devicePixelRatio);
    if (!fImage.isNull() && devicePixelRatio == fRatio) {
        QPainter keep(&image);
        keep.drawImage(0, 0, fImage);
    }
    if (devicePixelRatio != fRatio) {
        fGlyphs.clear();
        fLastGlyphs = nullptr;
        fLastGlyphKey = ~uint64_t(0);
    }
    fImage = std::move(image);
    fBits = fImage.bits();
    fStride = fImage.bytesPerLine();
    fBytes = fImage.sizeInBytes();
    fWidth = width;
    fHeight = height;
    fRatio = devicePixelRatio;
    fPending[2] = fPending[3] = 0;
    fClipApplied = false;
    fDirty = true;
    fFresh = fFresh || givenUp;
    fAllChanged = true;
    fChanged.clear();
    UpdateDeviceClip();
}

void Canvas::UpdateDeviceClip()
{
    fDeviceClip[0] = std::max(0, int(std::ceil(fClip.left() * fRatio)));
    fDeviceClip[1] = std::max(0, int(std::ceil(fClip.top() * fRatio)));
    fDeviceClip[2] = std::min(fImage.width(), int(std::ceil(fClip.right() * fRatio)));
    fDeviceClip[3] = std::min(fImage.height(), int(std::ceil(fClip.bottom() * fRatio)));
    fClipWhole = IsWhole(fClip.left() * fRatio) && IsWhole(fClip.top() * fRatio)
        && IsWhole(fClip.right() * fRatio) && IsWhole(fClip.bottom() * fRatio);
}

// An opaque fill whose edges and clip fall on whole device pixels covers
// exactly the pixels of its rectangle inside the clip: it is written here,
// the large ones when their rows are first drawn on. Gives false for the
// painter to fill.
bool Canvas::FillDirectly(const QRectF& rect, rgb_color color)
{
    Hold();
    if (color.alpha != 255 || !fClipWhole || ReferenceDrawing())
        return false;
    const double left = rect.left() * fRatio, top = rect.top() * fRatio;
    const double right = rect.right() * fRatio, bottom = rect.bottom() * fRatio;
    if (!IsWhole(left) || !IsWhole(top) || !IsWhole(right) || !IsWhole(bottom))
        return false;
    fDirty = true;
    const int x0 = std::max(int(left), fDeviceClip[0]);
    const int y0 = std::max(int(top), fDeviceClip[1]);
    const int x1 = std::min(int(right), fDeviceClip[2]);
    const int y1 = std::min(int(bottom), fDeviceClip[3]);
    if (x0 >= x1 || y0 >= y1)
        return true;
    Touch(x0, y0, x1, y1);
    const uint32_t pixel = 0xFF000000u | (uint32_t(color.red) << 16) | (uint32_t(color.green) << 8)
        | color.blue;
    if (y1 - y0 >= kDeferredRows) {
        FillPending(fImage.height());
        fPending[0] = x0;
        fPending[1] = x1;
        fPending[2] = y0;
        fPending[3] = y1;
        fPendingPixel = pixel;
        return true;
    }
    FillPending(y1);
    const qsizetype stride = fStride;
    for (int row = y0; row < y1; row++)
        std::fill_n(reinterpret_cast<uint32_t*>(fBits + row * stride) + x0, x1 - x0, pixel);
    return true;
}

void Canvas::FillPending(int end)
{
    end = std::min(end, fPending[3]);
    if (fPending[2] >= end)
        return;
    const qsizetype stride = fStride;
    for (int row = fPending[2]; row < end; row++)
        std::fill_n(reinterpret_cast<uint32_t*>(fBits + row * stride) + fPending[0],
                    fPending[1] - fPending[0], fPendingPixel);
    fPending[2] = end;
}

QPainter& Canvas::Painter()
{
    Hold();
    // What the painter draws comes after the fill that waits.
    FillPending(fImage.height());
    if (!fPainter) {
        fPainter = std::make_unique<QPainter>(&fImage);
        fPainter->setRenderHint(QPainter::Antialiasing, false);
        fPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        fClipApplied = false;
    }
    if (!fClipApplied) {
        fPainter->setClipRect(fClip);
        fClipApplied = true;
    }
    fDirty = true;
    return *fPainter;
}

void Canvas::Finish()
{
    Hold();
    FillPending(fImage.height());
    if (fPainter) {
        fPainter->end();
        fPainter.reset();
    }
}

void Canvas::SetTarget(BPoint origin, const BRect& clip)
{
    fOrigin = origin;
    // Views set their target before every operation, mostly the same one.
    if (clip == fTargetClip && fTargetSet)
        return;
    fTargetClip = clip;
    fTargetSet = true;
    QRectF qclip = ToQRect(clip);
    if (qclip != fClip) {
        fClip = qclip;
        fClipApplied = false;
        UpdateDeviceClip();
    }
}

void Canvas::FillRect(const BRect& rect, rgb_color color)
{
    Hold();
    if (!rect.IsValid())
        return;
    BRect r = rect;
    r.OffsetBy(fOrigin.x, fOrigin.y);
    const QRectF area = ToQRect(r);
    if (!FillDirectly(area, color)) {
        TouchLogical(area);
        Painter().fillRect(area, ToQColor(color));
    }
}

void Canvas::StrokeRect(const BRect& rect, rgb_color color)
{
    Hold();
    if (!rect.IsValid())
        return;
    BRect r = rect;
    r.OffsetBy(fOrigin.x, fOrigin.y);
    // Four one-pixel fills: exact at any scale, unlike a pen.
    const QRectF edges[] = {QRectF(r.left, r.top, r.right - r.left + 1, 1),
                            QRectF(r.left, r.bottom, r.right - r.left + 1, 1),
                            QRectF(r.left, r.top, 1, r.bottom - r.top + 1),
                            QRectF(r.right, r.top, 1, r.bottom - r.top + 1)};
    for (const QRectF& edge : edges) {
        if (!FillDirectly(edge, color)) {
            TouchLogical(edge);
            Painter().fillRect(edge, ToQColor(color));
        }
    }
}

void Canvas::StrokeLine(BPoint from, BPoint to, rgb_color color)
{
    from = from + fOrigin;
    to = to + fOrigin;
    QPainter& painter = Painter();
    if (from.x == to.x || from.y == to.y) {
        StrokeRect(BRect(std::min(from.x, to.x) - fOrigin.x, std::min(from.y, to.y) - fOrigin.y,
                         std::max(from.x, to.x) - fOrigin.x, std::max(from.y, to.y) - fOrigin.y),
                   color);
        return;
    }
    TouchLogical(QRectF(QPointF(std::min(from.x, to.x), std::min(from.y, to.y)),
                        QPointF(std::max(from.x, to.x) + 1, std::max(from.y, to.y) + 1)));
    painter.setPen(QPen(ToQColor(color), 1));
    painter.drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(to.x + 0.5, to.y + 0.5));
}

void Canvas::DrawImage(const QImage& image, const QRect& source, const BRect& target,
                       double opacity)
{
    if (image.isNull() || source.isEmpty() || !target.IsValid())
        return;
    const QRectF area(target.left + fOrigin.x, target.top + fOrigin.y, target.Width() + 1,
                      target.Height() + 1);
    QPainter& painter = Painter();
    TouchLogical(area);
    painter.setOpacity(opacity);
    painter.drawImage(area, image, QRectF(source));
    painter.setOpacity(1);
}

}  // namespace platform
