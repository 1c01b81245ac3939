// What a BWindow and its desktop widget share: the picture shown, the frame,
// the title and how often a picture was published. Both hold it, so either
// may go first. The window thread publishes into it and never touches the
// widget; the widget paints from it and never touches the BWindow.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Rect.h"

class QPainter;
class BWindow;

namespace platform {

class NativeWindow;
struct LooperPort;

class WindowSurface : public std::enable_shared_from_this<WindowSurface> {
public:
    WindowSurface(const BRect& frame, std::string title);

    // Any thread.
    BRect Frame() const;
    // The widget took this size (width and height less one, as a frame's).
    void ResizeFrameTo(float width, float height);
    // The widget moved to (x, y) on the screen: whole pixels, so that a frame
    // given in fractions is no move.
    void MoveFrameTo(int x, int y);
    std::string Title() const;
    // Gives false when the title is the one already set.
    bool SetTitle(const std::string& title);

    // Window thread: copies the rectangles of the painted picture that
    // changed (device pixels) into the shown one and asks the main thread to
    // repaint the widget there. A picture of another size or ratio replaces
    // the shown one whole.
    void Publish(const QImage& painted, const std::vector<QRect>& changed);
    uint64_t PublishCount() const { return fPublishCount.load(); }
    // A copy of the shown picture.
    QImage Shown() const;

    // Main thread: draws the region (logical pixels) of the shown picture,
    // white where a widget of that size has no picture yet.
    void Paint(QPainter& painter, const QRegion& region, const QSize& size) const;

    // Main thread, or the window's own thread while the window lives (the
    // widget is made and deleted on the main thread while it waits).
    void SetWidget(NativeWindow* widget);
    NativeWindow* Widget() const;

    // Runs the call with the widget on the main thread, if both are still
    // there by then.
    // The window's queue, for callers that must reach the window without
    // touching it (it may be gone: then null).
    void SetPort(std::weak_ptr<LooperPort> port);
    std::shared_ptr<LooperPort> Port() const;

    static void OnWidget(const std::weak_ptr<WindowSurface>& surface,
                         std::function<void(NativeWindow*)> call);

private:
    void UpdateWidget();
    // Under the lock: copies what differs in the rectangle of device pixels
    // from the painted picture to the shown one, adding where to update.
    void CopyChanged(const QImage& painted, const QRect& rect, double ratio, QRegion* update);

    mutable std::mutex fLock;
    BRect fFrame;
    std::string fTitle;
    QImage fShown;  // never shared, so that writing into it never copies it
    QRegion fPendingUpdate;  // logical pixels the widget has still to repaint
    bool fUpdatePending = false;
    std::atomic<uint64_t> fPublishCount{0};
    QPointer<NativeWindow> fWidget;
    std::weak_ptr<LooperPort> fPort;
};

// Which surface a window has, found by the window's address alone: callers
// on the main thread may hold a window that its thread has deleted.
void AttachSurface(const BWindow* window, std::shared_ptr<WindowSurface> surface);
void DetachSurface(const BWindow* window);
std::shared_ptr<WindowSurface> SurfaceOf(const BWindow* window);

}  // namespace platform
