#pragma once

#include <QPointer>

#include <mutex>
#include <string>
#include <vector>

#include "Canvas.h"
#include "View.h"
#include "Window.h"
#include "NativeWindow.h"

namespace platform {
class NativeWindow;
}

struct BWindow::WindowPrivate {
    platform::NativeWindow* native = nullptr;  // lives on the main thread
    QPointer<platform::NativeWindow> nativeRef;  // for calls queued to the main thread

    mutable std::mutex stateLock;  // frame and title, read from any thread
    BRect frame;
    std::string title;

    window_type type = B_TITLED_WINDOW;
    uint32 flags = 0;
    BView* top = nullptr;
    BView* focus = nullptr;
    BView* pointerView = nullptr;  // the view the pointer was last over
    BView* downView = nullptr;     // the view a button went down in
    bool started = false;
    bool hidden = true;
    bool attachPending = false;
    std::vector<BView*> invalid;  // views to repaint after this message

    platform::Canvas canvas;

    void Publish();
    void DrawAll();
    // Deletes the views (their DetachedFromWindow hooks first, when asked)
    // and the native window.
    void TearDown(bool detachHooks);
    // Clears every reference to the view and the views below it.
    void Forget(BView* view);
};
