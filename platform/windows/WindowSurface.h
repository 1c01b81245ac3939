// SPDX-License-Identifier: MIT
// What a BWindow and its desktop widget share: the picture shown, the frame,
// the title and how often a picture was published. Both hold it, so either
// may go first. The window thread publishes into it and never touches the
// widget; the widget paints from it and never touches the BWindow. The
// picture is the one the window's thread paints: besides it a window keeps
// only the toolkit's own window buffer, which holds what the widget last
// painted. Once the widget has painted all that was published and the
// window has drawn nothing for a while, the window gives its picture up
// (the toolkit's buffer holds every pixel); whatever the widget must paint
// again after that, the window draws anew.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
    // A copy of the shown picture. Waits while the window's thread draws,
    // and for the window to draw the picture anew when it gave it up; on
    // the main thread it serves events meanwhile. Gives a null image when
    // the window no longer runs and has no picture.
    QImage Shown();
    // As Shown, without the copy: the picture is there when it gives true,
    // and is not given up for a while after.
    bool KeepPicture();

    // Main thread: draws the region (logical pixels) of the shown picture,
    // white where a widget of that size has no picture yet. While the
    // window's thread draws it leaves the widget's buffer as it is (the last
    // published picture is there) and paints the region after the publish.
    // When the window has given its picture up, it asks the window to draw
    // it again and waits a little for it; failing that, white, and the
    // region is painted after the publish.
    void Paint(QPainter& painter, const QRegion& region, const QSize& size);

    // How long the window must have drawn nothing, and the widget painted
    // everything, before the window gives its picture up. Making it again
    // costs a few milliseconds (a window of 1280 x 800: its memory 1.5 ms,
    // drawing it whole 0.7 ms, showing it whole 1 ms), so not between the
    // keys of someone typing or the frames of a scroll.
    static constexpr int kIdleMs = 1000;
    // How long a paint waits for a picture drawn anew.
    static constexpr int kAnswerMs = 100;
    // Main thread, when the widget has been still for a while: asks the
    // window to give its picture up if nothing has happened for kIdleMs.
    // Gives how many ms to wait before asking again, or 0: not again until
    // the widget paints.
    int GiveUpWhenIdle();
    // Main thread: a window that gave its picture up is asked to make it
    // again now, ahead of what will need it.
    void MakePictureAgain();
    // Window thread, holding the picture: whether it may be given up now,
    // when the main thread asked after the publishes counted.
    bool MayGiveUp(uint64_t publishes);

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
    // Posts the task to the window's thread; false when the window does not
    // run.
    bool OnWindowThread(std::function<void()> task);
    // Under the lock: asks the window's thread to draw its picture and
    // publish, unless that is already on its way; false when the window
    // does not run.
    bool AskForPicture(std::unique_lock<std::mutex>& guard);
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
    // Published and asked for, not yet painted by the widget.
    QRegion fAwaitingPaint;
    bool fGiveUpAsked = false;
    bool fPictureAsked = false;
    // When the picture was last read or published: it is kept a while after.
    std::chrono::steady_clock::time_point fLastUse;
    std::condition_variable fPublished;  // with fLock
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
