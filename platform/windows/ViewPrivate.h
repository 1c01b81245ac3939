// SPDX-License-Identifier: MIT
// What the layer needs of views and applications do not: walking the tree,
// drawing it, and the desktop widget of the few views that have one.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "View.h"

class BMenuBar;
class BWindow;
class QRect;

namespace platform {

class NativeWindow;

// The desktop widget of a view (menu bar, button, text field). Only the main
// thread touches the widget; the view's thread reaches it by posting calls,
// which hold the part alive until they have run. The widget never calls into
// the view except through WithView, which the view cuts off before it leaves
// its window or goes.
class NativePart : public std::enable_shared_from_this<NativePart> {
public:
    virtual ~NativePart();

    // On the view's thread: the call that makes the widget in the window's
    // native form, with everything it needs from the view taken now.
    virtual std::function<void(NativeWindow* parent)> MakeAttach(BView* view) = 0;
    // On the view's thread, once the attach has run: takes over what the
    // widget found out (the menu bar's height).
    virtual void AfterAttach(BView* view) {}
    virtual bool WantsAfterAttach() const { return false; }
    // Main thread.
    virtual void Detach() = 0;
    virtual void SetGeometry(const QRect& rect) = 0;
    // The menu bar whose widget this is (the controls kit's answers), for
    // the window's KeyMenuBar; NULL for any other view.
    virtual BMenuBar* MenuBar() const { return nullptr; }
    // Whether the view draws into the window's picture under its widget (a
    // widget that shows only part of itself, such as a selection).
    virtual bool DrawsUnderWidget() const { return false; }

    // The view the widget may call into; NULL once cut off.
    void Link(BView* view);
    void Unlink();
    // Main thread: runs the call with the view while it is linked.
    void WithView(const std::function<void(BView*)>& call);

private:
    std::mutex fLinkLock;
    BView* fView = nullptr;
};

struct ViewAccess {
    static void SetWindow(BView* view, BWindow* window);
    // (0, 0) of the view in window coordinates.
    static BPoint WindowOrigin(const BView* view);
    // The widget's rectangle for the view's frame, in window coordinates.
    static QRect NativeRect(const BView* view);
    // Draw of the view and its children.
    static void DrawTree(BView* view);
    // AttachedToWindow / DetachedFromWindow of the view and its children.
    static void CallAttached(BView* view);
    static void CallDetached(BView* view);
    static BView* ViewAt(BView* view, BPoint windowPoint);
    // The view itself or one below it.
    static bool Contains(const BView* view, const BView* other);

    // The view's desktop widget, set once when it is made.
    static void SetNative(BView* view, std::shared_ptr<NativePart> part);
    static NativePart* Native(const BView* view);
    static bool IsNative(const BView* view) { return Native(view) != nullptr; }
    // Any thread: runs the call for the view's widget on the main thread, in
    // the order of all calls for native parts. While the window is still being
    // built on the main thread it runs at once.
    static void OnNative(const BView* view, std::function<void(NativePart*)> call);

private:
    static void Attach(BView* view, BWindow* window, const std::shared_ptr<NativePart>& part);
};

}  // namespace platform
