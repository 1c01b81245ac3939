// SPDX-License-Identifier: MIT
// A rectangle of a window that draws and takes input. Drawn views paint into
// the window's back buffer on the window's thread; a few views (menu bar,
// text field, button) have a native counterpart of the desktop instead.
#pragma once

#include <memory>
#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Rect.h"

class BWindow;
class BMessage;
namespace platform {
struct ViewAccess;
}

struct escapement_delta {
    float nonspace = 0;
    float space = 0;
};

class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;

    // Hooks, called on the window's thread.
    virtual void AttachedToWindow() {}
    virtual void DetachedFromWindow() {}
    virtual void Draw(BRect updateRect) {}
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes) {}
    virtual void MouseDown(BPoint where) {}
    virtual void MouseUp(BPoint where) {}
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {}
    virtual void FrameResized(float newWidth, float newHeight) {}
    // Passes what the view does not know to its next handler, the window.
    void MessageReceived(BMessage* message) override;

    // From MouseDown: with B_POINTER_EVENTS the view hears of every move of
    // the pointer until the button goes up, also outside it (transit
    // B_OUTSIDE_VIEW), as a drag needs.
    status_t SetMouseEventMask(uint32 mask, uint32 options = 0);

    virtual void MakeFocus(bool focus = true);
    bool IsFocus() const;

    BWindow* Window() const { return fWindow; }
    BView* Parent() const { return fParent; }
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    bool RemoveSelf();
    int32 CountChildren() const { return int32(fChildren.size()); }
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;

    // The view's own rectangle, from (0, 0).
    BRect Bounds() const;
    // The view's rectangle in its parent's coordinates.
    BRect Frame() const { return fFrame; }
    void MoveTo(float x, float y);
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh) { ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh); }
    uint32 ResizingMode() const { return fResizingMode; }
    void SetResizingMode(uint32 mode) { fResizingMode = mode; }
    uint32 Flags() const { return fFlags; }
    void SetFlags(uint32 flags) { fFlags = flags; }
    BPoint ConvertToScreen(BPoint point) const;
    BPoint ConvertFromParent(BPoint point) const;

    // Drawing state.
    virtual void SetHighColor(rgb_color color) { fHighColor = color; }
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetHighColor(make_color(r, g, b, a)); }
    virtual void SetLowColor(rgb_color color) { fLowColor = color; }
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetLowColor(make_color(r, g, b, a)); }
    rgb_color HighColor() const { return fHighColor; }
    rgb_color LowColor() const { return fLowColor; }
    virtual void SetViewColor(rgb_color color) { fViewColor = color; }
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor(make_color(r, g, b, a)); }
    rgb_color ViewColor() const { return fViewColor; }
    virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const { *font = fFont; }

    // Drawing, in view coordinates, into the window's back buffer. Rectangles
    // include both edges.
    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
    // Draws the byte with the left end of its baseline at the point, in the
    // high colour. A byte that is no printable character shows as '.'.
    void DrawChar(char c, BPoint where);
    void DrawString(const char* string, BPoint where, escapement_delta* delta = nullptr);
    // Asks for a repaint of the whole view after the current message.
    void Invalidate();

private:
    friend struct platform::ViewAccess;

    BWindow* fWindow = nullptr;
    BView* fParent = nullptr;
    std::vector<BView*> fChildren;
    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    rgb_color fHighColor{0, 0, 0, 255};
    rgb_color fLowColor{255, 255, 255, 255};
    rgb_color fViewColor{255, 255, 255, 255};
    BFont fFont;
    bool fWantsFocus = false;  // MakeFocus before the view had a window
    struct Private;
    std::unique_ptr<Private> fPriv;
};
