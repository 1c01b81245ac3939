// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <vector>

#include "Canvas.h"
#include "LooperPrivate.h"
#include "View.h"
#include "Window.h"
#include "WindowSurface.h"

// The window's half of its loop: what it does after every message and when
// the loop ends.
struct BWindow::WindowPrivate : platform::LooperHooks {
    explicit WindowPrivate(BWindow* owner) : window(owner) {}

    BWindow* const window;
    // Shared with the desktop widget: frame, title, the picture shown. The
    // window's thread reaches the widget only through calls posted to the
    // main thread, which find it there.
    std::shared_ptr<platform::WindowSurface> surface;

    window_type type = B_TITLED_WINDOW;
    uint32 flags = 0;
    BView* top = nullptr;
    BView* focus = nullptr;
    BView* pointerView = nullptr;  // the view the pointer was last over
    BView* downView = nullptr;     // the view a button went down in
    // downView asked for every pointer event until the button goes up.
    bool pointerCaptured = false;
    bool started = false;
    bool hidden = true;
    bool attachPending = false;
    std::vector<BView*> invalid;  // views to repaint after this message

    platform::Canvas canvas;

    // Publishes the picture; one made anew since it was given up is drawn
    // whole first.
    void Publish();
    void DrawAll();
    // When the widget still has painted all and nothing happened since the
    // main thread counted the publishes: gives the picture's memory back.
    void GivePictureUp(uint64_t publishes);
    // For the widget, which has no picture to paint from: the picture drawn
    // anew when it was given up, and published either way.
    void DrawPictureAgain();
    // Deletes the views (their DetachedFromWindow hooks first, when asked)
    // and the desktop widget.
    void TearDown(bool detachHooks);
    // Clears every reference to the view and the views below it.
    void Forget(BView* view);

    // Repaints what the message made invalid and publishes what was drawn.
    void AfterDispatch() override;
    // On the window's thread, once its loop has ended; the looper deletes
    // the window next.
    void LoopEnded() override;
};

namespace platform {

struct WindowAccess {
    static BWindow::WindowPrivate* Private(const BWindow* window) { return window->fWin.get(); }
};

}  // namespace platform
