// SPDX-License-Identifier: MIT
#include "Window.h"

#include <QApplication>
#include <QWidget>

#include <atomic>
#include <memory>

#include "GlyphStore.h"
#include "LooperChecks.h"
#include "LooperPrivate.h"
#include "MainThread.h"
#include "Modifiers.h"
#include "NativeWindow.h"
#include "StylePartsPrivate.h"
#include "ViewPrivate.h"
#include "WindowInternal.h"
#include "WindowPrivate.h"
#include "WindowRegistry.h"
#include "WindowSurface.h"

namespace {

// CustomizeWindowHint switches off Qt's default decorations, so a button appears only if it is
// added here. A modal window with flags 0 ends up with a title and a close button, but no minimize
// or maximize button.
Qt::WindowFlags ToQtFlags(window_type type, uint32 flags)
{
    Qt::WindowFlags result = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (type == B_MODAL_WINDOW)
        result |= Qt::Dialog;
    else
        result |= Qt::Window | Qt::WindowSystemMenuHint;
    if (!(flags & B_NOT_CLOSABLE))
        result |= Qt::WindowCloseButtonHint;
    if (!(flags & B_NOT_MINIMIZABLE) && type != B_MODAL_WINDOW)
        result |= Qt::WindowMinimizeButtonHint;
    // Zooming changes the size, so a window that may not be resized gets no maximize button
    // either.
    if (!(flags & B_NOT_ZOOMABLE) && !(flags & B_NOT_RESIZABLE) && type != B_MODAL_WINDOW)
        result |= Qt::WindowMaximizeButtonHint;
    return result;
}

// The content area of a frame: both edges count.
QRect ToGeometry(const BRect& frame)
{
    // A frame from 0 to 99 has Width() 99 but covers 100 pixels, hence the added one.
    return QRect(int(frame.left), int(frame.top), int(frame.Width()) + 1,
                 int(frame.Height()) + 1);
}

// Calls on the desktop widget from the window's thread are posted: the widget
// may be gone when the call runs.
void OnNative(const std::shared_ptr<platform::WindowSurface>& surface,
              std::function<void(platform::NativeWindow*)> call)
{
    // OnWidget keeps only a weak reference to the surface and drops the call if the surface or the
    // widget is gone. The call runs later, so it must capture its values by copy.
    platform::WindowSurface::OnWidget(surface, std::move(call));
}

void ShowNative(platform::NativeWindow* native)
{
    platform::AssertMainThread();
    native->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        native->raise();
    // Without a window manager nobody else gives a new window the focus.
    native->activateWindow();
    // A native field that asked for the focus keeps it.
    QWidget* focus = native->focusWidget();
    (focus ? focus : native)->setFocus(Qt::ActiveWindowFocusReason);
}

// Shows that have been asked for and not yet carried out on the main thread:
// until they are, which window is active may still change.
std::atomic<int> gPendingShows{0};

// Counts by lifetime: one object stands for one show under way. It cannot be copied, so each
// increment has exactly one decrement.
struct PendingShow {
    PendingShow() { gPendingShows.fetch_add(1); }
    ~PendingShow() { gPendingShows.fetch_sub(1); }
    PendingShow(const PendingShow&) = delete;
    PendingShow& operator=(const PendingShow&) = delete;
};

// The posted call owns the counter object, so the count drops after ShowNative has run, and also
// when the call is dropped because the widget is gone. It is held by shared_ptr because a
// std::function must be copyable.
void ShowNativeLater(const std::shared_ptr<platform::WindowSurface>& surface,
                     std::shared_ptr<PendingShow> pending)
{
    OnNative(surface, [pending = std::move(pending)](platform::NativeWindow* window) {
        ShowNative(window);
    });
}

}  // namespace

int platform::PendingShows()
{
    return gPendingShows.load();
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32)
    : BLooper(title), fWin(std::make_unique<WindowPrivate>(this))
{
    platform::EnsureNativeApplication();
    fWin->surface = std::make_shared<platform::WindowSurface>(frame, title ? title : "");
    fWin->surface->SetPicture(fWin->canvas.Picture());
    auto* looper = platform::LooperAccess::Private(this);
    looper->hooks = fWin.get();
    fWin->surface->SetPort(looper->port);
    fWin->type = type;
    fWin->flags = flags;
    fWin->top = new BView(Bounds(), "top view", B_FOLLOW_ALL_SIDES, 0);
    fWin->top->SetNextHandler(this);

    double ratio = 1;
    std::shared_ptr<platform::LooperPort> port = looper->port;
    std::shared_ptr<platform::WindowSurface> surface = fWin->surface;
    platform::RunOnMainSync([&] {
        auto* native = new platform::NativeWindow(surface, port);
        native->setWindowFlags(ToQtFlags(type, flags));
        native->setWindowTitle(QString::fromStdString(surface->Title()));
        native->setGeometry(ToGeometry(frame));
        if (flags & B_NOT_RESIZABLE)
            native->setFixedSize(ToGeometry(frame).size());
        if (type == B_MODAL_WINDOW)
            native->setWindowModality(Qt::ApplicationModal);
        ratio = native->devicePixelRatioF();
        // The style's pictures for the ratio, before any view draws them.
        platform::PrepareStyleParts(ratio);
        // The characters nearly every view draws, rendered here: the main
        // thread has measured the fixed font already, so the window's thread
        // then needs no font engine (nor the font's file mapped again) of
        // its own for them.
        platform::PrepareGlyphs(*be_fixed_font, make_color(0, 0, 0, 255), ratio);
        surface->SetWidget(native);
    });
    platform::AttachSurface(this, surface);
    fWin->canvas.Resize(int(frame.Width()) + 1, int(frame.Height()) + 1, ratio);
    // Made on the creating thread: the window's own thread takes the picture
    // when it draws.
    fWin->canvas.Release();
    platform::ViewAccess::SetWindow(fWin->top, this);
    platform::RegisterWindow(this);
}

BWindow::~BWindow()
{
    // A window that never ran and outlived the application has left the
    // registries already: they went with the platform's context.
    if (platform::InLooperList(this)) {
        platform::UnregisterWindow(this);
        platform::DetachSurface(this);
    }
    fWin->TearDown(false);
    // The window's part goes before the looper's: the looper must not be
    // left with hooks into it.
    platform::LooperAccess::Private(this)->hooks = nullptr;
}

// The views go first, then the native window.
void BWindow::WindowPrivate::TearDown(bool detachHooks)
{
    // Clearing top after the delete lets TearDown run twice, from LoopEnded and then from the
    // destructor.
    if (top) {
        if (detachHooks)
            platform::ViewAccess::CallDetached(top);
        platform::ViewAccess::SetWindow(top, nullptr);
        delete top;
        top = nullptr;
    }
    if (surface) {
        // Waits, so the widget is gone when TearDown returns. The deletion happens on the main
        // thread because Qt widgets may be touched only there.
        platform::RunOnMainSync([surface = surface] {
            platform::NativeWindow* window = surface->Widget();
            if (!window)
                return;
            // Cleared before the delete, so that calls still queued for the widget find none and
            // are dropped.
            surface->SetWidget(nullptr);
            window->AllowClose();
            window->hide();
            delete window;
        });
    }
}

// The first call starts the thread and lets it draw before the widget is shown; later calls only
// show the widget again. Showing a window that is not hidden does nothing.
void BWindow::Show()
{
    if (!fWin->started) {
        // A window whose thread cannot be made stays hidden and not
        // running; its creator learns so from IsRunning() and quits it.
        if (Run() < 0)
            return;
        fWin->started = true;
        fWin->hidden = false;
        // Made before the task is posted, so PendingShows() counts this window through its first
        // drawing, until the widget is shown.
        auto pending = std::make_shared<PendingShow>();
        // The desktop's window is made, not yet shown, while the window's
        // thread draws the first picture: the show that follows only maps it.
        OnNative(fWin->surface, [](platform::NativeWindow* native) {
            // Asking for winId() makes Qt create the native window without showing it.
            native->ensurePolished();
            native->winId();
        });
        platform::LooperAccess::Private(this)->PostTask([this, pending] {
            // The first message of the window's thread: the hooks of the
            // views added so far, the first picture, then the window itself.
            platform::ViewAccess::CallAttached(fWin->top);
            fWin->DrawAll();
            fWin->Publish();
            ShowNativeLater(fWin->surface, pending);
        });
        return;
    }
    if (fWin->hidden) {
        fWin->hidden = false;
        ShowNativeLater(fWin->surface, std::make_shared<PendingShow>());
    }
}

void BWindow::Hide()
{
    if (fWin->hidden)
        return;
    // Changes at once, while the widget follows later: IsHidden() tells what was asked for, not
    // what is on the screen.
    fWin->hidden = true;
    OnNative(fWin->surface, [](platform::NativeWindow* native) { native->hide(); });
}

bool BWindow::IsHidden() const
{
    return fWin->hidden;
}

void BWindow::Quit()
{
    BLooper::Quit();
}

void BWindow::WindowPrivate::LoopEnded()
{
    platform::AssertLockedBy(window);
    TearDown(true);
    platform::UnregisterWindow(window);
}

bool BWindow::QuitRequested()
{
    return true;
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    platform::AssertOnLooperThread(this);
    WindowPrivate* win = fWin.get();
    int32 mods = 0;
    const bool input = message->FindInt32("modifiers", &mods) == B_OK;
    platform::ModifierScope scope(input, uint32(mods));

    switch (message->what) {
        case B_KEY_DOWN:
        case B_KEY_UP: {
            if (handler != this || !win->focus)
                break;
            const char* bytes = nullptr;
            if (message->FindString("bytes", &bytes) != B_OK || !bytes)
                return;
            const int32 count = int32(strlen(bytes));
            if (message->what == B_KEY_DOWN)
                win->focus->KeyDown(bytes, count);
            else
                win->focus->KeyUp(bytes, count);
            return;
        }
        case B_MOUSE_DOWN: {
            if (handler != this)
                break;
            BPoint where;
            message->FindPoint("where", &where);
            BView* view = platform::ViewAccess::ViewAt(win->top, where);
            win->downView = view;
            win->pointerCaptured = false;
            if (view)
                view->MouseDown(where - platform::ViewAccess::WindowOrigin(view));
            return;
        }
        case B_MOUSE_UP: {
            if (handler != this)
                break;
            BPoint where;
            message->FindPoint("where", &where);
            BView* view =
                win->downView ? win->downView : platform::ViewAccess::ViewAt(win->top, where);
            win->downView = nullptr;
            win->pointerCaptured = false;
            if (view)
                view->MouseUp(where - platform::ViewAccess::WindowOrigin(view));
            return;
        }
        case B_MOUSE_MOVED: {
            if (handler != this)
                break;
            BPoint where;
            const bool left = message->HasField("be:left_window");
            if (message->FindPoint("where", &where) != B_OK && !left)
                return;
            if (win->pointerCaptured && win->downView) {
                // The view that holds the pointer hears of every move, inside
                // it or not; leaving the window changes nothing for it.
                if (left)
                    return;
                BView* holder = win->downView;
                const BPoint local = where - platform::ViewAccess::WindowOrigin(holder);
                const BRect bounds = holder->Bounds();
                const bool inside = local.x >= bounds.left && local.x < bounds.right + 1
                    && local.y >= bounds.top && local.y < bounds.bottom + 1;
                holder->MouseMoved(local, inside ? B_INSIDE_VIEW : B_OUTSIDE_VIEW, nullptr);
                return;
            }
            BView* view = left ? nullptr : platform::ViewAccess::ViewAt(win->top, where);
            if (view == win->top)
                view = nullptr;
            BView* previous = win->pointerView;
            if (previous && previous != view)
                previous->MouseMoved(where - platform::ViewAccess::WindowOrigin(previous),
                                     B_EXITED_VIEW, nullptr);
            win->pointerView = view;
            if (view)
                view->MouseMoved(where - platform::ViewAccess::WindowOrigin(view),
                                 view == previous ? B_INSIDE_VIEW : B_ENTERED_VIEW, nullptr);
            return;
        }
        case B_WINDOW_RESIZED: {
            if (handler != this)
                break;
            float width = 0, height = 0;
            message->FindFloat("width", &width);
            message->FindFloat("height", &height);
            win->surface->ResizeFrameTo(width, height);
            win->canvas.Resize(int(width) + 1, int(height) + 1, win->canvas.DevicePixelRatio());
            win->top->ResizeTo(width, height);
            FrameResized(width, height);
            win->DrawAll();
            return;
        }
        case B_MOUSE_WHEEL_CHANGED: {
            // The wheel goes to the view under the pointer.
            BPoint where;
            if (handler == this && message->FindPoint("where", &where) == B_OK) {
                BView* view = platform::ViewAccess::ViewAt(win->top, where);
                if (view && view != win->top)
                    view->MessageReceived(message);
                return;
            }
            break;
        }
        case B_SIMPLE_DATA: {
            // A drop goes to the view it landed on, which passes on what it
            // does not know.
            BPoint where;
            if (handler == this && message->FindPoint("_drop_point_", &where) == B_OK) {
                BView* view = platform::ViewAccess::ViewAt(win->top, where);
                if (view && view != win->top) {
                    view->MessageReceived(message);
                    return;
                }
            }
            break;
        }
        case B_QUIT_REQUESTED:
            if (handler == this) {
                if (QuitRequested())
                    Quit();
                return;
            }
            break;
    }
    BLooper::DispatchMessage(message, handler);
}

void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

void BWindow::WindowPrivate::AfterDispatch()
{
    platform::AssertOnLooperThread(window);
    platform::AssertLockedBy(window);
    if (!invalid.empty()) {
        std::vector<BView*> views;
        views.swap(invalid);
        for (BView* view : views)
            if (top && platform::ViewAccess::Contains(top, view))
                platform::ViewAccess::DrawTree(view);
    }
    if (canvas.Dirty()) {
        Publish();
    } else if (canvas.Held()) {
        canvas.Release();
        surface->Released();
    }
}

void BWindow::WindowPrivate::Publish()
{
    platform::AssertLockedBy(window);
    // A picture made since it was given up holds only what this message drew
    // over white, and drawing that blends or erases needs what was there:
    // every view draws again before any of it is shown. One given up is made
    // again here too: a publish before the thread blocks leaves the widget a
    // picture to paint from meanwhile.
    if (canvas.Fresh() || canvas.GivenUp())
        DrawAll();
    // The raster painter writes straight into the image, so the painter stays
    // open: ending and beginning it again would cost more than the drawing.
    // The widget shows the canvas's own picture: publishing lets it go and
    // names what changed.
    canvas.ClearDirty();
    const QImage& painted = canvas.Image();
    const QSize size = painted.size();
    const double ratio = painted.devicePixelRatio();
    std::vector<QRect> changed = canvas.TakeChanged();
    canvas.Release();
    surface->Publish(size, ratio, changed);
}

void BWindow::WindowPrivate::DrawAll()
{
    platform::AssertLockedBy(window);
    // Every view draws all of itself: a fresh picture is complete after it.
    canvas.Hold();
    canvas.ClearFresh();
    if (top)
        platform::ViewAccess::DrawTree(top);
}

void BWindow::WindowPrivate::GivePictureUp(uint64_t publishes)
{
    platform::AssertLockedBy(window);
    canvas.GiveUp([&] { return surface->MayGiveUp(publishes); });
    // The widget may have found the picture held meanwhile.
    surface->Released();
}

void BWindow::WindowPrivate::DrawPictureAgain()
{
    platform::AssertLockedBy(window);
    // A publish makes a picture given up again, drawn whole.
    Publish();
}

void BWindow::WindowPrivate::Forget(BView* view)
{
    platform::AssertLockedBy(window);
    if (!view)
        return;
    if (focus && platform::ViewAccess::Contains(view, focus))
        focus = nullptr;
    if (pointerView && platform::ViewAccess::Contains(view, pointerView))
        pointerView = nullptr;
    if (downView && platform::ViewAccess::Contains(view, downView))
        downView = nullptr;
    std::erase_if(invalid, [view](BView* v) { return platform::ViewAccess::Contains(view, v); });
}

void BWindow::AddChild(BView* child, BView* before)
{
    platform::AssertLockedBy(this);
    fWin->top->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
    platform::AssertLockedBy(this);
    return fWin->top->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
    platform::AssertLockedBy(this);
    return fWin->top->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
    platform::AssertLockedBy(this);
    return fWin->top->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
    platform::AssertLockedBy(this);
    return fWin->top->FindView(name);
}

BView* BWindow::CurrentFocus() const
{
    platform::AssertLockedBy(this);
    return fWin->focus;
}

BMenuBar* BWindow::KeyMenuBar() const
{
    platform::AssertLockedBy(this);
    for (int32 i = 0; i < fWin->top->CountChildren(); i++)
        if (platform::NativePart* part = platform::ViewAccess::Native(fWin->top->ChildAt(i)))
            if (BMenuBar* bar = part->MenuBar())
                return bar;
    return nullptr;
}

BRect BWindow::Bounds() const
{
    // The frame moved to the origin: (100, 100, 299, 199) gives (0, 0, 199, 99).
    const BRect frame = fWin->surface->Frame();
    return BRect(0, 0, frame.Width(), frame.Height());
}

BRect BWindow::Frame() const
{
    return fWin->surface->Frame();
}

// Only asks the desktop: the stored frame is not changed here, so Frame() may give the old
// position right afterwards. Fractions are cut off, 10.7 becoming 10.
void BWindow::MoveTo(float x, float y)
{
    OnNative(fWin->surface, [x, y](platform::NativeWindow* native) {
        native->move(int(x), int(y));
    });
}

void BWindow::ResizeTo(float width, float height)
{
    // The stored frame, canvas and views follow when B_WINDOW_RESIZED is dispatched, not here.
    OnNative(fWin->surface, [width, height](platform::NativeWindow* native) {
        native->resize(int(width) + 1, int(height) + 1);
    });
}

void BWindow::Activate(bool active)
{
    // Activate(false) does nothing.
    if (active)
        ShowNativeLater(fWin->surface, std::make_shared<PendingShow>());
}

const char* BWindow::Title() const
{
    // The window's thread may set another title at any time: the caller
    // gets a copy of its own.
    thread_local std::string copy;
    // The returned pointer holds until the same thread next calls Title(), on this or another
    // window.
    copy = fWin->surface->Title();
    return copy.c_str();
}

void BWindow::SetTitle(const char* title)
{
    std::string text = title ? title : "";
    // The new title is stored at once, so Title() returns it before the desktop shows it. An
    // unchanged title posts nothing; NULL counts as empty.
    if (!fWin->surface->SetTitle(text))
        return;
    OnNative(fWin->surface, [text](platform::NativeWindow* native) {
        native->setWindowTitle(QString::fromStdString(text));
    });
}

window_type BWindow::Type() const
{
    return fWin->type;
}

uint32 BWindow::Flags() const
{
    return fWin->flags;
}

void platform::PublishBeforeBlocking()
{
    // The cast gives NULL on a thread without a looper and for loopers that are not windows, so
    // nothing happens there.
    if (auto* window = dynamic_cast<BWindow*>(BLooper::CurrentLooper()))
        platform::WindowAccess::Private(window)->Publish();
}

platform::NativeWindow* platform::NativeOf(BWindow* window)
{
    AssertMainThread();
    // By the window's address alone: the window itself may be gone.
    std::shared_ptr<WindowSurface> surface = SurfaceOf(window);
    return surface ? surface->Widget() : nullptr;
}
