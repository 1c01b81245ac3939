// SPDX-License-Identifier: MIT
#include "View.h"

#include <QRect>

#include <algorithm>
#include <cstring>

#include "LooperChecks.h"
#include "LooperPrivate.h"
#include "MainThread.h"
#include "Message.h"
#include "NativeWindow.h"
#include "ViewPrivate.h"
#include "Window.h"
#include "WindowInternal.h"
#include "WindowPrivate.h"

using platform::ViewAccess;

// Keeps the tree of views in a window and carries its changes to the window's handlers and to the
// desktop widgets that some views have. Adding or removing a view passes the window down its
// subtree, which registers handlers and attaches or detaches widgets. A new size runs down to the
// children by their resizing modes. Drawing walks from parent to child on the window's one canvas,
// aimed anew for each view. Views are changed under the window's lock while widgets live on the
// main thread, so calls between the two are mostly queued.
struct BView::Private {
    // The desktop widget of the view, for the few views that have one.
    std::shared_ptr<platform::NativePart> native;
};

namespace {

// How far one edge of a view moves when its parent grows by (dw, dh), after
// the rule of its nibble in the resizing mode.
float EdgeShift(uint32 rule, float dw, float dh, bool horizontal)
{
    // With rule 5 on both edges of an axis, each moves by half the growth and the view keeps its
    // size: for dw 40 both move by 20.
    switch (rule) {
        case 3:  // follows the parent's bottom
            return dh;
        case 4:  // follows the parent's right
            return dw;
        case 5:  // stays centred
            return (horizontal ? dw : dh) / 2;
        default:  // follows the top or the left, which do not move
            return 0;
    }
}

// The view follows its parent's growth by (dw, dh) after its resizing mode.
void ParentResized(BView* view, float dw, float dh)
{
    // Each edge has four bits: top, left, bottom, right from high to low. With mode 0x1234 and
    // growth (40, 20), top and left stay, the bottom moves by 20 and the right by 40.
    const uint32 mode = view->ResizingMode();
    BRect frame = view->Frame();
    frame.top += EdgeShift((mode >> 12) & 0xF, dw, dh, false);
    frame.left += EdgeShift((mode >> 8) & 0xF, dw, dh, true);
    frame.bottom += EdgeShift((mode >> 4) & 0xF, dw, dh, false);
    frame.right += EdgeShift(mode & 0xF, dw, dh, true);
    view->MoveTo(frame.left, frame.top);
    view->ResizeTo(frame.Width(), frame.Height());
}

// Whether the window's own thread runs: views added before that are part of
// building the window.
bool Started(const BWindow* window)
{
    return window && platform::WindowAccess::Private(window)->started;
}

// The widget follows the view's frame.
void FollowFrame(const BView* view)
{
    if (!view->Window() || !ViewAccess::IsNative(view))
        return;
    // The rectangle is worked out here, on the calling thread, because a queued call must not read
    // the view.
    ViewAccess::OnNative(view, [rect = ViewAccess::NativeRect(view)](platform::NativePart* part) {
        part->SetGeometry(rect);
    });
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags),
      fFont(*be_plain_font), fPriv(std::make_unique<Private>())
{
}

BView::~BView()
{
    // RemoveChild runs the detach hooks and clears fWindow, so below only a view without a parent
    // can still have a window.
    if (fParent)
        fParent->RemoveChild(this);
    std::vector<BView*> children;
    // With the list emptied and fParent cleared, a child's destructor doesn't call back into this
    // half-destroyed view.
    children.swap(fChildren);
    for (BView* child : children) {
        child->fParent = nullptr;
        if (fWindow)
            ViewAccess::SetWindow(child, nullptr);
        delete child;
    }
}

void BView::KeyDown(const char*, int32) {}

void BView::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

status_t BView::SetMouseEventMask(uint32 mask, uint32)
{
    if (!fWindow)
        return B_ERROR;
    platform::AssertLockedBy(fWindow);
    auto* win = platform::WindowAccess::Private(fWindow);
    // Only the view the button went down in holds the pointer, and only
    // until the button goes up.
    if (win->downView != this)
        return B_ERROR;
    win->pointerCaptured = (mask & B_POINTER_EVENTS) != 0;
    return B_OK;
}

void BView::MakeFocus(bool focus)
{
    // Without a window the wish is kept, and SetWindow carries it out once the view joins one; the
    // last call wins.
    if (!fWindow) {
        fWantsFocus = focus;
        return;
    }
    platform::AssertLockedBy(fWindow);
    auto* win = platform::WindowAccess::Private(fWindow);
    if (focus)
        win->focus = this;
    else if (win->focus == this)
        win->focus = nullptr;
}

bool BView::IsFocus() const
{
    return fWindow && platform::WindowAccess::Private(fWindow)->focus == this;
}

void BView::AddChild(BView* child, BView* before)
{
    platform::AssertLockedBy(fWindow);
    if (!child || child->fParent)
        return;
    // A null or unknown before gives the end of the list. With children A and B, passing B puts
    // the new view between them.
    auto at = std::find(fChildren.begin(), fChildren.end(), before);
    fChildren.insert(at, child);
    child->fParent = this;
    child->SetNextHandler(this);
    if (!fWindow)
        return;
    // The whole subtree gets its window and handlers first, so the attach hooks called later find
    // Window() set.
    ViewAccess::SetWindow(child, fWindow);
    auto* win = platform::WindowAccess::Private(fWindow);
    if (!win->started)
        return;  // the window's first message calls the hooks
    // The attach hooks run on the window's own thread; another thread posts them as a task
    // instead.
    if (BLooper::CurrentLooper() == fWindow) {
        ViewAccess::CallAttached(child);
        win->invalid.push_back(child);
    } else {
        BWindow* window = fWindow;
        platform::LooperAccess::Private(window)->PostTask([window, child] {
            auto* w = platform::WindowAccess::Private(window);
            if (w->top && ViewAccess::Contains(w->top, child)) {
                ViewAccess::CallAttached(child);
                w->invalid.push_back(child);
            }
        });
    }
}

bool BView::RemoveChild(BView* child)
{
    platform::AssertLockedBy(fWindow);
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (it == fChildren.end())
        return false;
    if (fWindow) {
        // The detach hooks run while the child still has its window and parent. The child isn't
        // deleted here; the caller has to deal with it.
        ViewAccess::CallDetached(child);
        platform::WindowAccess::Private(fWindow)->Forget(child);
        ViewAccess::SetWindow(child, nullptr);
    }
    fChildren.erase(it);
    child->fParent = nullptr;
    child->SetNextHandler(nullptr);
    return true;
}

bool BView::RemoveSelf()
{
    return fParent && fParent->RemoveChild(this);
}

BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || size_t(index) >= fChildren.size())
        return nullptr;
    return fChildren[size_t(index)];
}

BView* BView::FindView(const char* name) const
{
    if (!name)
        return nullptr;
    // Depth first: each child is tested before its own descendants, and the view itself is not
    // tested.
    for (BView* child : fChildren) {
        if (strcmp(child->Name(), name) == 0)
            return child;
        if (BView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

BRect BView::Bounds() const
{
    // Width is right minus left and the edges are inclusive, so a view 100 pixels wide has a right
    // bound of 99.
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BView::MoveTo(float x, float y)
{
    platform::AssertLockedBy(fWindow);
    if (fFrame.left == x && fFrame.top == y)
        return;
    fFrame.OffsetTo(x, y);
    FollowFrame(this);
}

void BView::ResizeTo(float width, float height)
{
    platform::AssertLockedBy(fWindow);
    const float dw = width - fFrame.Width();
    const float dh = height - fFrame.Height();
    if (dw == 0 && dh == 0)
        return;
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    // Each child gets the growth, not the new size, and passes its own growth on: from width 99 to
    // 139 dw is 40.
    for (BView* child : fChildren)
        ParentResized(child, dw, dh);
    FollowFrame(this);
    if (fFlags & B_FRAME_EVENTS)
        FrameResized(width, height);
}

BPoint BView::ConvertToScreen(BPoint point) const
{
    BPoint result = point + ViewAccess::WindowOrigin(this);
    if (fWindow) {
        BRect frame = fWindow->Frame();
        result = result + BPoint(frame.left, frame.top);
    }
    return result;
}

BPoint BView::ConvertFromParent(BPoint point) const
{
    return BPoint(point.x - fFrame.left, point.y - fFrame.top);
}

void BView::SetFont(const BFont* font, uint32)
{
    if (font)
        fFont = *font;
}

namespace {

// The canvas of the view's window, aimed at the view; NULL when the view
// has no window.
platform::Canvas* CanvasFor(const BView* view, BWindow* window,
                            const char* function = __builtin_FUNCTION())
{
    if (!window)
        return nullptr;
    platform::AssertLockedBy(window, function);
    platform::Canvas* canvas = &platform::WindowAccess::Private(window)->canvas;
    const BPoint origin = ViewAccess::WindowOrigin(view);
    BRect clip = view->Bounds();
    clip.OffsetBy(origin.x, origin.y);
    // Set on each call, since drawing in another view aims the shared canvas elsewhere. Origin and
    // clip are both in window coordinates.
    canvas->SetTarget(origin, clip);
    return canvas;
}

}  // namespace

void BView::FillRect(BRect rect, pattern p)
{
    // A pattern other than B_SOLID_LOW draws in the high colour.
    if (platform::Canvas* canvas = CanvasFor(this, fWindow))
        canvas->FillRect(rect, p == B_SOLID_LOW ? fLowColor : fHighColor);
}

void BView::StrokeRect(BRect rect, pattern p)
{
    if (platform::Canvas* canvas = CanvasFor(this, fWindow))
        canvas->StrokeRect(rect, p == B_SOLID_LOW ? fLowColor : fHighColor);
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p)
{
    if (platform::Canvas* canvas = CanvasFor(this, fWindow))
        canvas->StrokeLine(start, end, p == B_SOLID_LOW ? fLowColor : fHighColor);
}

void BView::DrawChar(char c, BPoint where)
{
    if (platform::Canvas* canvas = CanvasFor(this, fWindow))
        canvas->DrawChar(static_cast<unsigned char>(c), where, fFont, fHighColor);
}

void BView::DrawString(const char* string, BPoint where, escapement_delta*)
{
    if (platform::Canvas* canvas = CanvasFor(this, fWindow))
        canvas->DrawString(string, where, fFont, fHighColor);
}

void BView::Invalidate()
{
    if (!fWindow)
        return;
    // On the window's own thread the view goes straight into the list of what must be drawn again;
    // another thread leaves that to a task.
    if (BLooper::CurrentLooper() == fWindow) {
        platform::WindowAccess::Private(fWindow)->invalid.push_back(this);
        return;
    }
    BWindow* window = fWindow;
    platform::LooperAccess::Private(window)->PostTask([window, this] {
        auto* w = platform::WindowAccess::Private(window);
        if (w->top && ViewAccess::Contains(w->top, this))
            w->invalid.push_back(this);
    });
}

namespace platform {

NativePart::~NativePart() = default;

void NativePart::Link(BView* view)
{
    std::lock_guard guard(fLinkLock);
    fView = view;
}

void NativePart::Unlink()
{
    // WithView holds this lock during its call, so once Unlink returns the main thread no longer
    // uses the view through WithView.
    std::lock_guard guard(fLinkLock);
    fView = nullptr;
}

void NativePart::WithView(const std::function<void(BView*)>& call)
{
    AssertMainThread();
    std::lock_guard guard(fLinkLock);
    if (fView)
        call(fView);
}

void ViewAccess::SetNative(BView* view, std::shared_ptr<NativePart> part)
{
    view->fPriv->native = std::move(part);
}

NativePart* ViewAccess::Native(const BView* view)
{
    return view->fPriv->native.get();
}

void ViewAccess::OnNative(const BView* view, std::function<void(NativePart*)> call)
{
    // This reference keeps the part alive until the call has run, even if the view lets go of it
    // first.
    std::shared_ptr<NativePart> part = view->fPriv->native;
    if (!part)
        return;
    // Every call goes through the main thread's queue, which keeps them in
    // order; the posted call holds the part, never the view.
    if (IsMainThread() && !Started(view->fWindow)) {
        call(part.get());
        return;
    }
    RunOnMainAsync([part = std::move(part), call = std::move(call)] { call(part.get()); });
}

void ViewAccess::SetWindow(BView* view, BWindow* window)
{
    if (window == view->fWindow)
        return;
    const std::shared_ptr<NativePart> part = view->fPriv->native;
    if (BWindow* old = view->fWindow) {
        if (part) {
            // From here on the widget cannot reach the view; it goes after
            // the calls queued for it before.
            part->Unlink();
            // fWindow still names the old window here, and OnNative uses it to choose between
            // calling at once and queueing.
            OnNative(view, [](NativePart* native) { native->Detach(); });
        }
        old->RemoveHandler(view);
    }
    // Set before MakeFocus below, which without a window would only store the wish again.
    view->fWindow = window;
    if (window) {
        window->AddHandler(view);
        if (part)
            Attach(view, window, part);
        if (view->fWantsFocus) {
            view->fWantsFocus = false;
            view->MakeFocus(true);
        }
    }
    for (BView* child : view->fChildren)
        SetWindow(child, window);
}

void ViewAccess::Attach(BView* view, BWindow* window, const std::shared_ptr<NativePart>& part)
{
    part->Link(view);
    // Made on the calling thread, where the view may be read; the function it returns runs on the
    // main thread.
    std::function<void(NativeWindow*)> attach = part->MakeAttach(view);
    QPointer<NativeWindow> parent = platform::WindowAccess::Private(window)->surface->Widget();
    if (!Started(window)) {
        // The window is still being built, and whoever builds it may rely on
        // what the widget gives the view (the menu bar's height).
        RunOnMainSync([&] {
            if (parent)
                attach(parent.data());
        });
        if (part->WantsAfterAttach())
            part->AfterAttach(view);
        return;
    }
    std::function<void()> after;
    if (part->WantsAfterAttach()) {
        // What the widget found out reaches the view on its window's thread,
        // if it is still in that window by then.
        after = [window, view, part] {
            auto* w = platform::WindowAccess::Private(window);
            if (w->top && Contains(w->top, view) && view->fPriv->native == part)
                part->AfterAttach(view);
        };
    }
    // The posted call pushes through the port, which it keeps alive itself, so it needn't reach
    // through the window on the main thread.
    std::shared_ptr<LooperPort> port = platform::LooperAccess::Private(window)->port;
    RunOnMainAsync([part, parent, attach = std::move(attach), after = std::move(after),
                    port = std::move(port)] {
        // The parent widget may be destroyed before this runs; the QPointer is then null and
        // nothing is attached.
        if (!parent)
            return;
        attach(parent.data());
        if (after) {
            QueueEntry entry;
            entry.task = after;
            port->Push(std::move(entry));
        }
    });
}

BPoint ViewAccess::WindowOrigin(const BView* view)
{
    // A child at (5, 5) in a top view at (10, 20) has the origin (15, 25).
    BPoint origin(view->fFrame.left, view->fFrame.top);
    for (const BView* v = view->fParent; v; v = v->fParent)
        origin = origin + BPoint(v->fFrame.left, v->fFrame.top);
    return origin;
}

QRect ViewAccess::NativeRect(const BView* view)
{
    const BRect frame = view->Frame();
    const BPoint origin = WindowOrigin(view);
    // BRect names the last pixel while QRect takes a count, so a frame from 0 to 99 becomes 100
    // wide.
    return QRect(int(origin.x), int(origin.y), frame.IntegerWidth() + 1,
                 frame.IntegerHeight() + 1);
}

void ViewAccess::DrawTree(BView* view)
{
    // A view with a widget is not drawn unless its part asks for drawing underneath; its children
    // are visited all the same.
    const NativePart* part = Native(view);
    if ((view->fFlags & B_WILL_DRAW) && (!part || part->DrawsUnderWidget()) && view->fWindow) {
        if (Canvas* canvas = CanvasFor(view, view->fWindow))
            canvas->FillRect(view->Bounds(), view->fViewColor);
        view->Draw(view->Bounds());
    }
    // Later children are drawn over earlier ones, and all of them over the parent.
    for (BView* child : view->fChildren)
        DrawTree(child);
}

void ViewAccess::CallAttached(BView* view)
{
    // The parent's hook comes before its children's; CallDetached goes the other way, so a child
    // is detached while its parent is still attached.
    view->AttachedToWindow();
    for (BView* child : view->fChildren)
        CallAttached(child);
}

void ViewAccess::CallDetached(BView* view)
{
    for (BView* child : view->fChildren)
        CallDetached(child);
    view->DetachedFromWindow();
}

BView* ViewAccess::ViewAt(BView* view, BPoint windowPoint)
{
    BRect rect = view->Bounds();
    const BPoint origin = WindowOrigin(view);
    rect.OffsetBy(origin.x, origin.y);
    // Pixels are whole: a view covers [left, right + 1) in both directions.
    if (windowPoint.x < rect.left || windowPoint.x >= rect.right + 1 || windowPoint.y < rect.top
        || windowPoint.y >= rect.bottom + 1)
        return nullptr;
    // Last child first, because DrawTree paints it on top. Children are tried only for points
    // inside the parent, so a part that reaches out of it isn't hit.
    for (auto it = view->fChildren.rbegin(); it != view->fChildren.rend(); ++it)
        if (BView* hit = ViewAt(*it, windowPoint))
            return hit;
    return view;
}

bool ViewAccess::Contains(const BView* view, const BView* other)
{
    for (const BView* v = other; v; v = v->fParent)
        if (v == view)
            return true;
    return false;
}

}  // namespace platform
