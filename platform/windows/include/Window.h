// SPDX-License-Identifier: MIT
// A window on the desktop with a message loop on its own thread from Show()
// on. Its content area is exactly its frame, in screen coordinates; its views
// draw into a back buffer that the window publishes after every message.
#pragma once

#include <memory>
#include <string>

#include "InterfaceDefs.h"
#include "Looper.h"
#include "Rect.h"

class BView;
class BMenuBar;

namespace platform {
struct WindowAccess;
}

class BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    // The first Show() starts the window's thread. When no thread can be
    // made, the window stays hidden and IsRunning() false: the caller then
    // quits it, which deletes it at once.
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const;
    void Quit() override;
    bool QuitRequested() override;

    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;
    virtual void FrameResized(float newWidth, float newHeight) {}

    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* CurrentFocus() const;
    BMenuBar* KeyMenuBar() const;

    // The content area in window coordinates, from (0, 0).
    BRect Bounds() const;
    // The content area in screen coordinates.
    BRect Frame() const;
    void MoveTo(float x, float y);
    void ResizeTo(float width, float height);
    void Activate(bool active = true);

    // Valid until the calling thread's next Title() call, of any window.
    const char* Title() const;
    void SetTitle(const char* title);
    window_type Type() const;
    uint32 Flags() const;

private:
    friend struct platform::WindowAccess;

    struct WindowPrivate;
    std::unique_ptr<WindowPrivate> fWin;
};
