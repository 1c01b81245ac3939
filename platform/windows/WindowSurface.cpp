#include "WindowSurface.h"

#include <QPainter>

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "MainThread.h"
#include "NativeWindow.h"

namespace platform {

namespace {

// Device pixels to the logical ones that cover them.
QRect ToLogical(const QRect& device, double ratio)
{
    const int left = int(std::floor(device.left() / ratio));
    const int top = int(std::floor(device.top() / ratio));
    const int right = int(std::ceil((device.right() + 1) / ratio));
    const int bottom = int(std::ceil((device.bottom() + 1) / ratio));
    return QRect(left, top, right - left, bottom - top);
}

// Never destroyed: a window thread may still end its window while the
// program's static objects are being destroyed after main has returned.
std::mutex& gSurfacesLock = *new std::mutex;
std::unordered_map<const BWindow*, std::weak_ptr<WindowSurface>>& gSurfaces =
    *new std::unordered_map<const BWindow*, std::weak_ptr<WindowSurface>>;

}  // namespace

WindowSurface::WindowSurface(const BRect& frame, std::string title)
    : fFrame(frame), fTitle(std::move(title))
{
}

BRect WindowSurface::Frame() const
{
    std::lock_guard guard(fLock);
    return fFrame;
}

void WindowSurface::ResizeFrameTo(float width, float height)
{
    std::lock_guard guard(fLock);
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
}

void WindowSurface::MoveFrameTo(int x, int y)
{
    std::lock_guard guard(fLock);
    if (int(fFrame.left) != x || int(fFrame.top) != y)
        fFrame.OffsetTo(float(x), float(y));
}

std::string WindowSurface::Title() const
{
    std::lock_guard guard(fLock);
    return fTitle;
}

bool WindowSurface::SetTitle(const std::string& title)
{
    std::lock_guard guard(fLock);
    if (fTitle == title)
        return false;
    fTitle = title;
    return true;
}

void WindowSurface::Publish(const QImage& painted, const std::vector<QRect>& changed)
{
    if (painted.isNull())
        return;
    const double ratio = painted.devicePixelRatio();
    QRegion update;
    QImage replaced;
    bool post = false;
    {
        std::unique_lock guard(fLock);
        const bool same = fShown.size() == painted.size() && fShown.format() == painted.format()
            && fShown.devicePixelRatio() == ratio;
        if (!same) {
            // A new size: the old picture goes once the lock is let go, and
            // the widget repaints whole.
            guard.unlock();
            QImage fresh = painted.copy();
            guard.lock();
            replaced.swap(fShown);
            fShown.swap(fresh);
            update = QRect(QPoint(0, 0), fShown.deviceIndependentSize().toSize());
        } else {
            const QRect bounds = fShown.rect();
            for (const QRect& rect : changed) {
                const QRect r = rect & bounds;
                if (!r.isEmpty())
                    CopyChanged(painted, r, ratio, &update);
            }
        }
        fPublishCount++;
        if (!update.isEmpty()) {
            fPendingUpdate += update;
            post = !fUpdatePending;
            fUpdatePending = true;
        }
    }
    if (post) {
        // One call on its way at a time: later publishes add to its region.
        std::weak_ptr<WindowSurface> weak = weak_from_this();
        RunOnMainAsync([weak] {
            if (std::shared_ptr<WindowSurface> surface = weak.lock())
                surface->UpdateWidget();
        });
    }
}

void WindowSurface::UpdateWidget()
{
    QRegion region;
    QPointer<NativeWindow> widget;
    {
        std::lock_guard guard(fLock);
        region.swap(fPendingUpdate);
        fUpdatePending = false;
        widget = fWidget;
    }
    if (widget)
        widget->update(region);
}

namespace {

// The first and one past the last pixel where two rows differ; equal rows
// give first == end.
void Differ(const uint32_t* a, const uint32_t* b, int width, int* first, int* end)
{
    int i = 0;
    while (i < width && a[i] == b[i])
        i++;
    int j = width;
    if (i < width)
        while (a[j - 1] == b[j - 1])
            j--;
    *first = i;
    *end = i < width ? j : i;
}

}  // namespace

// Row by row, only the pixels that differ are copied, and only their bands
// are repainted: a repaint that changes a few cells of a whole view costs
// the widget those cells alone.
void WindowSurface::CopyChanged(const QImage& painted, const QRect& r, double ratio,
                                QRegion* update)
{
    uchar* to = fShown.bits();
    const uchar* from = painted.constBits();
    const qsizetype stride = fShown.bytesPerLine();
    const qsizetype sourceStride = painted.bytesPerLine();
    const size_t rowBytes = size_t(r.width()) * 4;
    // The band of rows being gathered: top, bottom (exclusive), left, right.
    int bandTop = -1, bandBottom = -1, bandLeft = 0, bandRight = 0;
    auto flush = [&] {
        if (bandTop >= 0)
            *update += ToLogical(QRect(QPoint(bandLeft, bandTop), QPoint(bandRight - 1, bandBottom - 1)),
                                 ratio);
        bandTop = -1;
    };
    for (int y = r.top(); y <= r.bottom(); y++) {
        auto* dst = reinterpret_cast<uint32_t*>(to + y * stride) + r.left();
        const auto* src = reinterpret_cast<const uint32_t*>(from + y * sourceStride) + r.left();
        if (memcmp(dst, src, rowBytes) == 0)
            continue;
        int first = 0, end = 0;
        Differ(dst, src, r.width(), &first, &end);
        memcpy(dst + first, src + first, size_t(end - first) * 4);
        const int left = r.left() + first, right = r.left() + end;
        // Rows that change together make one band; a row apart starts another.
        if (bandTop >= 0 && bandBottom == y) {
            bandLeft = std::min(bandLeft, left);
            bandRight = std::max(bandRight, right);
            bandBottom = y + 1;
        } else {
            flush();
            bandTop = y;
            bandBottom = y + 1;
            bandLeft = left;
            bandRight = right;
        }
    }
    flush();
}

QImage WindowSurface::Shown() const
{
    std::lock_guard guard(fLock);
    return fShown.copy();
}

void WindowSurface::Paint(QPainter& painter, const QRegion& region, const QSize& size) const
{
    std::lock_guard guard(fLock);
    QSizeF shown(0, 0);
    if (!fShown.isNull()) {
        const double ratio = fShown.devicePixelRatio();
        shown = fShown.deviceIndependentSize();
        for (const QRect& rect : region) {
            // The device pixels under the rectangle, whole ones, drawn one to
            // one.
            const QRect source =
                QRect(QPoint(int(std::floor(rect.left() * ratio)),
                             int(std::floor(rect.top() * ratio))),
                      QPoint(int(std::ceil((rect.right() + 1) * ratio)) - 1,
                             int(std::ceil((rect.bottom() + 1) * ratio)) - 1))
                & fShown.rect();
            if (source.isEmpty())
                continue;
            painter.drawImage(QRectF(source.x() / ratio, source.y() / ratio,
                                     source.width() / ratio, source.height() / ratio),
                              fShown, QRectF(source));
        }
    }
    // While a resize is on its way to the window thread, the picture may be
    // smaller than the widget.
    if (shown.width() < size.width())
        painter.fillRect(QRectF(shown.width(), 0, size.width() - shown.width(), size.height()),
                         Qt::white);
    if (shown.height() < size.height())
        painter.fillRect(QRectF(0, shown.height(), size.width(), size.height() - shown.height()),
                         Qt::white);
}

void WindowSurface::SetWidget(NativeWindow* widget)
{
    std::lock_guard guard(fLock);
    fWidget = widget;
}

NativeWindow* WindowSurface::Widget() const
{
    std::lock_guard guard(fLock);
    return fWidget.data();
}

void WindowSurface::OnWidget(const std::weak_ptr<WindowSurface>& surface,
                             std::function<void(NativeWindow*)> call)
{
    RunOnMainAsync([surface, call = std::move(call)] {
        if (std::shared_ptr<WindowSurface> shared = surface.lock())
            if (NativeWindow* widget = shared->Widget())
                call(widget);
    });
}

void AttachSurface(const BWindow* window, std::shared_ptr<WindowSurface> surface)
{
    std::lock_guard guard(gSurfacesLock);
    gSurfaces[window] = surface;
}

void DetachSurface(const BWindow* window)
{
    std::lock_guard guard(gSurfacesLock);
    gSurfaces.erase(window);
}

std::shared_ptr<WindowSurface> SurfaceOf(const BWindow* window)
{
    std::lock_guard guard(gSurfacesLock);
    auto found = gSurfaces.find(window);
    return found == gSurfaces.end() ? nullptr : found->second.lock();
}

void WindowSurface::SetPort(std::weak_ptr<LooperPort> port)
{
    std::lock_guard guard(fLock);
    fPort = std::move(port);
}

std::shared_ptr<LooperPort> WindowSurface::Port() const
{
    std::lock_guard guard(fLock);
    return fPort.lock();
}

}  // namespace platform
