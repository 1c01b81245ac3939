// SPDX-License-Identifier: MIT
#include "StyleParts.h"
#include "StylePartsPrivate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Canvas.h"
#include "MainThread.h"
#include "View.h"
#include "ViewPrivate.h"
#include "WindowPrivate.h"
#include "ThreadChecks.h"

namespace {

// The parts are rendered at this logical size and stretched from there; the
// ends keep their own pixels (rounded corners, borders).
constexpr int kPartWidth = 16;
constexpr int kPartHeight = 64;
// The style_part values index both arrays below, so a new part needs a larger count here and a
// rendering step in PrepareStyleParts.
constexpr int kPartCount = 3;

// One set for each pixel ratio; a null image tells DrawStylePart to use the plain form.
struct RenderedParts {
    double ratio = 1;
    QImage images[kPartCount];
    QRect crops[kPartCount];  // device pixels of each image that show the part
};

std::mutex gPartsLock;
// The list may only be used with gPartsLock held: the main thread adds to it while window threads
// read.
std::vector<RenderedParts>& Kept()
{
    // Never destroyed: window threads may draw after main has returned.
    static auto* kept = new std::vector<RenderedParts>;
    return *kept;
}

QImage Render(QScrollBar& bar, QStyleOptionSlider option, double ratio)
{
    // Rounding up keeps a fractional last pixel: at ratio 1.1 the size of 17.6 x 70.4 becomes 18 x
    // 71 device pixels.
    QImage image(int(std::ceil(kPartWidth * ratio)), int(std::ceil(kPartHeight * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    // With the ratio set before the painter starts, the style draws in logical units.
    image.setDevicePixelRatio(ratio);
    // HasInk takes a pixel that isn't fully transparent as drawn, so the image must start out
    // clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bar.style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
    return image;
}

QRect DeviceRect(const QRect& logical, double ratio, const QImage& image)
{
    const QRect device(int(std::floor(logical.left() * ratio)), int(std::floor(logical.top() * ratio)),
                       int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)));
    // Cutting to the image keeps the pixel reads in HasInk within bounds when the style's
    // rectangle goes past the edge.
    return device & image.rect();
}

bool HasInk(const QImage& image, const QRect& crop)
{
    for (int y = crop.top(); y <= crop.bottom(); y++)
        for (int x = crop.left(); x <= crop.right(); x++)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

}  // namespace

namespace platform {

// Renders outside the lock, so window threads needn't wait for the style. Only the main thread
// adds sets, so none can slip in from elsewhere between the check and the push.
void PrepareStyleParts(double ratio)
{
    AssertMainThread();
    {
        std::lock_guard guard(gPartsLock);
        for (const RenderedParts& parts : Kept())
            if (parts.ratio == ratio)
                return;
    }
    // Widgets need a QApplication; without one nothing is rendered or kept.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    RenderedParts parts;
    parts.ratio = ratio;
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1);
    // A page far larger than the range asks for a thumb that fills nearly the whole groove, about
    // 1000 of 1001 parts, which gives a tall picture to cut from.
    bar.setPageStep(1000);
    bar.resize(kPartWidth, kPartHeight);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.rect = QRect(0, 0, kPartWidth, kPartHeight);
    option.orientation = Qt::Vertical;
    option.state &= ~QStyle::State_Horizontal;
    option.state |= QStyle::State_Enabled;
    option.minimum = 0;
    option.maximum = 1;
    option.pageStep = 1000;
    option.singleStep = 1;
    option.sliderPosition = 0;
    option.sliderValue = 0;
    QStyle* style = bar.style();

    QStyleOptionSlider track = option;
    // Only the groove is asked for, so the track's picture comes without a thumb on it.
    track.subControls = QStyle::SC_ScrollBarGroove;
    parts.images[B_SCROLL_TRACK_PART] = Render(bar, track, ratio);
    parts.crops[B_SCROLL_TRACK_PART] =
        DeviceRect(style->subControlRect(QStyle::CC_ScrollBar, &track, QStyle::SC_ScrollBarGroove, &bar),
                   ratio, parts.images[B_SCROLL_TRACK_PART]);

    QStyleOptionSlider thumb = option;
    thumb.subControls = QStyle::SC_ScrollBarSlider;
    const QRect sliderRect =
        style->subControlRect(QStyle::CC_ScrollBar, &thumb, QStyle::SC_ScrollBarSlider, &bar);
    parts.images[B_SCROLL_THUMB_PART] = Render(bar, thumb, ratio);
    parts.crops[B_SCROLL_THUMB_PART] = DeviceRect(sliderRect, ratio, parts.images[B_SCROLL_THUMB_PART]);

    // Copied from the thumb with its geometry unchanged, so sliderRect serves both.
    QStyleOptionSlider pressed = thumb;
    pressed.activeSubControls = QStyle::SC_ScrollBarSlider;
    pressed.state |= QStyle::State_Sunken | QStyle::State_MouseOver;
    parts.images[B_SCROLL_THUMB_PRESSED_PART] = Render(bar, pressed, ratio);
    parts.crops[B_SCROLL_THUMB_PRESSED_PART] =
        DeviceRect(sliderRect, ratio, parts.images[B_SCROLL_THUMB_PRESSED_PART]);

    // A style that draws nothing for a part leaves it to the plain form.
    for (int i = 0; i < kPartCount; i++)
        if (parts.crops[i].isEmpty() || !HasInk(parts.images[i], parts.crops[i]))
            parts.images[i] = QImage();

    std::lock_guard guard(gPartsLock);
    Kept().push_back(std::move(parts));
}

}  // namespace platform

void DrawStylePart(BView* view, style_part part, BRect rect, float opacity)
{
    BWindow* window = view ? view->Window() : nullptr;
    if (!window || !rect.IsValid() || part < 0 || part >= kPartCount)
        return;
    platform::Canvas* canvas = &platform::WindowAccess::Private(window)->canvas;
    const BPoint origin = platform::ViewAccess::WindowOrigin(view);
    BRect clip = view->Bounds();
    clip.OffsetBy(origin.x, origin.y);
    // The window's views share one canvas, so it has to be aimed at this view before drawing.
    canvas->SetTarget(origin, clip);

    const double ratio = canvas->DevicePixelRatio();
    QImage image;
    QRect crop;
    bool kept = false;
    {
        std::lock_guard guard(gPartsLock);
        // The parts of this ratio, else those of the nearest one, stretched.
        const RenderedParts* best = nullptr;
        for (const RenderedParts& parts : Kept())
            if (!best || std::abs(parts.ratio - ratio) < std::abs(best->ratio - ratio))
                best = &parts;
        if (best) {
            kept = best->ratio == ratio;
            // Copied under the lock: best points into the list, and a push on the main thread may
            // move its entries.
            image = best->images[part];
            crop = best->crops[part];
        }
    }
    // This drawing makes do with the nearest parts or the plain form; a later one can find the
    // right ratio kept.
    if (!kept)
        platform::RunOnMainAsync([ratio] { platform::PrepareStyleParts(ratio); });

    if (image.isNull()) {
        // The plain form: a grey track, a darker thumb with an edge.
        const rgb_color fill = part == B_SCROLL_TRACK_PART ? make_color(200, 200, 200)
            : part == B_SCROLL_THUMB_PART                  ? make_color(120, 120, 120)
                                                           : make_color(90, 90, 90);
        canvas->FillRect(rect, fill);
        return;
    }
    const double partRatio = image.devicePixelRatio();
    // The ends keep their pixels: up to a quarter of the part's height, and
    // never more than half of the rectangle.
    const int capDevice = std::min<int>(crop.height() / 4, int(std::floor((rect.Height() + 1) / 2 * partRatio)));
    // At ratio 2, with a crop 128 high and a rectangle of 20 units, the smaller of 32 and 20 gives
    // 20 device pixels, a cap of 10.
    const float cap = float(capDevice / partRatio);
    if (capDevice > 0) {
        canvas->DrawImage(image, QRect(crop.left(), crop.top(), crop.width(), capDevice),
                          BRect(rect.left, rect.top, rect.right, rect.top + cap - 1), opacity);
        canvas->DrawImage(image,
                          QRect(crop.left(), crop.bottom() + 1 - capDevice, crop.width(), capDevice),
                          BRect(rect.left, rect.bottom - cap + 1, rect.right, rect.bottom), opacity);
    }
    // Edges are inclusive. For rows 0 to 99 and a cap of 16 the ends take 0-15 and 84-99, the
    // middle 16-83. For 20 rows and a cap of 10 the middle would run from 10 to 9, so it is left
    // out.
    const BRect middle(rect.left, rect.top + cap, rect.right, rect.bottom - cap);
    if (middle.IsValid())
        canvas->DrawImage(image,
                          QRect(crop.left(), crop.top() + capDevice, crop.width(),
                                std::max(1, crop.height() - 2 * capDevice)),
                          middle, opacity);
}
