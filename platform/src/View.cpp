/*
 * Keeps a tree of views in step with the window that shows it: parent and child links, frames,
 * focus, native widgets and the list of views to repaint. _SetWindow carries a change of window
 * down a whole subtree, while the attach and detach hooks are separate walks that AddChild and
 * RemoveChild run around it. Frames are relative to the parent, so drawing, hit testing and screen
 * conversion add up the ancestors' offsets through _WindowOrigin. Work that belongs to the
 * window's thread is posted there as a task when asked for from another thread; native widgets are
 * touched through RunOnMainSync.
 */
#include "View.h"

#include <algorithm>
#include <cstring>

#include "LooperPrivate.h"
#include "MainThread.h"
#include "Message.h"
#include "NativeWindow.h"
#include "Window.h"
#include "WindowInternal.h"
#include "WindowPrivate.h"

namespace {

// How far one edge of a view moves when its parent grows by (dw, dh), after
// the rule of its nibble in the resizing mode.
float EdgeShift(uint32 rule, float dw, float dh, bool horizontal)
{
    // Only the centred rule needs the axis, as the others name an edge that implies it. With 5 for
    // both left and right, dw = 10 moves both edges by 5 and the width stays.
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

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags),
      fFont(*be_plain_font)
{
}

BView::~BView()
{
    if (fParent)
        fParent->RemoveChild(this);
    // The list is emptied and each child's fParent cleared before the delete, so the child's
    // destructor does not call RemoveChild back on this view while the loop runs.
    std::vector<BView*> children;
    children.swap(fChildren);
    for (BView* child : children) {
        child->fParent = nullptr;
        // RemoveChild above has already taken a view with a parent out of its window, so this
        // applies to a view at the root.
        if (fWindow)
            child->_SetWindow(nullptr);
        delete child;
    }
}

void BView::KeyDown(const char*, int32) {}

void BView::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

void BView::MakeFocus(bool focus)
{
    // Without a window the wish is only remembered; _SetWindow carries it out later. With one,
    // giving up focus has an effect only when this view holds it.
    if (!fWindow) {
        fWantsFocus = focus;
        return;
    }
    BWindow::WindowPrivate* win = fWindow->_Window();
    if (focus)
        win->focus = this;
    else if (win->focus == this)
        win->focus = nullptr;
}

bool BView::IsFocus() const
{
    return fWindow && fWindow->_Window()->focus == this;
}

void BView::AddChild(BView* child, BView* before)
{
    if (!child || child->fParent)
        return;
    // A null before, or one that is not a child here, yields end() and so appends. With children A
    // and B, before = B gives A, child, B.
    auto at = std::find(fChildren.begin(), fChildren.end(), before);
    fChildren.insert(at, child);
    child->fParent = this;
    child->SetNextHandler(this);
    if (!fWindow)
        return;
    // The window is set through the whole subtree before any hook runs, so AttachedToWindow can
    // already use it.
    child->_SetWindow(fWindow);
    BWindow::WindowPrivate* win = fWindow->_Window();
    if (!win->started)
        return;  // the window's first message calls the hooks
    if (BLooper::CurrentLooper() == fWindow) {
        child->_CallAttached();
        win->invalid.push_back(child);
    } else {
        // The hooks belong to the window's thread, so a call from another thread may return before
        // AttachedToWindow has run.
        BWindow* window = fWindow;
        window->_Private()->PostTask([window, child] {
            BWindow::WindowPrivate* w = window->_Window();
            if (w->top && w->top->_Contains(child)) {
                child->_CallAttached();
                w->invalid.push_back(child);
            }
        });
    }
}

// Unlinks the child without deleting it; the caller owns it afterwards. The order matters: the
// detach hooks run while the window is still set, then the window drops its references to the
// subtree, and only then does the subtree lose its window.
bool BView::RemoveChild(BView* child)
{
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (it == fChildren.end())
        return false;
    if (fWindow) {
        child->_CallDetached();
        fWindow->_Window()->Forget(child);
        child->_SetWindow(nullptr);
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
    // Depth first: a child's whole subtree is searched before its next sibling, and the first
    // match wins. The view itself is not tested.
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
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BView::MoveTo(float x, float y)
{
    if (fFrame.left == x && fFrame.top == y)
        return;
    // The frame changes first, so that _NativeFrameChanged sees the new position. Children need no
    // update, as their frames are relative to this one.
    fFrame.OffsetTo(x, y);
    if (_IsNative() && fWindow)
        platform::RunOnMainSync([this] { _NativeFrameChanged(); });
}

void BView::ResizeTo(float width, float height)
{
    // The growth is taken before the frame is overwritten, because children follow the change, not
    // the new size: going from width 100 to 120 hands them dw = 20.
    const float dw = width - fFrame.Width();
    const float dh = height - fFrame.Height();
    if (dw == 0 && dh == 0)
        return;
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    for (BView* child : fChildren)
        child->_ParentResized(dw, dh);
    if (_IsNative() && fWindow)
        platform::RunOnMainSync([this] { _NativeFrameChanged(); });
    if (fFlags & B_FRAME_EVENTS)
        FrameResized(width, height);
}

void BView::_ParentResized(float dw, float dh)
{
    // From the high nibble down, the mode holds the rules for top, left, bottom and right. With
    // left 2 and right 4, dw = 20 makes the view 20 wider; with 4 in both it moves by 20 and keeps
    // its width.
    const uint32 mode = fResizingMode;
    BRect frame = fFrame;
    frame.top += EdgeShift((mode >> 12) & 0xF, dw, dh, false);
    frame.left += EdgeShift((mode >> 8) & 0xF, dw, dh, true);
    frame.bottom += EdgeShift((mode >> 4) & 0xF, dw, dh, false);
    frame.right += EdgeShift(mode & 0xF, dw, dh, true);
    MoveTo(frame.left, frame.top);
    ResizeTo(frame.Width(), frame.Height());
}

BPoint BView::_WindowOrigin() const
{
    // A view at (5, 5) in a top view at (10, 20) gives (15, 25); the top view's own offset counts
    // too.
    BPoint origin(fFrame.left, fFrame.top);
    for (const BView* view = fParent; view; view = view->fParent)
        origin = origin + BPoint(view->fFrame.left, view->fFrame.top);
    return origin;
}

BPoint BView::ConvertToScreen(BPoint point) const
{
    // Without a window the result stays relative to the root of the tree.
    BPoint result = point + _WindowOrigin();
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
platform::Canvas* CanvasFor(const BView* view, BWindow* window)
{
    if (!window)
        return nullptr;
    // All views of a window share one canvas, so it is aimed again before every drawing call.
    platform::Canvas* canvas = &window->_Window()->canvas;
    const BPoint origin = view->_WindowOrigin();
    BRect clip = view->Bounds();
    clip.OffsetBy(origin.x, origin.y);
    canvas->SetTarget(origin, clip);
    return canvas;
}

}  // namespace

void BView::FillRect(BRect rect, pattern p)
{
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
    // The cast keeps a byte such as 0xE9 at 233 where plain char is signed.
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
    if (BLooper::CurrentLooper() == fWindow) {
        fWindow->_Window()->invalid.push_back(this);
        return;
    }
    BWindow* window = fWindow;
    window->_Private()->PostTask([window, this] {
        BWindow::WindowPrivate* w = window->_Window();
        if (w->top && w->top->_Contains(this))
            w->invalid.push_back(this);
    });
}

void BView::_SetWindow(BWindow* window)
{
    // Returning here skips the children too, which relies on a subtree sharing one window.
    if (window == fWindow)
        return;
    if (fWindow) {
        if (_IsNative())
            platform::RunOnMainSync([this] { _NativeDetach(); });
        fWindow->RemoveHandler(this);
    }
    fWindow = window;
    if (fWindow) {
        fWindow->AddHandler(this);
        if (_IsNative()) {
            platform::NativeWindow* native = platform::NativeOf(window);
            platform::RunOnMainSync([this, native] { _NativeAttach(native); });
        }
        // Must follow the assignment of fWindow, or MakeFocus would only store the wish again.
        if (fWantsFocus) {
            fWantsFocus = false;
            MakeFocus(true);
        }
    }
    for (BView* child : fChildren)
        child->_SetWindow(window);
}

void BView::_DrawTree()
{
    // A view is painted before its children, so they cover it. Native views are skipped, but the
    // walk still goes on to their children.
    if ((fFlags & B_WILL_DRAW) && !_IsNative() && fWindow) {
        if (platform::Canvas* canvas = CanvasFor(this, fWindow))
            canvas->FillRect(Bounds(), fViewColor);
        Draw(Bounds());
    }
    for (BView* child : fChildren)
        child->_DrawTree();
}

void BView::_CallAttached()
{
    AttachedToWindow();
    for (BView* child : fChildren)
        child->_CallAttached();
}

void BView::_CallDetached()
{
    // The reverse of _CallAttached: children hear of the detach before their parent does.
    for (BView* child : fChildren)
        child->_CallDetached();
    DetachedFromWindow();
}

BView* BView::_ViewAt(BPoint windowPoint)
{
    // A point outside a view rules out its whole subtree. With left 10 and right 19, x hits from
    // 10 up to but not including 20.
    BRect rect = Bounds();
    const BPoint origin = _WindowOrigin();
    rect.OffsetBy(origin.x, origin.y);
    // Pixels are whole: a view covers [left, right + 1) in both directions.
    if (windowPoint.x < rect.left || windowPoint.x >= rect.right + 1 || windowPoint.y < rect.top
        || windowPoint.y >= rect.bottom + 1)
        return nullptr;
    // Later children are drawn over earlier ones, so the search starts from the last.
    for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it)
        if (BView* hit = (*it)->_ViewAt(windowPoint))
            return hit;
    return this;
}

bool BView::_Contains(const BView* view) const
{
    // Climbs from the view to the root; a view contains itself, and null gives false.
    for (const BView* v = view; v; v = v->fParent)
        if (v == this)
            return true;
    return false;
}
