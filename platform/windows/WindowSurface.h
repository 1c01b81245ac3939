// SPDX-License-Identifier: MIT
// What a BWindow and its desktop widget share: the picture shown, the frame,
// the title and how often a picture was published. Both hold it, so either
// may go first. The window thread publishes into it and never touches the
// widget; the widget paints from it and never touches the BWindow. The
// picture is the one the window's thread paints: besides it a window keeps
// only the toolkit's own window buffer, which holds what the widget last
// painted.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Rect.h"
#include "SharedPicture.h"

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

    // The picture the window's thread paints; set before the widget shows.
    void SetPicture(std::shared_ptr<SharedPicture> picture);

    // Window thread, once it has let the picture go: the picture of this
    // size (device pixels) and ratio is complete, and the rectangles
    // (device pixels) changed; asks the main thread to repaint the widget
    // there. A picture of another size or ratio is repainted whole.
    void Publish(const QSize& size, double ratio, const std::vector<QRect>& changed);
    // Window thread, once it has let the picture go without a publish: what
    // the widget could not paint meanwhile is repainted.
    void Released();
    uint64_t PublishCount() const { return fPublishCount.load(); }
    std::chrono::steady_clock::time_point LastPublishTime() const
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(fPublishedAt.load()));
    }
    // A copy of the shown picture. Waits while the window's thread draws; on
    // the main thread it serves events meanwhile.
    QImage Shown() const;

    // Main thread: draws the region (logical pixels) of the shown picture,
    // white where a widget of that size has no picture yet. While the
    // window's thread draws it leaves the widget's buffer as it is (the last
    // published picture is there) and paints the region after the publish.
    void Paint(QPainter& painter, const QRegion& region, const QSize& size);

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
    // Under the lock: adds the region to what the widget repaints and posts
    // the repaint when none is on its way.
    void AddUpdate(const QRegion& update, std::unique_lock<std::mutex>& guard);

    mutable std::mutex fLock;
    BRect fFrame;
    std::string fTitle;
    std::shared_ptr<SharedPicture> fPicture;
    QSize fShownSize;  // device pixels of the picture last published
    double fShownRatio = 0;
    QRegion fMissed;  // logical pixels the widget could not paint while drawn on
    QRegion fPendingUpdate;  // logical pixels the widget has still to repaint
    bool fUpdatePending = false;
    std::atomic<uint64_t> fPublishCount{0};
    std::atomic<std::chrono::steady_clock::rep> fPublishedAt{0};
    QPointer<NativeWindow> fWidget;
    std::weak_ptr<LooperPort> fPort;
};

// Which surface a window has, found by the window's address alone: callers
// on the main thread may hold a window that its thread has deleted.
void AttachSurface(const BWindow* window, std::shared_ptr<WindowSurface> surface);
void DetachSurface(const BWindow* window);
std::shared_ptr<WindowSurface> SurfaceOf(const BWindow* window);

}  // namespace platform
