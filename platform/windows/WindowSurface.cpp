// SPDX-License-Identifier: MIT
#include "WindowSurface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Looper.h"
#include "LooperPort.h"
#include "MainThread.h"
#include "NativeWindow.h"
#include "PlatformContext.h"
#include "ThreadChecks.h"
#include "WindowPrivate.h"

namespace platform {

namespace {

// Rows of a copy that the toolkit still makes on the calling thread, and the
// largest copy (pixels) made in such bands.
constexpr int kPoolRows = 64;
constexpr int64_t kBandedArea = 1 << 20;

// Device pixels to the logical ones that cover them.
QRect ToLogical(const QRect& device, double ratio)
{
    const int left = int(std::floor(device.left() / ratio));
    const int top = int(std::floor(device.top() / ratio));
    const int right = int(std::ceil((device.right() + 1) / ratio));
    const int bottom = int(std::ceil((device.bottom() + 1) / ratio));
    return QRect(left, top, right - left, bottom - top);
}

// Each window's surface, in the platform's context: every window thread is
// joined before the context ends.
struct SurfaceList : PlatformContext::Part {
    GuardedMutex lock;
    std::unordered_map<const BWindow*, std::weak_ptr<WindowSurface>> surfaces GUARDED_BY(lock);
};

SurfaceList& Surfaces(const char* function = __builtin_FUNCTION())
{
    return PlatformContext::Get<SurfaceList>(function);
}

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

void WindowSurface::SetPicture(std::shared_ptr<SharedPicture> picture)
{
    std::lock_guard guard(fLock);
    fPicture = std::move(picture);
}

void WindowSurface::Publish(const QSize& size, double ratio, const std::vector<QRect>& changed)
{
    if (size.isEmpty())
        return;
    std::unique_lock guard(fLock);
    QRegion update;
    if (size != fShownSize || ratio != fShownRatio) {
        fShownSize = size;
        fShownRatio = ratio;
        update = QRect(QPoint(0, 0), QSizeF(size.width() / ratio, size.height() / ratio).toSize());
    } else {
        const QRect bounds(QPoint(0, 0), size);
        for (const QRect& rect : changed) {
            const QRect r = rect & bounds;
            if (!r.isEmpty())
                update += ToLogical(r, ratio);
        }
    }
    const auto now = std::chrono::steady_clock::now();
    fPublishedAt.store(now.time_since_epoch().count());
    fLastUse = now;
    fPublishCount++;
    fPictureAsked = false;
    fPublished.notify_all();
    AddUpdate(update, guard);
}

void WindowSurface::Released()
{
    std::unique_lock guard(fLock);
    AddUpdate(QRegion(), guard);
}

void WindowSurface::AddUpdate(const QRegion& update, std::unique_lock<std::mutex>& guard)
{
    // What the widget skipped while the picture was being drawn is shown now.
    QRegion region = update;
    if (!fMissed.isEmpty()) {
        region += fMissed;
        fMissed = QRegion();
    }
    if (region.isEmpty())
        return;
    fPendingUpdate += region;
    const bool post = !fUpdatePending;
    fUpdatePending = true;
    guard.unlock();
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
        if (widget)
            fAwaitingPaint += region;
    }
    if (widget)
        widget->update(region);
}

bool WindowSurface::OnWindowThread(std::function<void()> task)
{
    std::shared_ptr<LooperPort> port = Port();
    if (!port || !port->served.load())
        return false;
    QueueEntry entry;
    entry.task = std::move(task);
    return port->Push(std::move(entry));
}

// Calls with the window's part of the window whose thread runs this, when
// the surface is still its own.
template <class Call>
static void WithOwnWindow(const std::shared_ptr<WindowSurface>& surface, Call call)
{
    auto* window = dynamic_cast<BWindow*>(BLooper::CurrentLooper());
    if (!surface || !window)
        return;
    auto* win = WindowAccess::Private(window);
    if (win->surface == surface)
        call(*win);
}

bool WindowSurface::AskForPicture(std::unique_lock<std::mutex>& guard)
{
    if (fPictureAsked)
        return true;
    fPictureAsked = true;
    guard.unlock();
    std::weak_ptr<WindowSurface> weak = weak_from_this();
    const bool posted = OnWindowThread([weak] {
        WithOwnWindow(weak.lock(), [](auto& win) { win.DrawPictureAgain(); });
    });
    guard.lock();
    if (!posted)
        fPictureAsked = false;
    return posted;
}

void WindowSurface::MakePictureAgain()
{
    AssertMainThread();
    std::unique_lock guard(fLock);
    std::shared_ptr<SharedPicture> picture = fPicture;
    if (!picture || fPublishCount.load() == 0)
        return;
    bool givenUp = false;
    {
        std::unique_lock held(picture->lock, std::try_to_lock);
        givenUp = held.owns_lock() && picture->image.isNull();
    }
    if (givenUp)
        AskForPicture(guard);
}

bool WindowSurface::KeepPicture()
{
    std::shared_ptr<SharedPicture> picture;
    {
        std::lock_guard guard(fLock);
        picture = fPicture;
    }
    if (!picture)
        return false;
    const bool main = IsMainThread();
    for (;;) {
        {
            std::lock_guard guard(fLock);
            fLastUse = std::chrono::steady_clock::now();
        }
        std::unique_lock held(picture->lock, std::defer_lock);
        if (main) {
            // The window's thread may be waiting for the main thread while it
            // holds the picture.
            ServeEventsUntil([&] { return held.owns_lock() || held.try_lock(); }, -1, 1);
        } else {
            held.lock();
        }
        if (!picture->image.isNull())
            return true;
        held.unlock();
        // Given up: the window draws it again, unless it has quit.
        std::shared_ptr<LooperPort> port = Port();
        std::unique_lock guard(fLock);
        const uint64_t before = fPublishCount.load();
        if (!port || !AskForPicture(guard))
            return false;
        auto answered = [&] { return fPublishCount.load() != before || port->IsClosed(); };
        if (main) {
            guard.unlock();
            ServeEventsUntil(answered, -1, 1);
        } else {
            while (!fPublished.wait_for(guard, std::chrono::milliseconds(10), answered)) {
            }
        }
        if (fPublishCount.load() == before)
            return false;  // quit without drawing it
    }
}

QImage WindowSurface::Shown()
{
    std::shared_ptr<SharedPicture> picture;
    {
        std::lock_guard guard(fLock);
        picture = fPicture;
    }
    // Read under the picture's lock: the window's thread may draw anew from
    // the moment the picture is there.
    for (;;) {
        if (!KeepPicture())
            return QImage();
        std::unique_lock held(picture->lock, std::try_to_lock);
        if (held.owns_lock() && !picture->image.isNull())
            return picture->image.copy();
    }
}

void WindowSurface::Paint(QPainter& painter, const QRegion& region, const QSize& size)
{
    AssertMainThread();
    std::unique_lock guard(fLock);
    std::shared_ptr<SharedPicture> picture = fPicture;
    std::unique_lock<std::mutex> held;
    if (picture)
        held = std::unique_lock(picture->lock, std::try_to_lock);
    bool givenUp = false;
    if (held.owns_lock() && picture->image.isNull() && fPublishCount.load() > 0) {
        // Given up: the window draws it again. A paint waits a little for
        // it, and serves no events meanwhile.
        givenUp = true;
        held.unlock();
        const uint64_t before = fPublishCount.load();
        // Once asked and not answered the window is busy: no more waits.
        const bool waiting = fPictureAsked;
        if (!waiting && AskForPicture(guard))
            fPublished.wait_for(guard, std::chrono::milliseconds(kAnswerMs),
                                [&] { return fPublishCount.load() != before; });
        held = std::unique_lock(picture->lock, std::try_to_lock);
        if (held.owns_lock() && picture->image.isNull())
            held.unlock();
    }
    if (picture && !held.owns_lock()) {
        // Being drawn: the widget's buffer keeps the last published picture
        // there, and the next publish repaints the region. A widget of
        // another size than that picture has a new buffer with nothing in
        // it yet, and so has a widget whose picture was given up: white
        // until then.
        fMissed += region;
        const QSize published = fShownRatio > 0
            ? QSizeF(fShownSize.width() / fShownRatio, fShownSize.height() / fShownRatio).toSize()
            : QSize();
        guard.unlock();
        if (published != size || givenUp)
            for (const QRect& rect : region)
                painter.fillRect(rect, Qt::white);
        return;
    }
    fAwaitingPaint -= region;
    guard.unlock();
    QSizeF shown(0, 0);
    const QImage* image = picture ? &picture->image : nullptr;
    if (image && !image->isNull()) {
        const QImage& shownImage = *image;
        const double ratio = shownImage.devicePixelRatio();
        shown = shownImage.deviceIndependentSize();
        for (const QRect& rect : region) {
            // The device pixels under the rectangle, whole ones, drawn one to
            // one.
            const QRect source =
                QRect(QPoint(int(std::floor(rect.left() * ratio)),
                             int(std::floor(rect.top() * ratio))),
                      QPoint(int(std::ceil((rect.right() + 1) * ratio)) - 1,
                             int(std::ceil((rect.bottom() + 1) * ratio)) - 1))
                & shownImage.rect();
            if (source.isEmpty())
                continue;
            // The toolkit hands a copy of more than a few dozen rows to its
            // thread pool, and waking the pool's threads costs more than the
            // copy of a few changed lines: such rectangles go in bands of
            // fewer rows. A large part of the picture still goes at once.
            const int64_t area = int64_t(source.width()) * source.height();
            const int band = area <= kBandedArea ? kPoolRows : source.height();
            for (int top = source.top(); top <= source.bottom(); top += band) {
                const QRect part(source.left(), top, source.width(),
                                 std::min(band, source.bottom() + 1 - top));
                painter.drawImage(QRectF(part.x() / ratio, part.y() / ratio,
                                         part.width() / ratio, part.height() / ratio),
                                  shownImage, QRectF(part));
            }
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
    SurfaceList& list = Surfaces();
    GuardedLock guard(list.lock);
    list.surfaces[window] = surface;
}

void DetachSurface(const BWindow* window)
{
    SurfaceList& list = Surfaces();
    GuardedLock guard(list.lock);
    list.surfaces.erase(window);
}

std::shared_ptr<WindowSurface> SurfaceOf(const BWindow* window)
{
    SurfaceList& list = Surfaces();
    GuardedLock guard(list.lock);
    auto found = list.surfaces.find(window);
    return found == list.surfaces.end() ? nullptr : found->second.lock();
}

int WindowSurface::GiveUpWhenIdle()
{
    AssertMainThread();
    std::unique_lock guard(fLock);
    if (!fPicture || fGiveUpAsked)
        return 0;
    // What lies outside the widget is never painted.
    if (fWidget)
        fAwaitingPaint &= fWidget->rect();
    if (fUpdatePending || !fPendingUpdate.isEmpty() || !fMissed.isEmpty()
        || !fAwaitingPaint.isEmpty() || fPictureAsked)
        return kIdleMs;
    const auto now = std::chrono::steady_clock::now();
    const auto still = std::chrono::duration_cast<std::chrono::milliseconds>(now - fLastUse);
    if (still.count() < kIdleMs)
        return int(kIdleMs - still.count()) + 1;
    const uint64_t publishes = fPublishCount.load();
    fGiveUpAsked = true;
    guard.unlock();
    std::weak_ptr<WindowSurface> weak = weak_from_this();
    const bool posted = OnWindowThread([weak, publishes] {
        WithOwnWindow(weak.lock(), [publishes](auto& win) { win.GivePictureUp(publishes); });
    });
    if (!posted) {
        guard.lock();
        fGiveUpAsked = false;
    }
    return 0;
}

bool WindowSurface::MayGiveUp(uint64_t publishes)
{
    std::lock_guard guard(fLock);
    fGiveUpAsked = false;
    const auto still = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - fLastUse);
    return fPublishCount.load() == publishes && !fUpdatePending && fPendingUpdate.isEmpty()
        && fMissed.isEmpty() && fAwaitingPaint.isEmpty() && !fPictureAsked
        && still.count() >= kIdleMs;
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
